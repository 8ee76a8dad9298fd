// cohensf2-batch driven as a script would drive it.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "logic/table.h"

namespace {

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class TempDir {
public:
    TempDir() {
        char tmpl[] = "/tmp/cohensf2-batch-XXXXXX";
        path_ = ::mkdtemp(tmpl);
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// `memory_limit`: an address-space limit in bytes for the tool, or 0.
Outcome RunBatch(const std::vector<std::string>& args, const std::string& input, rlim_t memory_limit = 0) {
    TempDir dir;
    const std::string in = dir.path() + "/in", out = dir.path() + "/out", err = dir.path() + "/err";
    std::ofstream(in, std::ios::binary) << input;
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (std::freopen(in.c_str(), "rb", stdin) == nullptr || std::freopen(out.c_str(), "wb", stdout) == nullptr ||
            std::freopen(err.c_str(), "wb", stderr) == nullptr) {
            ::_exit(126);
        }
        const rlimit limit{memory_limit, memory_limit};
        if (memory_limit != 0 && ::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(126);
        std::vector<char*> argv{const_cast<char*>(BATCH_EXE)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(BATCH_EXE, argv.data());
        ::_exit(127);
    }
    int wstatus = 0;
    ::waitpid(pid, &wstatus, 0);
    return {WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus), Slurp(out), Slurp(err)};
}

TEST(Batch, AnswersEachLineAsTheWindowWould) {
    const Outcome r = RunBatch({"--separator", ","}, "0,25\n0,36\n-0\nabc\n1e400\n   \n1\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out,
              " f^2 = 0.333\n f^2 = 0.562\n f^2 =-0.000\n"
              "'abc' is not a valid floating point value.\n"
              "Floating point overflow.\n"
              "'   ' is not a valid floating point value.\n"
              "η² skal være mindre end 1\n");
}

TEST(Batch, ExitStatusTellsWhetherEveryLineConverted) {
    EXPECT_EQ(RunBatch({"--separator", "."}, "0.25\n0.5").status, 0);
    EXPECT_EQ(RunBatch({"--separator", "."}, "").status, 0);
    EXPECT_EQ(RunBatch({"--separator", "."}, "0,25\n").status, 1);
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"--separator"}, {"--separator", ""}, {"--separator", ",,"}, {"--bogus"}, {"a", "b", "c"},
             {"--table", "a", "b"}}) {
        const Outcome r = RunBatch(args, "0.25\n");
        EXPECT_EQ(r.status, 2) << args.size();
        EXPECT_TRUE(r.out.empty());
        EXPECT_NE(r.err.find("Usage"), std::string::npos);
    }
    const Outcome help = RunBatch({"--help"}, "");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: cohensf2-batch", 0), 0U);
}

// Status 1 when any line gave no f^2, whatever the reason and wherever the
// line: an overflow or eta^2 of 1 counts as much as a text that is not a number.
TEST(Batch, StatusCountsEveryFailedLine) {
    const std::pair<const char*, int> cases[] = {
        {"0.25\n", 0},        {"0.99\n", 0},       {"abc\n", 1}, {"1e400\n", 1},
        {"0.25\n1e400\n", 1}, {"1e400\n0.25\n", 1}, {"\n", 1},     {"1e4932\n", 1},
        // The hint for eta^2 of 1 or more is no f^2.
        {"1\n", 1},           {"0.25\n1.2\n", 1},
    };
    for (const auto& [input, status] : cases) EXPECT_EQ(RunBatch({"--separator", "."}, input).status, status) << input;
}

TEST(Batch, SeparatorDefaultsToTheUsersLocale) {
    ::setenv("LC_ALL", "da_DK.UTF-8", 1);
    const Outcome danish = RunBatch({}, "0,25\n");
    ::setenv("LC_ALL", "C", 1);
    const Outcome c = RunBatch({}, "0.25\n");
    ::unsetenv("LC_ALL");
    if (danish.status != 0) GTEST_SKIP() << "da_DK.UTF-8 is not generated";
    EXPECT_EQ(danish.out, " f^2 = 0.333\n");
    EXPECT_EQ(c.out, " f^2 = 0.333\n");
}

