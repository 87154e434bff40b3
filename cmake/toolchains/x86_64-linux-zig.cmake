# Linux x86-64 with zig (cmake/toolchains/zig.cmake): the compiler and the
# libc++ of the macOS and Windows on Arm64 builds, for this machine, so that
# the kernel tests and the smoke host run here with the C++ library those
# builds link in. scripts/cross-build.sh macos runs them.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(QZT_ZIG_TARGET x86_64-linux-gnu)
# evex512 for the AVX-512 paths, as in x86_64-macos.cmake.
set(QZT_ZIG_FLAGS -mcpu=baseline+evex512)
include(${CMAKE_CURRENT_LIST_DIR}/zig.cmake)
