// The test harness: one process-wide strict host with the real plugin library,
// and the checks every end-to-end test shares.
#include "tests/harness.h"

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

bool IsEmptyResult(const json& result) {
  return result.is_null() || result == 0 || result == false || result == 0.0;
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
}  // namespace

void ExpectAllocationSweep(const std::string& name, const json& args) {
  ExpectAllocationSweep(name, args, EqualResults, nullptr);
}

void ExpectAllocationSweep(const std::string& name, const json& args, const json& failureResult) {
  ExpectAllocationSweep(name, args, EqualResults, failureResult);
}

void ExpectAllocationSweep(const std::string& name, const json& args,
                           const std::function<bool(const json& result, const json& expected)>& sameResult) {
  ExpectAllocationSweep(name, args, sameResult, nullptr);
}

void ExpectAllocationSweep(const std::string& name, const json& args,
                           const std::function<bool(const json& result, const json& expected)>& sameResult,
                           const json& failureResult) {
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
    const bool same = sameResult(out["result"], baseline["result"]) && out["exception"] == baseline["exception"];
    const bool emptyWithOutOfMemory =
        (IsEmptyResult(out["result"]) || out["result"] == failureResult) &&
        (out["exception"].is_null() || out["exception"]["class"] == "OutOfMemoryException");
    EXPECT_TRUE(same || emptyWithOutOfMemory) << "neither the right result nor a clean failure: " << out.dump()
                                              << "\nexpected " << baseline.dump();
    if (out["allocs"].get<int64_t>() < k) return;
  }
  ADD_FAILURE() << "the sweep did not end: every call reached its k-th allocation";
}
