#!/usr/bin/env bash
# Links the plugin's shared library for a zig target where zig's own link
# would not give the exports it must have: a Mach-O dylib with LLVM's
# ld64.lld, a Windows DLL with zig and a copy of its libunwind that exports
# nothing. The zig c++ script that cmake/toolchains/zig.cmake writes calls this
# for every -dynamiclib (macOS) or -shared (Windows) link, with the compiler
# driver's arguments and QZT_ZIG, QZT_ZIG_TARGET and zig's cache folders in
# the environment.
#
# The runtimes are the archives zig would link itself, for the same target
# and optimization: zig links an empty library with ZIG_VERBOSE_LINK=1, which
# prints its link line, and that line names them.
set -euo pipefail

args=("$@")
# The compile flags on the link line: they choose the runtimes' build.
zig_flags=()
for ((i = 0; i < ${#args[@]}; i++)); do
  case ${args[i]} in
    -O* | -g* | -D* | -f* | -mcpu=* | -mmacosx-version-min=*) zig_flags+=("${args[i]}") ;;
  esac
done

work=$ZIG_LOCAL_CACHE_DIR/shared-link-$QZT_ZIG_TARGET
mkdir -p "$work"
: >"$work/empty.cpp"
case $QZT_ZIG_TARGET in
  *-macos*) empty=$work/empty.dylib ;;
  *-windows*) empty=$work/empty.dll ;;
  *)
    echo "zig-shared-link.sh: no shared-library link known for $QZT_ZIG_TARGET" >&2
    exit 1
    ;;
esac
zig_line=$(ZIG_VERBOSE_LINK=1 "$QZT_ZIG" c++ -target "$QZT_ZIG_TARGET" "${zig_flags[@]}" -shared \
  "$work/empty.cpp" -o "$empty" 2>&1 | grep -E '^(zig ld|lld-link) ') || {
  echo "zig-shared-link.sh: zig printed no link line for $QZT_ZIG_TARGET" >&2
  exit 1
}
read -ra zig_words <<<"$zig_line"

case $QZT_ZIG_TARGET in
  *-macos*)
    # zig's own Mach-O linker refuses -exported_symbols_list and then exports
    # libc++'s operator new and delete beside the plugin's entry; ld64.lld
    # keeps the export list. libSystem comes from zig's link stub.
    case $QZT_ZIG_TARGET in
      aarch64-*) arch=arm64 ;;
      x86_64-*) arch=x86_64 ;;
    esac
    ld_args=()
    for ((i = 0; i < ${#args[@]}; i++)); do
      case ${args[i]} in
        -o | -install_name | -compatibility_version | -current_version)
          ld_args+=("${args[i]}" "${args[i + 1]}")
          i=$((i + 1))
          ;;
        -Wl,*)
          IFS=, read -ra parts <<<"${args[i]#-Wl,}"
          ld_args+=("${parts[@]}")
          ;;
        -L* | -l* | *.o | *.a) ld_args+=("${args[i]}") ;;
        -dynamiclib | -O* | -g* | -D* | -f* | -mcpu=* | -mmacosx-version-min=*) ;;
        *)
          echo "zig-shared-link.sh: no rule for the link argument '${args[i]}'" >&2
          exit 1
          ;;
      esac
    done
    runtimes=()
    platform=()
    for ((i = 0; i < ${#zig_words[@]}; i++)); do
      case ${zig_words[i]} in
        -platform_version) platform=("${zig_words[@]:i:4}") ;;
        */libc++.a | */libc++abi.a | */libcompiler_rt.a) runtimes+=("${zig_words[i]}") ;;
      esac
    done
    if ((${#runtimes[@]} != 3 || ${#platform[@]} != 4)); then
      echo "zig-shared-link.sh: zig's link line names not the three runtimes and the platform version: $zig_line" >&2
      exit 1
    fi
    exec ld64.lld-14 -arch "$arch" "${platform[@]}" -dylib -dead_strip "${ld_args[@]}" "${runtimes[@]}" \
      -L "$(dirname "$QZT_ZIG")/lib/libc/darwin" -lSystem
    ;;
  *-windows*)
    # zig builds libunwind without the switch that hides its names, so its
    # objects carry directives (.drectve) that export 25 _Unwind_* and unw_*
    # functions from any DLL that links them, whatever else says what to
    # export: a .def file or an export list only adds to those. A copy without
    # the directives (they hold nothing but those exports and the names kept
    # out of automatic exports) comes before zig's own on the link line, so
    # the linker takes the unwinder from the copy.
    unwind=""
    for word in "${zig_words[@]}"; do
      case $word in */unwind.lib) unwind=$word ;; esac
    done
    if [ -z "$unwind" ]; then
      echo "zig-shared-link.sh: zig's link line names no unwind.lib: $zig_line" >&2
      exit 1
    fi
    llvm-objcopy-14 --remove-section=.drectve "$unwind" "$work/unwind-without-exports.lib"
    exec "$QZT_ZIG" c++ -target "$QZT_ZIG_TARGET" "${args[@]}" "$work/unwind-without-exports.lib"
    ;;
esac
