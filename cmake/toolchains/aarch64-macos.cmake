# macOS on Apple silicon (arm64) with zig: one slice of the universal library
# that scripts/cross-build.sh macos joins. Shared settings: macos-zig.cmake.
set(CMAKE_SYSTEM_PROCESSOR arm64)
set(QZT_ZIG_ARCH aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/macos-zig.cmake)
