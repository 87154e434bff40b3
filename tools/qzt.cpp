// qzt: the host stand-in on the command line. Loads the plugin through the
// strict host and lists, describes or calls its registered methods.
#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>
#endif

#include <cctype>
#include <cerrno>
#include <charconv>
#include <clocale>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/host.h"
#include "host/library_loader.h"
#include "host/text_encodings.h"
#include "kernel_list/kernel_list.h"

using namespace qzt;

using nlohmann::json;
using qzthost::Kind;

namespace {

// Printed to standard output by --help with status 0, and to standard error with status 2 when no
// verb follows the switches; the raw string keeps every line and its indentation as written.
const char kUsage[] = R"(usage: qzt [host switches] VERB ...

Verbs:
  list                 every registered declaration, one per line, in order
  info                 the registration as the host saw it, as one JSON object
  call NAME ARG...     call a method, for people (below)
  batch                JSON lines on standard input, one answer line out for
                       each, flushed after each line (see docs/methods.md)

Host switches (before the verb):
  --host-version V     the version the host reports (default 2024.0)
  --no-host-version    the host does not report a version
  --hide NAME[,NAME]   the host lacks these entry points (LenB: the byte-length
                       method)
  --plugin PATH        the plugin library (default: the one beside qzt)
  --locale NAME        the process calls setlocale(LC_ALL, NAME) before it
                       loads the plugin, as a desktop host does with the
                       user's locale (de_DE.UTF-8: a decimal comma); a locale
                       that is not installed fails the run (status 2)
  --threads N          batch calls its lines from N threads at once (default
                       1); answers still come out in input order, each with
                       its own live, allocs, peak and faults
  --short-blocks N     short memory blocks: every block that "newMemoryBlock"
                       or the MemoryBlock constructor makes for n > 0 bytes is
                       N bytes shorter (at least 0) and handed back as if it
                       were the size asked; a write past its size is a host
                       fault (default 0: blocks as asked)

Environment:
  QZT_SIMD=LEVEL       caps the instruction-set paths of the plugin (and of
                       qzt) at scalar, sse2, ssse3, avx2 or avx512; `qzt info`
                       shows the cap, the levels this machine has and the path
                       each kernel takes

Arguments of `qzt call`, by the type of the parameter they fill (the first
overload whose parameters take all the arguments is called; declared
defaults fill in missing trailing ones):
  string      TEXT            the text as UTF-8
              ENC:TEXT        the text converted by the host into ENC
              [ENC:]hex:HEX   exactly these bytes, tagged ENC (default unknown)
              [ENC:]@PATH     the bytes of a file, tagged ENC (default unknown)
              [ENC:]text:TEXT literal text (when TEXT itself starts with a
                              prefix such as hex: or @)
              nil             the empty string (a nil handle)
  integer     a decimal number (0x for hex)
  double      a number, inf, -inf or nan
  boolean     true or false
  MemoryBlock mb:HEX, mb:@PATH or nil
  ptr         ptr:HEX, ptr:@PATH or nil (the size is a separate argument)
ENC is one of macroman, utf16, latin1, cp1252, ascii, unknown, utf8, utf32,
or an encoding code as a number.

The result is printed on standard output: text as it is; a string that is
not printable text as hex:HEX (ENC); a MemoryBlock as mb:HEX; an array one
element per line. A raised exception goes to standard error as CLASS: MESSAGE
with exit status 1; host faults and leaks go to standard error with exit
status 3; a call that cannot be made exits with status 2.

Example:
  qzt call EncodingToURLQZT "a b+c" 1          prints a+b%2Bc
  qzt call DecodingFromHexQZT 48656C6C6F       prints Hello
  qzt call EncodingToHexQZT latin1:café        prints 636166E9
)";

// What the system's C library wants of a locale name.
#if defined(_WIN32)
const char kLocaleMissing[] =
    "is not known to the C runtime (Windows names locales as German_Germany.1252, not de_DE.UTF-8)";
#else
// Appended after "the locale NAME " in main's failure message, so it reads as the end of that
// sentence.
const char kLocaleMissing[] = "is not installed (see locale -a)";
#endif

