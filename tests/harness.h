// The test harness: calls registered methods through the real plugin library
// loaded by the strict host stand-in, exactly as a `qzt batch` line would.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

using json = nlohmann::json;

// One batch line (see docs of `qzt batch`) through a process-wide default host
// (version 2024.0, nothing hidden, plugin loaded once). Returns the output
// object: {"result", "exception", "same", "live", "allocs", "peak", "faults"}
// or {"error": ...}. Safe to call from several threads at once; each answer's
// live, allocs, peak and faults count that call alone.
json Batch(const json& line);

// {"call": name, "args": args} through Batch; also EXPECTs live 0 and no
// faults and no "error", so every test that uses it checks the host too.
json Call(const std::string& name, const json& args);

// The most bytes the plugin's own allocations held at one time during the
// call ("peak"; 0 in the sanitizer builds, where the allocation hooks are
// off: check qzthost::AllocHooksEnabled() before asserting a bound).
int64_t ResultPeak(const json& out);

// The result's bytes as upper-case hex ("" for a null result), and its text.
std::string ResultHex(const json& out);
json ResultText(const json& out);  // a JSON string, or null

// Allocation-failure sweep: calls name(args) with failAlloc = 1, 2, ... until
// a call makes fewer allocations than k. Every call must give either the same
// result and exception as the unfailed call, or raise "OutOfMemoryException"
// with "Failed to allocate memory." or the sized message; never an empty or
// neutral answer without one. Always live 0 and no faults.
void ExpectAllocationSweep(const std::string& name, const json& args);
// The same sweep for a method whose result varies from call to call: `same`
// says whether a result counts as the unfailed call's result.
void ExpectAllocationSweep(const std::string& name, const json& args,
                           const std::function<bool(const json& result, const json& expected)>& same);

// Why allocations made by code linked into this test program, rather than
// loaded from the plugin library, cannot be counted or failed here; null when
// they can. The sanitizer builds have no allocation hooks, and on Windows the
// hooks see a loaded plugin library's imports only.
const char* WhyThisProgramsAllocationsAreUnseen();

// Whether a call's allocs and peak may include what the plugin's own runtime
// sets up for its thread: on Windows the C++ and thread runtimes linked into
// the plugin library set up a thread when it first needs their thread
// support (its first exception, for one): a dozen allocations, some hundred
// bytes, counted in that call. There a call's figures depend on what its
// thread ran before, so they are compared within one thread only.
#if defined(_WIN32)
inline constexpr bool kFiguresIncludeThreadSetUp = true;
#else
inline constexpr bool kFiguresIncludeThreadSetUp = false;
#endif

// Two locales whose decimal separator is a comma, as this system's C library
// names them: de_DE.UTF-8 and fr_FR.UTF-8 on Linux and macOS; the Windows C
// runtime knows no such names (it refuses them) and calls them
// German_Germany.1252 and French_France.1252.
const std::vector<const char*>& DecimalCommaLocales();
