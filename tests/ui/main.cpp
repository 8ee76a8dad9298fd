#include <cstdlib>

#include "ui/application.h"

namespace cohensf2::ui {
int RunFrameTests(int argc, char** argv);
int RunForm1Tests(int argc, char** argv);
int RunTabelTests(int argc, char** argv);
}  // namespace cohensf2::ui

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    cohensf2::ui::Application app(argc, argv);
    const char* only = std::getenv("COHENSF2_UI_SUITE");
    const std::string suite = only ? only : "";
    int failed = 0;
    if (suite.empty() || suite == "frame") failed += cohensf2::ui::RunFrameTests(argc, argv);
    if (suite.empty() || suite == "form1") failed += cohensf2::ui::RunForm1Tests(argc, argv);
    if (suite.empty() || suite == "tabel") failed += cohensf2::ui::RunTabelTests(argc, argv);
    return failed == 0 ? 0 : 1;
}
