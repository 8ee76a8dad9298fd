#include "ui/application.h"

int main(int argc, char** argv) { return cohensf2::ui::Start(argc, argv); }