// Lines as files end them, and texts quoted so that no byte of them can
// move a terminal's cursor. Each row: the input, the output, the status.
TEST(Batch, LinesEndAsFilesEndThemAndQuotedTextsShowTheirControls) {
    using namespace std::string_literals;
    const std::string bom = "\xEF\xBB\xBF";
    const std::string huge(3 << 20, '9');
    const struct {
        std::string input, output;
        int status;
    } cases[] = {
        {"0,25\n0,36\n", " f^2 = 0.333\n f^2 = 0.562\n", 0},
        {"0,25\r\n0,36\r\n", " f^2 = 0.333\n f^2 = 0.562\n", 0},
        {bom + "0,25\r\n0,36\r\n", " f^2 = 0.333\n f^2 = 0.562\n", 0},
        {bom + "0,25", " f^2 = 0.333\n", 0},
        {"0,25\r\n0,36", " f^2 = 0.333\n f^2 = 0.562\n", 0},
        // Only a CR right before an LF ends a line.
        {"0,25\n0,36\r", " f^2 = 0.333\n'0,36\\x0d' is not a valid floating point value.\n", 1},
        {"0,2\r5\n", "'0,2\\x0d5' is not a valid floating point value.\n", 1},
        {"0,25\r\r\n", "'0,25\\x0d' is not a valid floating point value.\n", 1},
        // A byte-order mark anywhere but at the start is part of the text.
        {"0,25\n" + bom + "0,36\n", " f^2 = 0.333\n'" + bom + "0,36' is not a valid floating point value.\n", 1},
        // An empty line gets an empty one, and counts as not converted.
        {"0,25\n\n0,36\r\n\r\n", " f^2 = 0.333\n\n f^2 = 0.562\n\n", 1},
        {"a\x01\x1b[2J\t\x7f\n", "'a\\x01\\x1b[2J\\x09\\x7f' is not a valid floating point value.\n", 1},
        {"x\0y\n"s, "'x\\x00y' is not a valid floating point value.\n", 1},
        // C1 controls as UTF-8 encodes them; other bytes, valid or not, as they are.
        {"\xC2\x9B" "2J\xC2\x85\xC2\xA0\xC2\xFF\x80\xff\n",
         "'\\u009b2J\\u0085\xC2\xA0\xC2\xFF\x80\xff' is not a valid floating point value.\n", 1},
        {huge + "\n0,5", "'" + huge + "' is not a valid floating point value.\n f^2 = 1.000\n", 1},
    };
    for (const auto& c : cases) {
        const Outcome r = RunBatch({"--separator", ","}, c.input);
        EXPECT_EQ(r.out, c.output) << testing::PrintToString(c.input.substr(0, 40));
        EXPECT_EQ(r.status, c.status) << testing::PrintToString(c.input.substr(0, 40));
    }
}

TEST(Batch, TableIsTheSavedFileByteForByte) {
    const Outcome r = RunBatch({"--table"}, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.size(), 916U);
    EXPECT_EQ(r.out, cohensf2::TableText());

    TempDir dir;
    const std::string file = dir.path() + "/t.txt";
    EXPECT_EQ(RunBatch({"--table", file}, "").status, 0);
    EXPECT_EQ(Slurp(file), r.out);

    const std::string missing = dir.path() + "/missing/t.txt";
    const Outcome failed = RunBatch({"--table", missing}, "");
    EXPECT_EQ(failed.status, 1);
    EXPECT_TRUE(failed.out.empty());
    EXPECT_EQ(failed.err, "Cannot create file " + missing + ".\n");
}

// The exit status of a shell command line, with BATCH standing for the tool.
int Shell(std::string command) {
    for (std::size_t at; (at = command.find("BATCH")) != std::string::npos;) command.replace(at, 5, BATCH_EXE);
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// An endless input must end when the output fails, with a message.
TEST(Batch, StopsAtTheFirstFailedWrite) {
    TempDir dir;
    const std::string err = dir.path() + "/err", status = dir.path() + "/status";
    EXPECT_EQ(Shell("timeout 20 sh -c 'yes 0.25 2>/dev/null | BATCH --separator . >/dev/full 2>" + err + "'"), 1);
    EXPECT_EQ(Slurp(err), "cohensf2-batch: cannot write standard output: No space left on device\n");
    EXPECT_EQ(Shell("timeout 20 sh -c 'trap \"\" PIPE; yes 0.25 2>/dev/null | { BATCH --separator . 2>" + err +
                    "; echo $? >" + status + "; } | head -n 1 >/dev/null'"),
              0);
    EXPECT_EQ(Slurp(status), "1\n");
    EXPECT_EQ(Slurp(err), "cohensf2-batch: cannot write standard output: Broken pipe\n");
    // One short line stays in the buffer until the end: its flush fails.
    EXPECT_EQ(Shell("printf '0,25\\n' | BATCH --separator , >/dev/full 2>" + err), 1);
    EXPECT_EQ(Slurp(err), "cohensf2-batch: cannot write standard output: No space left on device\n");
    EXPECT_EQ(Shell("BATCH --table >/dev/full 2>" + err), 1);
    EXPECT_EQ(Slurp(err), "cohensf2-batch: cannot write standard output: No space left on device\n");
}

TEST(Batch, OutOfMemoryIsAMessageNotAnAbort) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer needs more address space than the limit allows";
#else
    const Outcome r = RunBatch({"--separator", "."}, std::string(64 << 20, 'x') + "\n", rlim_t{48} << 20);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "cohensf2-batch: out of memory\n");
