// The test harness: one process-wide strict host with the real plugin library,
// and the checks every end-to-end test shares.
#include "tests/harness.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "host/host.h"

namespace {

qzthost::Host& DefaultHost() {
  static std::unique_ptr<qzthost::Host> host = [] {
    qzthost::Options options;
    options.pluginPath = QZT_PLUGIN_PATH;
    return std::make_unique<qzthost::Host>(options);
  }();
  return *host;
}

}  // namespace

json Batch(const json& line) { return DefaultHost().Batch(line); }

json Call(const std::string& name, const json& args) {
  json out = Batch({{"call", name}, {"args", args}});
  EXPECT_FALSE(out.contains("error")) << name << " " << args.dump() << ": " << out.dump();
  EXPECT_EQ(out.value("live", -1), 0) << name << " " << args.dump() << " leaked host objects";
  EXPECT_EQ(out.value("faults", json::array()), json::array()) << name << " " << args.dump();
  return out;
}

const std::vector<const char*>& DecimalCommaLocales() {
#if defined(_WIN32)
  static const std::vector<const char*> names = {"German_Germany.1252", "French_France.1252"};
#else
  static const std::vector<const char*> names = {"de_DE.UTF-8", "fr_FR.UTF-8"};
#endif
  return names;
}

const char* WhyThisProgramsAllocationsAreUnseen() {
  if (!qzthost::AllocHooksEnabled()) return "allocations cannot be counted or failed in this build (sanitizers own malloc)";
  if (!qzthost::AllocHooksSeeThisProgram())
    return "on Windows the allocation hooks see the loaded plugin library alone, not code linked into the tests";
  return nullptr;
}

int64_t ResultPeak(const json& out) { return out.value("peak", int64_t{0}); }

std::string ResultHex(const json& out) {
  const json& r = out.contains("result") ? out["result"] : json(nullptr);
  return r.is_object() && r.contains("hex") ? r["hex"].get<std::string>() : "";
}

json ResultText(const json& out) {
  const json& r = out.contains("result") ? out["result"] : json(nullptr);
  return r.is_object() && r.contains("text") ? r["text"] : json(nullptr);
}

namespace {
bool EqualResults(const json& result, const json& expected) { return result == expected; }

// The two messages an allocation failure may carry: the plain one, or the
// sized one naming the bytes that could not be had.
bool IsOutOfMemory(const json& exception) {
  if (!exception.is_object() || exception.value("class", "") != "OutOfMemoryException") return false;
  const std::string message = exception.value("message", "");
  if (message == "Failed to allocate memory.") return true;
  const std::string head = "Failed to allocate ", tail = " bytes of memory.";
  if (message.size() <= head.size() + tail.size() || message.compare(0, head.size(), head) != 0 ||
      message.compare(message.size() - tail.size(), tail.size(), tail) != 0)
    return false;
  const std::string digits = message.substr(head.size(), message.size() - head.size() - tail.size());
  return digits.find_first_not_of("0123456789") == std::string::npos;
}
// With QZT_SWEEP_LOG set, every injected failure appends one line to that
// file: the method, k, and how the call ended (same, raised or silent), so a
// run's figures can be summed up afterwards.
void LogSweepCall(const std::string& name, int64_t k, const char* outcome) {
  static const char* path = std::getenv("QZT_SWEEP_LOG");
  if (!path) return;
  if (FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, "%s\t%lld\t%s\n", name.c_str(), static_cast<long long>(k), outcome);
    std::fclose(f);
  }
}
}  // namespace

void ExpectAllocationSweep(const std::string& name, const json& args) {
  ExpectAllocationSweep(name, args, EqualResults);
}

void ExpectAllocationSweep(const std::string& name, const json& args,
                           const std::function<bool(const json& result, const json& expected)>& sameResult) {
  if (!qzthost::AllocHooksEnabled())
    GTEST_SKIP() << "allocation failure cannot be injected in this build (sanitizers own malloc)";
  SCOPED_TRACE(name + " " + args.dump());
  const json baseline = Call(name, args);
  ASSERT_FALSE(baseline.contains("error"));
  const int64_t baseAllocs = baseline["allocs"].get<int64_t>();
  // A call that fails allocation k may take a different path with more
  // allocations than the baseline; the sweep ends at the first call that
  // never reached its k-th allocation. The bound only stops a runaway.
  for (int64_t k = 1; k <= baseAllocs + 10000; ++k) {
    const json out = Batch({{"call", name}, {"args", args}, {"failAlloc", k}});
    SCOPED_TRACE("failAlloc " + std::to_string(k));
    ASSERT_FALSE(out.contains("error")) << out.dump();
    EXPECT_EQ(out["live"], 0) << "leak: " << out.dump();
    EXPECT_EQ(out["faults"], json::array()) << out.dump();
    // The right answer, or the failure raised; whatever a method returns
    // beside a raised exception is discarded by the host.
    const bool same = sameResult(out["result"], baseline["result"]) && out["exception"] == baseline["exception"];
    const bool raised = !same && IsOutOfMemory(out["exception"]);
    if (out["allocs"].get<int64_t>() >= k) LogSweepCall(name, k, same ? "same" : raised ? "raised" : "silent");
    EXPECT_TRUE(same || raised)
        << "neither the right result nor a raised allocation failure: " << out.dump() << "\nexpected "
        << baseline.dump();
    if (out["allocs"].get<int64_t>() < k) return;
  }
  ADD_FAILURE() << "the sweep did not end: every call reached its k-th allocation";
}
