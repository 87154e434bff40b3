# Linux arm64 with Debian's cross compiler and multiarch libraries
# (g++-aarch64-linux-gnu; libffi-dev:arm64, libicu-dev:arm64 and
# libgtest-dev:arm64 for the host stand-in and the tests). Programs built for
# the target run here through qemu-aarch64, which finds the arm64 loader and
# C library under /usr/aarch64-linux-gnu: ctest, test discovery and the tests
# that start qzt all go through it. scripts/cross-build.sh aarch64 uses this.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
# Multiarch: the target's libraries and package files sit in
# /usr/lib/aarch64-linux-gnu beside the build machine's.
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /usr/aarch64-linux-gnu)
