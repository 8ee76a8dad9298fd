#include <csignal>

#include "ui/application.h"

int main(int argc, char** argv) {
    // A file-size limit must surface as a failed save, not end the program.
    std::signal(SIGXFSZ, SIG_IGN);
    cohensf2::ui::Application app(argc, argv);
    return app.Run();
}
