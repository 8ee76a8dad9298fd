// cohensf2-batch: the calculator's conversion and table for scripts.
//
// Each line of standard input gets one line of output: the result line as
// the main window shows it, the message as the error box shows it, or an
// empty line for an empty one.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <unistd.h>

#include "logic/conversion.h"
#include "logic/exceptions.h"
#include "logic/table.h"
#include "logic/table_file.h"

namespace {

constexpr int kAllConverted = 0;
constexpr int kSomeFailed = 1;
constexpr int kUsageError = 2;

constexpr std::string_view kNotANumberOpening = "'";

constexpr std::string_view kUsage =
    "Usage: cohensf2-batch [--separator C]\n"
    "       cohensf2-batch --table [FILE]\n"
    "       cohensf2-batch --help | --version\n"
    "\n"
    "Reads eta^2 values from standard input, one per line, and writes one line\n"
    "for each, as the main window would show it: \" f^2 =\" and Cohen's\n"
    "f^2 = eta^2 / (1 - eta^2) to three decimals; the window's hint for eta^2\n"
    "of 1 or more; the error message for a text that is not a number or is too\n"
    "large; an empty line for an empty one. Lines end with LF or CR LF; a UTF-8\n"
    "byte-order mark at the start is skipped. A quoted text shows its control\n"
    "characters as \\xHH (\\u00HH for U+0080 to U+009F).\n"
    "Exit status: 0 if every line converted, 1 if any did not, 2 on usage errors.\n"
    "\n"
    "--separator C  read numbers with the one-byte decimal separator C\n"
    "               (without it, the separator of the user's locale)\n"
    "--table        write the f^2 table as the table window saves it\n"
    "--table FILE   save the f^2 table to FILE\n";

// Buffered standard output. The first failed write (a full disk, a closed
// pipe with SIGPIPE ignored) is final: Write() then returns false and the
// caller stops, rather than converting an endless input for nobody.
class Output {
public:
    bool Write(std::string_view s) {
        if (!ok_) return false;
        if (buf_.size() + s.size() > kFlushAt && !Flush()) return false;
        // A long text goes out directly rather than through a copy.
        if (s.size() >= kFlushAt) return WriteOut(s);
        buf_.append(s);
        return true;
    }
    bool Flush() {
        if (ok_) WriteOut(buf_);
        buf_.clear();
        return ok_;
    }
    int error() const { return error_; }

private:
    bool WriteOut(std::string_view s) {
        while (ok_ && !s.empty()) {
            const ssize_t n = ::write(STDOUT_FILENO, s.data(), s.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                ok_ = false;
                error_ = n < 0 ? errno : EIO;
                break;
            }
            s.remove_prefix(static_cast<std::size_t>(n));
        }
        return ok_;
    }

    static constexpr std::size_t kFlushAt = 1 << 16;
    std::string buf_;
    bool ok_ = true;
    int error_ = 0;
};

int CannotWrite(const Output& out) {
    std::string text = "cohensf2-batch: cannot write standard output: ";
    text += std::strerror(out.error());
    text += "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
    return kSomeFailed;
}

int Usage(std::string_view complaint) {
    std::string text = "cohensf2-batch: ";
    text += complaint;
    text += "\n";
    text += kUsage;
    std::fwrite(text.data(), 1, text.size(), stderr);
    return kUsageError;
}

// Writes `text` with each control character (C0, DEL, and C1 as UTF-8
// encodes it) as an escape, so that a quoted text never moves the
// terminal's cursor or starts an escape sequence. Runs between controls
// go out uncopied.
bool WriteVisibly(Output& out, std::string_view text) {
    std::size_t from = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0U;
        const bool c1 = c == 0xC2 && next >= 0x80 && next <= 0x9F;
        if (c >= 0x20 && c != 0x7F && !c1) continue;
        char escape[8];
        std::snprintf(escape, sizeof escape, c1 ? "\\u%04x" : "\\x%02x", c1 ? next : c);
        if (!out.Write(text.substr(from, i - from)) || !out.Write(escape)) return false;
        if (c1) ++i;
        from = i + 1;
    }
    return out.Write(text.substr(from));
}