#endif
}

// Every sync of a save is checked, the folder's too: strace makes the
// first (the file's) or the second (the folder's) fail with EIO.
TEST(Batch, FailedSyncIsAFailedSave) {
    if (Shell("strace -o /dev/null true 2>/dev/null") != 0) GTEST_SKIP() << "strace cannot trace here";
    // LeakSanitizer cannot run under ptrace.
    const std::string kTraced = "ASAN_OPTIONS=detect_leaks=0 ";
    TempDir dir;
    const std::string file = dir.path() + "/t.txt", err = dir.path() + "/err";
    for (const char* which : {"1", "2"}) {
        for (const bool existing : {false, true}) {
            std::filesystem::remove(file);
            if (existing) std::ofstream(file, std::ios::binary) << "old";
            EXPECT_EQ(Shell(kTraced + "strace -f -o /dev/null -e trace=fsync -e inject=fsync:error=EIO:when=" +
                            std::string(which) + " BATCH --table " + file + " 2>" + err),
                      1)
                << "fsync #" << which << (existing ? ", replacing" : ", new file");
            EXPECT_EQ(Slurp(err), "Failed to Save Stream.\n");
            if (existing && which == std::string("1")) {
                EXPECT_EQ(Slurp(file), "old");
            }
        }
    }
    EXPECT_EQ(Shell(kTraced + "strace -f -o /dev/null -e trace=fsync -e inject=fsync:error=EINVAL:when=2 BATCH --table " +
                    file),
              0)
        << "a folder that cannot be synced is not a failure";
}

// Where the filesystem has no O_TMPFILE, the new file is a temporary with
// a name, created with O_EXCL, that leaves nothing behind. Replacing a
// file, it is 0600 until it takes the old file's mode; a new file is
// created 0666, so that the kernel applies the umask or the folder's
// default access list (it may show no more than the file will). strace
// makes O_TMPFILE unsupported.
TEST(Batch, WithoutTmpFileTheTemporaryIsNamedAndPrivate) {
    if (Shell("strace -o /dev/null true 2>/dev/null") != 0) GTEST_SKIP() << "strace cannot trace here";
    const std::string kTraced = "ASAN_OPTIONS=detect_leaks=0 ";
    TempDir dir;
    const std::string folder = dir.path() + "/f", file = folder + "/t.txt", log = dir.path() + "/log";
    std::filesystem::create_directory(folder);
    for (const bool existing : {false, true}) {
        auto prepare = [&] {
            std::filesystem::remove(file);
            if (!existing) return;
            std::ofstream(file, std::ios::binary) << "old";
            std::filesystem::permissions(file, std::filesystem::perms(0604));
        };
        // Which openat() call is the O_TMPFILE one.
        prepare();
        ASSERT_EQ(Shell(kTraced + "strace -f -o " + log + " -e trace=openat BATCH --table " + file), 0);
        std::istringstream calls(Slurp(log));
        int index = 0;
        for (std::string line; std::getline(calls, line);) {
            if (line.find("openat(") == std::string::npos) continue;
            ++index;
            if (line.find("O_TMPFILE") != std::string::npos) break;
        }
        prepare();
        ASSERT_EQ(Shell("umask 027; " + kTraced + "strace -f -o " + log +
                        " -e trace=openat,fchmod,renameat,renameat2 -e inject=openat:error=EOPNOTSUPP:when=" +
                        std::to_string(index) + " BATCH --table " + file),
                  0);
        EXPECT_EQ(Slurp(file), cohensf2::TableText());
        EXPECT_EQ(std::filesystem::status(file).permissions(),
                  std::filesystem::perms(existing ? 0604 : 0640));
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
        const std::string trace = Slurp(log);
        EXPECT_NE(trace.find("\".t.txt.cohensf2-"), std::string::npos) << trace;
        EXPECT_NE(trace.find("O_CREAT|O_EXCL"), std::string::npos) << trace;
        EXPECT_NE(trace.find(existing ? ", 0600) = " : ", 0666) = "), std::string::npos) << trace;
    }
}

}  // namespace