// The arguments as UTF-8, and the standard streams as bytes. Windows hands
// main its arguments in the ANSI code page and opens the standard streams in
// text mode (CR LF for each LF): there qzt takes its arguments from the wide
// command line and switches standard input and output to binary, so that it
// reads and writes the same bytes as on every other system.
std::vector<std::string> ProgramArguments(int argc, char** argv) {
#if defined(_WIN32)
  // Both streams are switched before anything is read or written; in text mode Windows would write
  // CR LF for each LF and drop CR on reading, so hex and batch answers would differ from other
  // systems.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  int count = 0;
  // On success, CommandLineToArgvW returns one block that LocalFree gives back below; when it
  // returns null, the code falls through to argv taken unchanged.
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide) {
    std::vector<std::string> utf8;
    for (int k = 0; k < count; ++k) {
      // With a length of -1 the first call counts the terminating zero too: "café" is 5 UTF-8
      // bytes, so n is 6 and the string gets 5 characters, and the second call's last byte lands
      // on the string's own terminator position.
      const int n = WideCharToMultiByte(CP_UTF8, 0, wide[k], -1, nullptr, 0, nullptr, nullptr);
      // An n of 0 (the conversion failed) or 1 (an empty argument) gives an empty string, and the
      // second call is skipped.
      std::string a(static_cast<size_t>(n > 0 ? n - 1 : 0), '\0');
      if (n > 1) WideCharToMultiByte(CP_UTF8, 0, wide[k], -1, a.data(), n, nullptr, nullptr);
      utf8.push_back(std::move(a));
    }
    LocalFree(wide);
    return utf8;
  }
#endif
  // Here argv[0] and each argument are kept as the bytes the system passed.
  return std::vector<std::string>(argv, argv + argc);
}

// std::exit does not unwind the stack, so objects living in main, such as a Host, are not
// destroyed on this path; status 2 is the "call cannot be made" status from the usage text.
[[noreturn]] void Fail(const std::string& why, int status = 2) {
  std::fprintf(stderr, "qzt: %s\n", why.c_str());
  std::exit(status);
}

// The library is looked for in the directory of the qzt executable; --plugin replaces this path.
std::string DefaultPluginPath() {
#if defined(__APPLE__)
  return qzthost::PathBesideProgram("QZTString.dylib");
#elif defined(_WIN32)
  return qzthost::PathBesideProgram("QZTString.dll");
#else
  return qzthost::PathBesideProgram("QZTString.so");
#endif
}

// The file is read in binary mode, so no newline translation happens; a failure throws, and from
// Call that exception reaches main's catch and ends in status 2.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Upper-case digits, two per byte: 0xE9 gives digits[14] then digits[9], "E9".
std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// With a start position of 0, rfind can only match at the front, so this is true exactly when s
// begins with prefix.
bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// Bytes from "HEX" or "@PATH".
std::string BytesArgument(const std::string& text) {
  // "@PATH" becomes the file's bytes as hex, so both forms reach the batch layer as hex text; any
  // other text is passed on unchanged, without checking its digits.
  return text.size() > 0 && text[0] == '@' ? Hex(ReadFile(text.substr(1))) : text;
}

