/*
 * Answers --help or --version, given as the sole argument, on standard output; otherwise hands the
 * arguments to the user interface.
 */
#include <cstdio>
#include <cstring>

#include "ui/application.h"

int main(int argc, char** argv) {
    // The window reads no other argument; these two answer without a display.
    const bool help = argc == 2 && std::strcmp(argv[1], "--help") == 0;
    if (help || (argc == 2 && std::strcmp(argv[1], "--version") == 0)) {
        std::fputs(help ? "Usage: cohensf2 [--help | --version]\n"
                          "Opens the calculator for Cohen's f^2 = eta^2 / (1 - eta^2); see cohensf2(1).\n"
                        : "cohensf2 " COHENSF2_VERSION "\n",
                   stdout);
        // Flushing here turns a failed write, such as to a full disk, into exit status 1.
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    return cohensf2::ui::Start(argc, argv);
}
