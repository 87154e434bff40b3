# macOS on Intel Macs (x86-64) with zig: one slice of the universal library
# that scripts/cross-build.sh macos joins. Shared settings: macos-zig.cmake.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(QZT_ZIG_ARCH x86_64)
# The AVX-512 paths are functions with target attributes in a build for plain
# x86-64. zig hands clang every CPU feature on or off, and the baseline CPU
# has "evex512" (the 512-bit vector forms) off, which the target attributes
# do not turn back on. Allowing it adds no instruction by itself: code outside
# those functions stays plain x86-64.
set(QZT_ZIG_FLAGS -mcpu=baseline+evex512)
include(${CMAKE_CURRENT_LIST_DIR}/macos-zig.cmake)