// One command-line argument as the batch form for a parameter of this kind,
// or null-with-false when it does not fit that kind.
bool ToBatchArgument(Kind kind, const std::string& arg, json& out) {
  char* end = nullptr;
  switch (kind) {
    case Kind::String: {
      // The comma expression stores null first and then returns true.
      if (arg == "nil") return out = nullptr, true;
      std::string rest = arg;
      json encoding = nullptr;
      // The part before the first colon counts as an encoding only when EncodingFromName accepts
      // it and it is neither hex nor text; otherwise, as with "a:b" when "a" is not accepted, the
      // whole argument stays the text.
      if (size_t colon = arg.find(':'); colon != std::string::npos) {
        std::string name = arg.substr(0, colon);
        if (name != "hex" && name != "text" && qzthost::EncodingFromName(name)) {
          encoding = name;
          rest = arg.substr(colon + 1);
        }
      }
      // "@..." keeps its @ for BytesArgument, while "hex:" loses its four characters; with no
      // encoding the object carries no "enc" member, which the usage text calls unknown.
      if (StartsWith(rest, "hex:") || StartsWith(rest, "@")) {
        out = {{"hex", BytesArgument(rest[0] == '@' ? rest : rest.substr(4))}};
        if (!encoding.is_null()) out["enc"] = encoding;
        return true;
      }
      // This prefix lets literal text start with a prefix of its own: "text:@home" sends "@home".
      if (StartsWith(rest, "text:")) rest = rest.substr(5);
      // Text without an encoding goes as a bare JSON string; with one, it goes as an object with
      // text and enc.
      out = encoding.is_null() ? json(rest) : json{{"text", rest}, {"enc", encoding}};
      return true;
    }
    case Kind::Integer: {
      // strtoll sets errno only on overflow, so it is cleared first; base 0 also reads 0x as hex
      // and a leading 0 as octal, so "010" gives 8.
      errno = 0;
      long long v = std::strtoll(arg.c_str(), &end, 0);
      // The empty check matters because strtoll leaves end at the start of "", where *end is zero;
      // *end catches trailing text such as "12x".
      if (arg.empty() || *end || errno) return false;
      return out = v, true;
    }
    case Kind::Double: {
      // JSON has no literal for these values, so they travel as the words themselves.
      if (arg == "inf" || arg == "-inf" || arg == "nan") return out = arg, true;
      double v = 0;  // from_chars: a decimal point whatever --locale says
      const char* last = arg.data() + arg.size();
      // from_chars accepts no leading '+', so the start moves past one: "+1.5" is read from "1.5".
      auto r = std::from_chars(arg.data() + (!arg.empty() && arg[0] == '+'), last, v);
      // r.ptr != last rejects trailing text such as "1.5x", which from_chars would otherwise stop
      // before.
      if (arg.empty() || r.ec != std::errc() || r.ptr != last) return false;
      return out = v, true;
    }
    case Kind::Boolean:
      if (arg != "true" && arg != "false") return false;
      return out = (arg == "true"), true;
    case Kind::MemoryBlock:
      if (arg == "nil") return out = nullptr, true;
      if (!StartsWith(arg, "mb:")) return false;
      return out = {{"mb", BytesArgument(arg.substr(3))}}, true;
    case Kind::Ptr:
      if (arg == "nil") return out = nullptr, true;
      if (!StartsWith(arg, "ptr:")) return false;
      return out = {{"ptr", BytesArgument(arg.substr(4))}}, true;
    // Parameter kinds without a command-line form never fit, so such an overload is skipped.
    default:
      return false;
  }
}

// Only control bytes below 0x20 other than tab, LF and CR force hex output; 0x7F and bytes from
// 0x80 up pass.
bool Printable(const std::string& text) {
  for (unsigned char c : text)
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
  return true;
}

std::string ShowString(const json& r) {
  if (r.is_null()) return "";
  // Printable text is printed as it is; otherwise the "hex" and "enc" members are shown as hex:HEX
  // (ENC).
  if (r["text"].is_string() && Printable(r["text"].get<std::string>())) return r["text"].get<std::string>();
  return "hex:" + r["hex"].get<std::string>() + " (" + qzthost::EncodingName(r["enc"].get<uint32_t>()) + ")";
}

