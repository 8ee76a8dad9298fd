# What every cross build here shares; each toolchain file beside this one
# sets cross_triplet (Debian's GNU triplet, as in g++-<triplet>),
# CMAKE_SYSTEM_PROCESSOR and the qemu-user program that runs its results,
# then includes this.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${cross_triplet}-gcc)
set(CMAKE_CXX_COMPILER ${cross_triplet}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${cross_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Linked statically, so that qemu-user needs no -L sysroot: with one, qemu
# resolves every absolute path (even an open("/")) inside the sysroot first.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
