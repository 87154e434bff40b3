// Calling registered methods the way host code would: batch-form arguments
// become host values, the overload is chosen by their kinds, defaults are
// filled in from the declaration, the call goes through MethodCall, and the
// answer reports the result, the raised exception, leaks and faults.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "host/method_call.h"
#include "host/state.h"
#include "host/text_encodings.h"

namespace qzthost {

using nlohmann::json;

namespace {

// A line that cannot be called.
struct CallError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// True only for an object holding every required key and no key outside required and optional:
// found keys are counted and compared with the object's size. With required text and optional enc,
// {"text":"a","enc":"utf-8"} gives 2 of 2 and passes, while adding any other key makes the size 3
// and fails.
bool IsObjectWith(const json& v, std::initializer_list<const char*> required, std::initializer_list<const char*> optional) {
  if (!v.is_object()) return false;
  size_t found = 0;
  for (const char* k : required) {
    if (!v.contains(k)) return false;
    ++found;
  }
  for (const char* k : optional) found += v.contains(k);
  return found == v.size();
}

// The spellings a Double argument may use for values a JSON number cannot hold (infinities, NaN)
// or that need to be marked as negative zero.
bool IsDoubleWord(const json& v) {
  return v.is_string() && (v == "inf" || v == "-inf" || v == "nan" || v == "-0");
}

// Whether a parameter of this kind takes the argument (by form only).
bool Accepts(Kind kind, const json& v) {
  // Form only, which is what ChooseRow matches overloads on. An Integer takes only JSON integers,
  // so 2.0 never fits one, but 2 fits a Double. Null fits String, Ptr and MemoryBlock and becomes
  // a nil pointer.
  switch (kind) {
    case Kind::String:
      return v.is_null() || v.is_string() || IsObjectWith(v, {"text"}, {"enc"}) || IsObjectWith(v, {"hex"}, {"enc"});
    case Kind::Integer:
      return v.is_number_integer();
    case Kind::Double:
      return v.is_number() || IsDoubleWord(v);
    case Kind::Boolean:
      return v.is_boolean();
    case Kind::Ptr:
      return v.is_null() || IsObjectWith(v, {"ptr"}, {});
    case Kind::MemoryBlock:
      return v.is_null() || IsObjectWith(v, {"mb"}, {});
    default:
      return false;
  }
}

std::string Lower(std::string s) {
  // The cast to unsigned char keeps bytes above 127 out of tolower's undefined negative range.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A declared default as a batch-form argument.
json DefaultArgument(const Parameter& p) {
  // Dereferences defaultText, so the parameter must have a declared default. Only Integer, Double,
  // Boolean and String defaults can be read.
  const std::string& t = *p.defaultText;
  char* end = nullptr;
  switch (p.kind) {
    case Kind::Integer: {
      // The whole text must be consumed: "12" gives 12, while "12x" leaves end on 'x' and falls
      // through to the throw.
      long long v = std::strtoll(t.c_str(), &end, 10);
      if (*end) break;
      return v;
    }
    case Kind::Double: {
      double v = 0;  // from_chars: the same in every process locale
      const char* last = t.data() + t.size();
      // from_chars refuses a leading '+', so one is skipped: "+1.5" reads as 1.5.
      const char* first = t.data() + (!t.empty() && t[0] == '+');
      auto r = std::from_chars(first, last, v);
      if (r.ec != std::errc() || r.ptr != last) break;
      return v;
    }
    case Kind::Boolean:
      // Matched without regard to case, so "True" and "FALSE" both read.
      if (Lower(t) == "true") return true;
      if (Lower(t) == "false") return false;
      break;
    case Kind::String:
      // A String default must be wrapped in double quotes, which are cut off with no unescaping:
      // "\"ab\"" gives ab.
      if (t.size() >= 2 && t.front() == '"' && t.back() == '"') return t.substr(1, t.size() - 2);
      break;
    default:
      break;
  }
  // Reached by every kind or text the switch could not read, such as any Ptr default.
  throw CallError("cannot read the default of parameter " + p.name);
}

// Two digits per byte, high digit first: "0a1F" gives the bytes 0x0A and 0x1F. Odd length or a
// non-digit throws CallError, and an empty string gives no bytes.
std::string HexToBytes(const json& v) {
  if (!v.is_string()) throw CallError("hex must be a string");
  const std::string& h = v.get_ref<const std::string&>();
  if (h.size() % 2) throw CallError("hex has an odd number of digits");
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    throw CallError("hex holds a character that is not a hex digit");
  };
  std::string out(h.size() / 2, '\0');
  for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<char>(digit(h[2 * i]) * 16 + digit(h[2 * i + 1]));
  return out;
}

// Always uppercase, so "0a" read by HexToBytes comes back as "0A". The uint8_t casts keep bytes
// above 0x7F from indexing with a negative value.
std::string BytesToHex(const char* p, size_t n) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out(2 * n, '0');
  for (size_t i = 0; i < n; ++i) {
    out[2 * i] = digits[static_cast<uint8_t>(p[i]) >> 4];
    out[2 * i + 1] = digits[static_cast<uint8_t>(p[i]) & 15];
  }
  return out;
}

// Null gives the fallback, an integer from 0 to 0xFFFFFFFF is taken as the code itself, and a
// string is looked up by name. Anything else throws.
uint32_t EncodingArgument(const json& v, uint32_t fallback) {
  if (v.is_null()) return fallback;
  if (v.is_number_integer() && v.get<int64_t>() >= 0 && v.get<int64_t>() <= 0xFFFFFFFFll)
    return static_cast<uint32_t>(v.get<int64_t>());
  if (v.is_string())
    if (auto code = EncodingFromName(v.get<std::string>())) return *code;
  throw CallError("unknown encoding " + v.dump());
}

// The host values of one call, released when it ends.
struct Arguments {
  std::vector<ScalarValue> values;
  std::vector<const void*> handles;  // strings and blocks the host made (one reference each)
  struct Buffer {
    std::unique_ptr<char[]> bytes;
    size_t length;
    uint64_t checksum;
  };
  std::vector<Buffer> buffers;  // ptr arguments
};

// Appends exactly one value on success. On a throw, the handles already made stay in a.handles for
// the caller to drop.
void AddArgument(State& s, Arguments& a, Kind kind, const json& v) {
  ScalarValue value{};
  switch (kind) {
    case Kind::String: {
      std::string bytes;
      uint32_t code = enc::kUTF8;
      // A null string is passed as a nil pointer and makes no handle.
      if (v.is_null()) {
        value.pointer = nullptr;
        break;
      }
      if (v.is_string()) {
        bytes = v.get<std::string>();
      } else if (v.contains("hex")) {
        // Hex bytes are passed as given, with the encoding unknown unless named. Text is converted
        // from UTF-8 into the named encoding, and a failed conversion throws.
        bytes = HexToBytes(v["hex"]);
        code = EncodingArgument(v.value("enc", json()), enc::kUnknown);
      } else {
        if (!v["text"].is_string()) throw CallError("text must be a string");
        code = EncodingArgument(v.value("enc", json()), enc::kUTF8);
        auto converted = ConvertText(v["text"].get<std::string>(), enc::kUTF8, code);
        if (!converted) throw CallError("the host cannot convert the text to encoding " + EncodingName(code));
        bytes = *converted;
      }
      REALstring str = s.MakeString(bytes.data(), bytes.size(), code);
      a.handles.push_back(str);
      value.pointer = str;
      break;
    }
    case Kind::Integer:
      // nlohmann keeps large positive numbers as unsigned, and one above INT64_MAX would wrap when
      // read as int64_t.
      if (v.is_number_unsigned() && v.get<uint64_t>() > uint64_t(INT64_MAX)) throw CallError("integer out of range");
      value.integer = v.get<int64_t>();
      break;
    case Kind::Double:
      if (v.is_string()) {
        const std::string w = v.get<std::string>();
        // Accepts has already limited the string to the four words, so anything not matched first
        // here is "-0".
        value.real = w == "inf" ? INFINITY : w == "-inf" ? -INFINITY : w == "nan" ? NAN : -0.0;
      } else {
        value.real = v.get<double>();
      }
      break;
    case Kind::Boolean:
      value.boolean = v.get<bool>() ? 1 : 0;
      break;
    case Kind::Ptr: {
      if (v.is_null()) break;
      std::string bytes = HexToBytes(v["ptr"]);
      // The buffer is one byte longer than the data, and make_unique zero-fills it, so the data is
      // followed by a zero byte. The checksum lets CallRow detect a plugin writing into it.
      Arguments::Buffer b{std::make_unique<char[]>(bytes.size() + 1), bytes.size(), 0};
      std::memcpy(b.bytes.get(), bytes.data(), bytes.size());
      b.checksum = Checksum(b.bytes.get(), b.length);
      value.pointer = b.bytes.get();
      a.buffers.push_back(std::move(b));
      break;
    }
    case Kind::MemoryBlock: {
      if (v.is_null()) break;
      std::string bytes = HexToBytes(v["mb"]);
      Object* block = s.MakeBlock(bytes);
      a.handles.push_back(block->handle());
      value.pointer = As<REALmemoryBlock>(block);
      break;
    }
    default:
      // Unreachable from CallRow, since Accepts refuses these kinds before AddArgument is called.
      throw CallError("parameters of this type cannot be passed");
  }
  a.values.push_back(value);
}

// hex and enc are always present. text is null when the bytes cannot be converted to UTF-8.
json StringResult(const Object* o) {
  json text = nullptr;
  if (auto utf8 = ConvertText({o->bytes, o->length}, o->encoding, enc::kUTF8)) text = *utf8;
  return {{"hex", BytesToHex(o->bytes, o->length)}, {"enc", o->encoding}, {"text", text}};
}

// Non-finite values come back as the same words that Double arguments accept. Negative zero stays
// a number.
json DoubleResult(double d) {
  if (std::isnan(d)) return "nan";
  if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
  return d;
}

// Reads the result by its declared kind and drops the reference the plugin
// handed over with it.
json ReadResult(State& s, Kind kind, ScalarValue raw) {
  switch (kind) {
    case Kind::None: return nullptr;
    case Kind::Integer: return raw.integer;
    case Kind::Boolean: return static_cast<uint8_t>(raw.integer) != 0;  // the low byte
    case Kind::Double: return DoubleResult(raw.real);
    default: break;
  }
  void* pointer = raw.pointer;
  if (!pointer) return nullptr;
  json out = nullptr;
  Object* o = nullptr;
  if (kind == Kind::String) {
    if ((o = s.Use(pointer, "result", {ObjectKind::String}))) out = StringResult(o);
  } else if (kind == Kind::MemoryBlock) {
    if ((o = s.Use(pointer, "result", {ObjectKind::MemoryBlock}))) {
      const std::string_view bytes = o->blockBytes();
      out = {{"mb", BytesToHex(bytes.data(), bytes.size())}};
    }
  } else if (kind == Kind::StringArray) {
    if ((o = s.Use(pointer, "result", {ObjectKind::Array}))) {
      out = json::array();
      for (REALstring e : o->elements) {
        const Object* element = e ? s.Use(e, "array element", {ObjectKind::String}) : nullptr;
        out.push_back(element ? StringResult(element) : json(nullptr));
      }
    }
  }
  if (o) s.Drop(o);
  return out;
}

}  // namespace