// Rows are scanned in registration order, and the first one with this name whose parameter count
// admits the arguments and whose arguments all convert is called; missing trailing arguments are
// left to the declared defaults.
int Call(qzthost::Host& host, const std::string& name, const std::vector<std::string>& args) {
  const auto& rows = host.registration().rows;
  bool named = false;
  for (size_t i = 0; i < rows.size(); ++i) {
    const auto& d = rows[i].parsed;
    if (!d || d->name != name) continue;
    named = true;
    // For three parameters of which the last has a default, two or three arguments pass this
    // check.
    if (args.size() < d->required() || args.size() > d->parameters.size()) continue;
    json batchArgs = json::array();
    bool fits = true;
    // The loop stops at the first argument that does not fit; the partial array is then discarded
    // by the continue below.
    for (size_t k = 0; k < args.size() && fits; ++k) {
      json v;
      fits = ToBatchArgument(d->parameters[k].kind, args[k], v);
      batchArgs.push_back(v);
    }
    if (!fits) continue;

    // i is the row's index in the whole registration, not its place among overloads of the same
    // name.
    json answer = host.CallRow(i, batchArgs);
    // An "error" means the call could not be made; nothing goes to standard output and the status
    // is 2.
    if (answer.contains("error")) Fail(answer["error"].get<std::string>());
    const json& r = answer["result"];
    switch (d->result) {
      case Kind::String: std::cout << ShowString(r) << '\n'; break;
      case Kind::MemoryBlock: std::cout << (r.is_null() ? "nil" : "mb:" + r["mb"].get<std::string>()) << '\n'; break;
      case Kind::StringArray:
        if (r.is_null()) std::cout << "nil\n";
        else
          for (const json& e : r) std::cout << ShowString(e) << '\n';
        break;
      case Kind::Double:
        // A result delivered as a JSON string is printed without quotes; a number goes through
        // FormatAnswer, the formatter batch lines use too.
        if (r.is_string()) std::cout << r.get<std::string>() << '\n';
        else std::cout << qzthost::FormatAnswer(r) << '\n';
        break;
      case Kind::None: break;
      default: std::cout << r.dump() << '\n'; break;
    }
    // Standard output is flushed before the exception and fault lines go to standard error, so the
    // result comes first when both streams share a terminal.
    std::cout.flush();
    int status = 0;
    if (!answer["exception"].is_null()) {
      const json& e = answer["exception"];
      std::fprintf(stderr, "%s: %s\n", e["class"].get<std::string>().c_str(), e["message"].get<std::string>().c_str());
      status = 1;
    }
    for (const json& f : answer["faults"]) std::fprintf(stderr, "qzt: host fault: %s\n", f.get<std::string>().c_str());
    if (answer["live"] != 0) std::fprintf(stderr, "qzt: %s host objects leaked\n", answer["live"].dump().c_str());
    // Faults or leaks take precedence: status 3 replaces the 1 set for an exception.
    if (!answer["faults"].empty() || answer["live"] != 0) status = 3;
    return status;
  }
  // Distinguishes a name no row has from a name whose overloads all rejected the arguments; Fail
  // does not return, so no return statement follows.
  Fail(named ? "no overload of " + name + " takes these arguments" : "no method named " + name);
}

// One batch line in, its answer line out (with the newline).
std::string Answer(qzthost::Host& host, const std::string& line) {
  json answer;
  // With exceptions off, a malformed line yields a discarded value rather than throwing, and it
  // gets an error answer.
  json in = json::parse(line, nullptr, false);
  if (in.is_discarded()) {
    answer = {{"error", "the line is not JSON"}};
  } else {
    try {
      // An exception from one line becomes that line's error answer, so later lines are still
      // answered.
      answer = host.Batch(in);
    } catch (const std::exception& e) {
      answer = {{"error", e.what()}};
    }
  }
  std::string out = qzthost::FormatAnswer(answer);
  out += '\n';
  return out;
}

// Flushing after each answer lets a process that reads line by line see every answer as soon as it
// is written.
void Write(const std::string& out) {
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
}

