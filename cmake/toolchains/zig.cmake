# Cross builds with zig (scripts/install-zig.sh): its clang, libc++ and the
# target's C library headers and link stubs. Included by the toolchain file of
# each target, which sets QZT_ZIG_TARGET (and QZT_ZIG_FLAGS, flags for every
# compile and link) before it includes this file.
#
# CMake runs the compilers through scripts written into <build>/zig: each
# starts `zig cc` or `zig c++ -target ...` with zig's local cache in
# <build>/zig-cache and its global cache, where it keeps the C++ and C
# runtimes it builds for each target on first use, in the user's cache
# (~/.cache/qzt/zig-cache, beside zig itself): another clone or build folder
# finds them built. With QZT_ZIG_SHARED_LINK, shared libraries (-dynamiclib, -shared)
# are linked by zig-shared-link.sh, which keeps their exports to the plugin's
# entry.

if(NOT QZT_ZIG_TARGET)
  message(FATAL_ERROR "cmake/toolchains/zig.cmake is included by a target's toolchain file, which sets QZT_ZIG_TARGET")
endif()

if(NOT QZT_ZIG)
  execute_process(COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/../../scripts/install-zig.sh
    OUTPUT_VARIABLE qzt_zig OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE qzt_zig_status)
  if(NOT qzt_zig_status EQUAL 0 OR NOT EXISTS "${qzt_zig}")
    message(FATAL_ERROR "scripts/install-zig.sh could not provide zig (status ${qzt_zig_status})")
  endif()
  set(QZT_ZIG ${qzt_zig} CACHE FILEPATH "zig, as scripts/install-zig.sh installs it")
endif()
if(NOT QZT_ZIG_TOOLS)
  set(QZT_ZIG_TOOLS ${CMAKE_BINARY_DIR}/zig)
endif()
if(NOT QZT_ZIG_CACHE)
  set(QZT_ZIG_CACHE ${CMAKE_BINARY_DIR}/zig-cache)
endif()
if(NOT QZT_ZIG_GLOBAL_CACHE)
  if(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
    set(QZT_ZIG_GLOBAL_CACHE $ENV{XDG_CACHE_HOME}/qzt/zig-cache)
  else()
    set(QZT_ZIG_GLOBAL_CACHE $ENV{HOME}/.cache/qzt/zig-cache)
  endif()
endif()
# The checks CMake compiles while it configures run in projects of their own,
# which read this file again: they get the same zig and the same scripts.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QZT_ZIG QZT_ZIG_TOOLS QZT_ZIG_CACHE QZT_ZIG_GLOBAL_CACHE)

# Writes the script <build>/zig/<name> that runs `zig <body>`.
function(qzt_zig_script name body)
  file(CONFIGURE OUTPUT ${QZT_ZIG_TOOLS}/${name} @ONLY CONTENT [[#!/bin/sh
# Written by cmake/toolchains/zig.cmake for @QZT_ZIG_TARGET@.
export QZT_ZIG='@QZT_ZIG@' QZT_ZIG_TARGET='@QZT_ZIG_TARGET@'
export ZIG_GLOBAL_CACHE_DIR='@QZT_ZIG_GLOBAL_CACHE@' ZIG_LOCAL_CACHE_DIR='@QZT_ZIG_CACHE@'
@body@
]])
  file(CHMOD ${QZT_ZIG_TOOLS}/${name}
    PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endfunction()

string(JOIN " " qzt_zig_flags ${QZT_ZIG_FLAGS})
set(qzt_shared_link "")
if(QZT_ZIG_SHARED_LINK)
  set(qzt_shared_link "case \" $* \" in *\" -dynamiclib \"*|*\" -shared \"*) exec bash '${CMAKE_CURRENT_LIST_DIR}/zig-shared-link.sh' ${qzt_zig_flags} \"$@\" ;; esac\n")
endif()
qzt_zig_script(cc "exec \"$QZT_ZIG\" cc -target \"$QZT_ZIG_TARGET\" ${qzt_zig_flags} \"$@\"")
qzt_zig_script(c++ "${qzt_shared_link}exec \"$QZT_ZIG\" c++ -target \"$QZT_ZIG_TARGET\" ${qzt_zig_flags} \"$@\"")
qzt_zig_script(ar "exec \"$QZT_ZIG\" ar \"$@\"")
qzt_zig_script(ranlib "exec \"$QZT_ZIG\" ranlib \"$@\"")
set(CMAKE_C_COMPILER ${QZT_ZIG_TOOLS}/cc)
set(CMAKE_CXX_COMPILER ${QZT_ZIG_TOOLS}/c++)
set(CMAKE_AR ${QZT_ZIG_TOOLS}/ar CACHE FILEPATH "" FORCE)
set(CMAKE_RANLIB ${QZT_ZIG_TOOLS}/ranlib CACHE FILEPATH "" FORCE)

# CMake's checks while it configures compile and archive but do not link: a
# link would make zig build the runtimes once more, for a debug build.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# Nothing of the build machine's: headers, libraries and packages come from
# zig or from the project.
set(CMAKE_FIND_ROOT_PATH ${QZT_ZIG_TOOLS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
