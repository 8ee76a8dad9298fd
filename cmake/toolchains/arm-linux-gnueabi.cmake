# Cross-building for Debian's armel with its cross compiler (g++-arm-linux-gnueabi);
# ctest runs the results under qemu-user (package qemu-user).
#   cmake -S . -B build-arm-linux-gnueabi -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/arm-linux-gnueabi.cmake -DCOHENSF2_GUI=OFF
set(cross_triplet arm-linux-gnueabi)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