// Lines are read as they come and handed to N workers; answers are written
// in input order as soon as every earlier one is out.
int ThreadedBatch(qzthost::Host& host, int threads) {
  // One mutex guards lines, answers, next and ended; work wakes workers for a new line or the end
  // of input, and done wakes the writer.
  std::mutex mutex;
  std::condition_variable work, done;
  std::vector<std::string> lines;                 // by index
  std::vector<std::optional<std::string>> answers;  // by index, until written
  size_t next = 0;                                // the next line to take
  bool ended = false;                             // standard input is at its end

  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t)
    workers.emplace_back([&] {
      for (;;) {
        std::unique_lock<std::mutex> lock(mutex);
        work.wait(lock, [&] { return next < lines.size() || ended; });
        // A worker leaves only when input has ended and every line has been claimed.
        if (next >= lines.size()) return;
        const size_t i = next++;
        // The line is moved out but its slot stays, so indices into lines and answers remain
        // aligned.
        const std::string line = std::move(lines[i]);
        // Answer runs without the lock, which lets up to N calls on the one Host run at once.
        lock.unlock();
        std::string out = Answer(host, line);
        lock.lock();
        answers[i] = std::move(out);
        done.notify_all();
      }
    });
  std::thread writer([&] {
    for (size_t i = 0;; ++i) {
      std::unique_lock<std::mutex> lock(mutex);
      done.wait(lock, [&] { return (i < answers.size() && answers[i]) || (ended && i >= lines.size()); });
      // The wait also ends once input has ended and i is past the last line, and that case ends
      // the writer.
      if (i >= answers.size() || !answers[i]) return;
      const std::string out = std::move(*answers[i]);
      answers[i].reset();
      lock.unlock();
      Write(out);
    }
  });
  // Each line pushed gets an empty answer slot in the same step, so answers[i] exists for every
  // line a worker claims.
  for (std::string line; std::getline(std::cin, line);) {
    std::lock_guard<std::mutex> lock(mutex);
    lines.push_back(std::move(line));
    answers.emplace_back();
    work.notify_one();
  }
  {
    // Both conditions are notified, so idle workers exit and the writer can finish once the last
    // answer is out.
    std::lock_guard<std::mutex> lock(mutex);
    ended = true;
    work.notify_all();
    done.notify_all();
  }
  // Workers are joined first; the writer's wait only lets it stop after i reaches the number of
  // lines, so every answer has been written before it joins.
  for (auto& w : workers) w.join();
  writer.join();
  return 0;
}

int Batch(qzthost::Host& host, int threads) {
  // With one thread, each answer is written before the next line is read.
  if (threads > 1) return ThreadedBatch(host, threads);
  for (std::string line; std::getline(std::cin, line);) Write(Answer(host, line));
  return 0;
}

// The version the plugin library carries ("QZTString version 1.0.0" inside
// the file, whatever its format), or null when it carries none.
json PluginVersion(const std::string& path) {
  // A path that cannot be opened yields no bytes and so a null version, not an error.
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  static constexpr std::string_view kStamp = "QZTString version ";
  size_t at = bytes.find(kStamp);
  if (at == std::string::npos) return nullptr;
  size_t begin = at + kStamp.size(), end = begin;
  while (end < bytes.size() && (std::isdigit(static_cast<unsigned char>(bytes[end])) || bytes[end] == '.')) ++end;
  return end > begin ? json(bytes.substr(begin, end - begin)) : json(nullptr);
}