// The first row in registration order that fits wins. With f(Integer) registered before f(Double),
// the argument 2 picks the first and 2.5 the second. In the reverse order, the Double row takes
// both.
std::optional<size_t> Host::ChooseRow(const std::string& name, const json& args, std::string* why) const {
  bool named = false;
  const auto& rows = state_->registration.rows;
  for (size_t i = 0; i < rows.size(); ++i) {
    const auto& d = rows[i].parsed;
    if (!d || d->name != name) continue;
    named = true;
    if (args.size() < d->required() || args.size() > d->parameters.size()) continue;
    bool fits = true;
    for (size_t k = 0; k < args.size() && fits; ++k) fits = Accepts(d->parameters[k].kind, args[k]);
    if (fits) return i;
  }
  if (why) *why = named ? "no overload of " + name + " takes these arguments" : "no method named " + name;
  return std::nullopt;
}

json Host::CallRow(size_t row, const json& givenArgs, int64_t failAlloc) {
  // Keeps the host's own allocations during argument setup and result reading out of the counts
  // and away from the injected failure.
  HostScope scope;
  State& s = *state_;
  const auto& rows = s.registration.rows;
  if (row >= rows.size() || !rows[row].parsed) return {{"error", "no such row"}};
  const Declaration& d = *rows[row].parsed;
  if (!rows[row].function) return {{"error", d.name + " has no function"}};

  std::vector<Kind> kinds;
  for (const Parameter& p : d.parameters) kinds.push_back(p.kind);
  const MethodCall shape(std::move(kinds), d.result);
  // A non-empty refusal means MethodCall cannot invoke this signature at all.
  if (!shape.refusal().empty()) return {{"error", d.name + " cannot be called: " + shape.refusal()}};

  auto lock = s.Lock();
  // A pending exception of the direct stretch is not this call's.
  if (s.direct.pending) s.DropHandle(std::exchange(s.direct.pending, nullptr), "pending exception");
  // From here on, faults, raised exceptions, released values and the values
  // made belong to this call alone, whatever runs on other threads.
  ActiveCall call(s);
  // If building the arguments fails, the handles made so far are dropped and the call is ended
  // before returning, so no reference or open call outlives the error.
  Arguments a;
  try {
    if (!givenArgs.is_array()) throw CallError("args must be an array");
    if (givenArgs.size() > d.parameters.size() || givenArgs.size() < d.required())
      throw CallError(d.name + " takes " + std::to_string(d.required()) + " to " + std::to_string(d.parameters.size()) +
                      " arguments");
    for (size_t k = 0; k < d.parameters.size(); ++k) {
      const Parameter& p = d.parameters[k];
      json v = k < givenArgs.size() ? givenArgs[k] : DefaultArgument(p);
      if (!Accepts(p.kind, v)) throw CallError("argument " + std::to_string(k + 1) + " is not a " + KindName(p.kind));
      AddArgument(s, a, p.kind, v);
    }
  } catch (const std::exception& e) {  // CallError, or a JSON type error
    for (const void* h : a.handles) s.DropHandle(h, "releasing an argument");
    s.EndCall(call.context);
    return {{"error", e.what()}};
  }

  ScalarValue raw{};
  // The plugin runs without the host's lock; the allocation figures are
  // this thread's, so they are this call's.
  bool escaped = false;
  // The reset comes before the failure point is set, so failAlloc counts from the plugin's first
  // allocation: with 3, the third allocation inside Invoke returns null.
  lock.unlock();
  ResetAllocCount();
  SetFailAlloc(failAlloc);
  try {
    // Created inside the try, so it is destroyed, restoring the previous state, even when an
    // exception escapes Invoke.
    PluginScope plugin;
    raw = shape.Invoke(rows[row].function, a.values);
  } catch (...) {
    escaped = true;
  }
  // Cleared at once, so no later allocation on this thread hits a stale failure point.
  SetFailAlloc(0);
  const int64_t allocs = AllocCount();
  const int64_t peak = AllocPeak();
  lock.lock();
  if (escaped) s.Fault("a C++ exception escaped from the plugin");

  // true when a String result is the very string handed in as an argument.
  bool same = false;
  if (d.result == Kind::String && raw.pointer)
    for (const void* h : a.handles) same = same || h == raw.pointer;

  json answer;
  // The result is read before the argument handles are dropped, so a result that is one of the
  // arguments still exists while it is read.
  answer["result"] = ReadResult(s, d.result, raw);
  for (const void* h : a.handles) s.DropHandle(h, "releasing an argument");
  json exception = nullptr;
  if (auto e = TakeException())
    exception = {{"class", e->className}, {"message", e->message}, {"errorNumber", e->errorNumber}};
  // Any change to the bytes behind a ptr argument since they were made is reported as a fault.
  for (const auto& b : a.buffers)
    if (Checksum(b.bytes.get(), b.length) != b.checksum) s.Fault("write into host-owned bytes behind a ptr argument");
  s.EndCall(call.context);

  answer["exception"] = exception;
  answer["same"] = same;
  answer["live"] = s.LiveOf(call.context.id);
  answer["allocs"] = allocs;
  answer["peak"] = peak;
  answer["faults"] = json(call.context.faults);
  return answer;
}

