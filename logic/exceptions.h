// Failure classes shared by the computation layer and the application frame.
//
// Every failure the program can show travels as an Exception (or a class
// derived from it) carrying exactly one message text. The hierarchy mirrors
// the classic one so that a handler can catch a whole family at once, e.g.
// EMathError for any floating-point failure. Only the classes a caller can
// meet are here: EOverflow is the one floating-point failure the
// computation has, and the windows' descriptions are built in, so none can
// be missing at start.
#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace cohensf2 {

class Exception : public std::exception {
public:
    explicit Exception(std::string message) : message_(std::move(message)) {}
    const std::string& Message() const noexcept { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

// The silent failure: the error display never shows it. No handler of ours
// raises it; it is the frame's rule for a handler that must stop unseen.
class EAbort : public Exception { using Exception::Exception; };

class EConvertError : public Exception { using Exception::Exception; };

class EExternal : public Exception { using Exception::Exception; };
class EMathError : public EExternal { using EExternal::EExternal; };
class EOverflow : public EMathError { using EMathError::EMathError; };

class EStreamError : public Exception { using Exception::Exception; };
class EFCreateError : public EStreamError { using EStreamError::EStreamError; };

class EHeapException : public Exception { using Exception::Exception; };
class EOutOfMemory : public EHeapException { using EHeapException::EHeapException; };
class EOutOfResources : public EOutOfMemory { using EOutOfMemory::EOutOfMemory; };

// The text an error box shows for `message`: a "." is appended when the
// message is not empty and its last byte, compared unsigned, is above '.'.
//   "Floating point overflow" -> "Floating point overflow."
//   "Cannot create file /x/a." -> unchanged      "Hov!" -> unchanged
//   "a/" -> "a/."    "" -> ""    "\xE6" (any byte >= 0x80) -> "\xE6."
std::string WithFullStop(std::string_view message);

}  // namespace cohensf2