int Info(const qzthost::Host& host) {
  const auto& r = host.registration();
  // ordered_json keeps the keys in the order they are set here.
  nlohmann::ordered_json info;
  info["hostVersion"] = host.options().hostVersion ? json(*host.options().hostVersion) : json(nullptr);
  info["interfaceVersion"] = r.interfaceVersion ? json(*r.interfaceVersion) : json(nullptr);
  // When the registration has both a module and methods, module is reported.
  info["registration"] = r.module ? json("module") : r.methods ? json("methods") : json(nullptr);
  info["module"] = r.module ? json(r.moduleName) : json(nullptr);
  info["rows"] = r.rows.size();
  info["flags"] = json::array();
  for (const auto& row : r.rows) info["flags"].push_back(row.flags);
  // The instruction-set paths: the QZT_SIMD cap ("none" when unset), the
  // levels this machine has, and the path each kernel takes. The plugin and
  // qzt run the same detector and registry over the same environment, so
  // they choose alike.
  info["simdCap"] = SimdCapInForce().name;
  info["simdLevels"] = json::array();
  const CpuFeatures machine = DetectCpuFeatures();
  for (const SimdLevel& level : kSimdLevels)
    if ((level.allowed & machine) == level.allowed) info["simdLevels"].push_back(level.name);
  info["kernelPaths"] = nlohmann::ordered_json::object();
  for (const ListedKernel& kernel : KernelList()) info["kernelPaths"][kernel.name] = kernel.paths[kernel.chosen].name;
  info["version"] = PluginVersion(host.options().pluginPath);
  std::cout << info.dump() << '\n';
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments = ProgramArguments(argc, argv);
  // argc follows the converted list, since on Windows it comes from the wide command line rather
  // than from argv.
  argc = static_cast<int>(arguments.size());
  qzthost::Options options;
  options.pluginPath = DefaultPluginPath();
  std::optional<std::string> locale;
  int threads = 1;
  int i = 1;
  // Switches end at the first argument without a leading '-'; arguments after the verb may start
  // with '-'.
  for (; i < argc && StartsWith(arguments[i], "-"); ++i) {
    const std::string a = arguments[i];
    auto value = [&]() -> std::string {
      // value() consumes the next argument by advancing i, so the loop's ++i then moves past it.
      if (i + 1 >= argc) Fail(a + " needs a value");
      return arguments[++i];
    };
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "--host-version") {
      std::string v = value();
      char* end = nullptr;
      // setlocale has not run yet at this point, so strtod reads a decimal point here whatever
      // --locale names.
      options.hostVersion = std::strtod(v.c_str(), &end);
      if (v.empty() || *end) Fail("--host-version needs a number");
    } else if (a == "--no-host-version") {
      options.hostVersion.reset();
    } else if (a == "--hide") {
      std::stringstream names(value());
      // Empty names are skipped: "A,,B" hides A and B.
      for (std::string n; std::getline(names, n, ',');)
        if (!n.empty()) options.hidden.insert(n);
    } else if (a == "--plugin") {
      options.pluginPath = value();
    } else if (a == "--locale") {
      locale = value();
    } else if (a == "--threads") {
      const std::string v = value();
      auto r = std::from_chars(v.data(), v.data() + v.size(), threads);
      if (v.empty() || r.ec != std::errc() || r.ptr != v.data() + v.size() || threads < 1 || threads > 1024)
        Fail("--threads needs a whole number from 1 to 1024");
    } else if (a == "--short-blocks") {
      const std::string v = value();
      auto r = std::from_chars(v.data(), v.data() + v.size(), options.shortMemoryBlocks);
      if (v.empty() || r.ec != std::errc() || r.ptr != v.data() + v.size() || options.shortMemoryBlocks < 0)
        Fail("--short-blocks needs a whole number of bytes, 0 or more");
    } else {
      Fail("unknown switch " + a + " (see qzt --help)");
    }
  }
  // No verb after the switches: the usage text goes to standard error, with status 2.
  if (i >= argc) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string verb = arguments[i++];
  if (verb != "list" && verb != "info" && verb != "call" && verb != "batch") Fail("unknown verb " + verb);
  if (verb == "call" && i >= argc) Fail("call needs a method name");
  // The whole process runs under the locale, as a desktop host does; one
  // that is not installed is an error of the run, never ignored.
  if (locale && !std::setlocale(LC_ALL, locale->c_str())) Fail("the locale " + *locale + " " + kLocaleMissing);
  if (!SimdCapInForce().known)
    Fail("QZT_SIMD=" + std::string(SimdCapInForce().name) +
         " names no level (scalar, sse2, ssse3, avx2, avx512bw, avx512vbmi2, avx512, neon)");

  try {
    // An exception while building the host or serving the verb reaches the catch below and ends in
    // Fail with status 2.
    qzthost::Host host(options);
    if (verb == "list") {
      for (const auto& row : host.registration().rows) std::cout << row.declaration << '\n';
      return 0;
    }
    if (verb == "info") return Info(host);
    if (verb == "batch") return Batch(host, threads);
    // The method's arguments begin after its name at arguments[i].
    std::vector<std::string> args(arguments.begin() + i + 1, arguments.end());
    return Call(host, arguments[i], args);
  } catch (const std::exception& e) {
    Fail(e.what());
  }
}