// Only call, args and failAlloc are allowed. args defaults to an empty array, and failAlloc must
// be at least 1, so 0 cannot be asked for here. A valid line, such as
// {"call":"f","args":[1],"failAlloc":2}, goes to ChooseRow and then CallRow.
json Host::Batch(const json& line) {
  if (!line.is_object()) return {{"error", "a batch line is a JSON object"}};
  for (const auto& [key, value] : line.items())
    if (key != "call" && key != "args" && key != "failAlloc") return {{"error", "unknown key " + key}};
  if (!line.contains("call") || !line["call"].is_string()) return {{"error", "call must name a method"}};
  json args = line.value("args", json::array());
  if (!args.is_array()) return {{"error", "args must be an array"}};
  int64_t failAlloc = 0;
  if (line.contains("failAlloc")) {
    if (!line["failAlloc"].is_number_integer() || line["failAlloc"].get<int64_t>() < 1)
      return {{"error", "failAlloc must be an integer of at least 1"}};
    failAlloc = line["failAlloc"].get<int64_t>();
  }
  std::string why;
  auto row = ChooseRow(line["call"].get<std::string>(), args, &why);
  if (!row) return {{"error", why}};
  return CallRow(*row, args, failAlloc);
}

namespace {

void Format(const json& v, std::string& out);

// Known keys come first in the listed order, and any others follow in the order the object
// iterates them. Keys are quoted and escaped by dump.
void FormatObject(const json& v, std::string& out) {
  // The answer's keys in the documented order; any others after them.
  static const char* const order[] = {"result", "exception", "same", "live", "allocs", "peak", "faults", "error",
                                      "hex", "enc", "text", "mb", "class", "message", "errorNumber"};
  std::vector<std::string> keys;
  for (const char* k : order)
    if (v.contains(k)) keys.emplace_back(k);
  for (const auto& [k, x] : v.items())
    if (std::find(keys.begin(), keys.end(), k) == keys.end()) keys.push_back(k);
  out += '{';
  for (size_t i = 0; i < keys.size(); ++i) {
    if (i) out += ", ";
    out += json(keys[i]).dump();
    out += ": ";
    Format(v[keys[i]], out);
  }
  out += '}';
}

// Recursive, with ", " between items and ": " after keys.
void Format(const json& v, std::string& out) {
  if (v.is_object()) {
    FormatObject(v, out);
  } else if (v.is_array()) {
    out += '[';
    for (size_t i = 0; i < v.size(); ++i) {
      if (i) out += ", ";
      Format(v[i], out);
    }
    out += ']';
  } else if (v.is_number_float()) {
    // std::to_chars: the same text as "%.17g" in the C locale, whatever the
    // process locale is (qzt --locale).
    char buffer[40];
    // The precision is 17 in general form: 1.0 prints as "1", which gets ".0" appended, while
    // 1e+20 already has an 'e' and is left as it is.
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, v.get<double>(), std::chars_format::general, 17);
    *r.ptr = '\0';
    out += buffer;
    if (!std::strpbrk(buffer, ".e")) out += ".0";  // stays a floating-point number for every reader
  } else {
    // The replace handler turns invalid UTF-8 in strings into replacement characters instead of
    // throwing.
    out += v.dump(-1, ' ', false, json::error_handler_t::replace);
  }
}

}  // namespace

// Formats a CallRow or Batch answer into one line of text with the fixed key order.
std::string FormatAnswer(const json& answer) {
  std::string out;
  Format(answer, out);
  return out;
}

}  // namespace qzthost