// Lines as files have them: a line ends at LF, and a CR right before that
// LF belongs to the line end (CR LF, as spreadsheets and RFC 4180 CSV write
// it); a CR anywhere else is part of the text. A UTF-8 byte-order mark at
// the very start of the input (a spreadsheet's "CSV UTF-8") is no part of
// the first text.
class Lines {
public:
    // The text of a line read up to (not including) its LF, or up to the
    // end of the input.
    std::string_view Text(std::string_view line, bool ended_by_lf) {
        static constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
        if (first_ && line.substr(0, kByteOrderMark.size()) == kByteOrderMark) line.remove_prefix(kByteOrderMark.size());
        first_ = false;
        if (ended_by_lf && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        return line;
    }

private:
    bool first_ = true;
};

int ConvertLines(char separator) {
    Output out;
    std::string line;
    bool all_converted = true;
    // NotAValidFloatMessage(text) is the opening, the text, and a closing
    // that ends the shown message, full stop included.
    const std::string not_a_number_closing =
        cohensf2::WithFullStop(cohensf2::NotAValidFloatMessage("")).substr(kNotANumberOpening.size());
    // Whether the output still takes lines.
    auto answer = [&](std::string_view text) {
        // The window does nothing for an empty text: an empty line keeps
        // the output in step with the input, and the status says so.
        if (text.empty()) {
            all_converted = false;
            return out.Write("\n");
        }
        const cohensf2::ConversionStatus status = cohensf2::TryComputeResultLine(text, separator, line);
        bool written = true;
        switch (status) {
            case cohensf2::ConversionStatus::kOk:
                written = out.Write(line);
                // The hint for eta^2 of 1 or more is no f^2.
                if (line == cohensf2::kNotBelowOneLine) all_converted = false;
                break;
            case cohensf2::ConversionStatus::kNotANumber:
                // The message in pieces, so that a huge text is never copied.
                written = out.Write(kNotANumberOpening) && WriteVisibly(out, text) && out.Write(not_a_number_closing);
                all_converted = false;
                break;
            case cohensf2::ConversionStatus::kOverflow:
                written = out.Write(cohensf2::WithFullStop(cohensf2::kFloatingPointOverflowMessage));
                all_converted = false;
                break;
        }
        return written && out.Write("\n");
    };

    // Lines of any length: keep the unfinished tail between reads.
    Lines lines;
    std::string pending;
    char chunk[1 << 16];
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            std::fputs("cohensf2-batch: cannot read standard input\n", stderr);
            out.Flush();
            return kSomeFailed;
        }
        if (n == 0) break;
        std::string_view data(chunk, static_cast<std::size_t>(n));
        while (!data.empty()) {
            const std::size_t lf = data.find('\n');
            if (lf == std::string_view::npos) {
                pending.append(data);
                break;
            }
            bool written;
            if (pending.empty()) {
                written = answer(lines.Text(data.substr(0, lf), true));
            } else {
                pending.append(data.substr(0, lf));
                written = answer(lines.Text(pending, true));
                // A long line's memory goes back before the next one.
                std::string().swap(pending);
            }
            if (!written) return CannotWrite(out);
            data.remove_prefix(lf + 1);
        }
    }
    if (!pending.empty() && !answer(lines.Text(pending, false))) return CannotWrite(out);
    if (!out.Flush()) return CannotWrite(out);
    return all_converted ? kAllConverted : kSomeFailed;
}

int WriteTable(const char* file) {
    const std::string text = cohensf2::TableText();
    if (file == nullptr) {
        Output out;
        if (!out.Write(text) || !out.Flush()) return CannotWrite(out);
        return kAllConverted;
    }
    try {
        cohensf2::SaveTableFile(file, text);
    } catch (const cohensf2::Exception& e) {
        const std::string shown = cohensf2::WithFullStop(e.Message()) + "\n";
        std::fwrite(shown.data(), 1, shown.size(), stderr);
        return kSomeFailed;
    }
    return kAllConverted;
}

int Run(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fwrite(kUsage.data(), 1, kUsage.size(), stdout);
        return std::fflush(stdout) == 0 ? kAllConverted : kSomeFailed;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::fputs("cohensf2-batch " COHENSF2_VERSION "\n", stdout);
        return std::fflush(stdout) == 0 ? kAllConverted : kSomeFailed;
    }
    if (argc >= 2 && std::strcmp(argv[1], "--table") == 0) {
        if (argc > 3) return Usage("--table takes at most one file name");
        return WriteTable(argc == 3 ? argv[2] : nullptr);
    }
    char separator = 0;
    if (argc == 3 && std::strcmp(argv[1], "--separator") == 0) {
        if (std::strlen(argv[2]) != 1) return Usage("the separator must be exactly one byte");
        separator = argv[2][0];
    } else if (argc != 1) {
        return Usage("unknown arguments");
    }
    if (separator == 0) separator = cohensf2::LocaleDecimalSeparator();
    return ConvertLines(separator);
}

}  // namespace

int main(int argc, char** argv) {
    // A file-size limit must surface as a write error, not kill us.
    std::signal(SIGXFSZ, SIG_IGN);
    try {
        return Run(argc, argv);
    } catch (const std::bad_alloc&) {
        static constexpr char kMessage[] = "cohensf2-batch: out of memory\n";
        // No allocation here: write() straight from static storage.
        (void)!::write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
        return kSomeFailed;
    }
}
