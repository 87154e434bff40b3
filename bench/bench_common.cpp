// The benchmark instrument: input generators, the memcpy baseline, row
// registration and the host-side method caller.
#include "bench/bench_common.h"

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <ctime>
#include <map>
#include <set>
#include <tuple>
#include <stdexcept>
#include <utility>

#include "markup/html_encoding.h"
#include "tests/utf8_append.h"

using namespace qzt;

namespace qztbench {
namespace {

// splitmix64: small, fast and the same on every machine.
class Random {
 public:
  explicit Random(uint64_t seed) : s_(seed) {}
  // Each call advances the state by a fixed step and mixes the result, so a given seed always
  // yields the same sequence on any machine.
  uint64_t Next() {
    uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Reduces by modulo, so n must be nonzero.
  size_t Below(size_t n) { return static_cast<size_t>(Next() % n); }
  // The argument is in tenths of a percent: Chance(80) is true about 8 % of the time, and
  // Chance(1000) is always true.
  bool Chance(unsigned percentTimes10) { return Below(1000) < percentTimes10; }

 private:
  uint64_t s_;
};

const std::vector<std::string> kEnglishWords = {
    "the",   "of",     "and",     "to",      "in",      "is",        "that",    "for",     "it",       "as",
    "was",   "with",   "be",      "by",      "on",      "not",       "he",      "this",    "are",      "or",
    "his",   "from",   "at",      "which",   "but",     "have",      "an",      "had",     "they",     "you",
    "were",  "their",  "one",     "all",     "we",      "can",       "her",     "has",     "there",    "been",
    "if",    "more",   "when",    "will",    "would",   "who",       "so",      "no",      "string",   "method",
    "value", "letter", "message", "program", "between", "document",  "number",  "general", "question", "people",
    "world", "system", "because", "through", "another", "important", "without", "country", "example",  "however"};

// Words whose bytes are mostly outside ASCII, from several scripts.
const std::vector<std::string> kForeignWords = {
    "caf\xC3\xA9",          // café
    "\xC3\xA9l\xC3\xA8ve",  // élève
    "Stra\xC3\x9F"
    "e",  // Straße
    "\xC3\xBC"
    "ber",                                               // über
    "\xCE\xBB\xCF\x8C\xCE\xB3\xCE\xBF\xCF\x82",          // λόγος
    "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82",  // привет
    "\xE6\xBC\xA2\xE5\xAD\x97",                          // 漢字
    "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E",              // 日本語
    "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4",              // 한국어
    "\xF0\x9F\x98\x80",                                  // an emoji
    "na\xC3\xAFve",                                      // naïve
    "\xC5\x9B"
    "wiat",  // świat
};

// Sentences of English words; `extra` may add a token after each word.
template <typename Extra>
std::string Prose(size_t size, uint64_t seed, Extra extra) {
  Random r(seed);
  std::string out;
  size_t sentence = 0;
  // Overshoots `size` by at least 16 bytes; callers cut the text back to exactly `size`.
  while (out.size() < size + 16) {
    // Each sentence has 5 to 15 words.
    const size_t words = 5 + r.Below(11);
    for (size_t w = 0; w < words; ++w) {
      std::string word = kEnglishWords[r.Below(kEnglishWords.size())];
      // Capitalizes the first word by shifting its first letter, which relies on every entry of
      // kEnglishWords starting with a lower-case ASCII letter.
      if (w == 0) word[0] = static_cast<char>(word[0] - 'a' + 'A');
      out += word;
      extra(out, r);
      // About 8 % of word gaps get a comma.
      if (w + 1 < words) out += r.Chance(80) ? ", " : " ";
    }
    out += ". ";
    // A blank line follows every sixth sentence, which breaks the text into paragraphs.
    if (++sentence % 6 == 0) out += "\n\n";
  }
  return out;
}

std::string English(size_t size) {
  // Seed 1 with no extra tokens gives plain English prose.
  return Prose(size, 1, [](std::string&, Random&) {});
}

std::string Mixed(size_t size) {
  // Picks a foreign word whenever the ASCII share is above 70 %.
  Random r(2);
  std::string out;
  size_t ascii = 0;
  while (out.size() < size + 16) {
    // Integer form of ascii/size > 0.7. At the start both counts are 0, so the first word is
    // English. After 100 bytes with 75 ASCII, 750 > 700, so a foreign word comes next.
    const bool foreign = ascii * 10 > out.size() * 7;
    const size_t start = out.size();
    out += foreign ? kForeignWords[r.Below(kForeignWords.size())] : kEnglishWords[r.Below(kEnglishWords.size())];
    // About 10 % of words end a sentence.
    out += r.Chance(100) ? ". " : " ";
    // Counts the ASCII bytes of the word and separator just appended, so the running share stays
    // current.
    for (size_t i = start; i < out.size(); ++i) ascii += static_cast<unsigned char>(out[i]) < 0x80;
  }
  return out;
}

std::string CJK(size_t size) {
  Random r(3);
  std::string out;
  size_t column = 0;
  while (out.size() < size + 16) {
    // Picks an ideograph uniformly from U+4E00 through U+9FFF, each three UTF-8 bytes.
    AppendUtf8(out, 0x4E00 + static_cast<uint32_t>(r.Below(0x9FFF - 0x4E00 + 1)));
    // About 6 % of ideographs are followed by punctuation, half of them U+3001 and half U+3002.
    if (r.Chance(60)) AppendUtf8(out, r.Chance(500) ? 0x3001 : 0x3002);  // 、 。
    // A line break follows every 40 ideographs.
    if (++column == 40) {
      out += '\n';
      column = 0;
    }
  }
  return out;
}

bool IsMarkup(unsigned char c) { return c == '<' || c == '>' || c == '&' || c == '"' || c == '\''; }

std::string Markup(size_t size) {
  static const char* const kTokens[] = {"<b>", "</b>", " & ", "\"", "'s", "<i>", "</i>", "&"};
  size_t markup = 0;
  std::string out = Prose(size, 4, [&](std::string& o, Random& r) {
    // A token goes after a word only while markup characters are under 5 % of the text so far.
    // With 2 markup bytes in 50 bytes, 40 < 50 allows one more.
    if (markup * 20 < o.size()) {  // below 5 %
      const char* t = kTokens[r.Below(std::size(kTokens))];
      o += t;
      // Counts only the token's markup characters, so "<b>" adds 2 and "'s" adds 1.
      for (const char* p = t; *p; ++p) markup += IsMarkup(static_cast<unsigned char>(*p));
    }
  });
  return out;
}

std::string BadUTF8(size_t size) {
  static const uint8_t kBad[] = {0xFF, 0xFE, 0xC0, 0xC1, 0x80, 0xBF, 0xF5, 0xE0};
  // Starts from mixed text, so the invalid bytes sit among valid multi-byte sequences.
  std::string out = Mixed(size);
  Random r(5);
  for (char& c : out)
    if (r.Chance(10)) c = static_cast<char>(kBad[r.Below(std::size(kBad))]);
  return out;
}

std::string Binary(size_t size) {
  Random r(6);
  std::string out(size, '\0');
  // Fills eight bytes per random word; when size is not a multiple of 8, the last word is copied
  // only in part.
  for (size_t i = 0; i < size; i += 8) {
    const uint64_t v = r.Next();
    std::memcpy(out.data() + i, &v, std::min<size_t>(8, size - i));
  }
  return out;
}

// Cuts text to `size` bytes at a character boundary and pads with spaces.
std::string CutText(std::string text, size_t size) {
  size_t cut = std::min(size, text.size());
  while (cut > 0 && cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  text.resize(cut);
  // Pads with spaces to exactly size bytes.
  text.resize(size, ' ');
  return text;
}

// Encodes with fixed-width escapes and cuts at a whole escape, padding with
// the pad byte.
std::string Encoded(const std::string& source, size_t size, bool percent) {
  static const char* kDigits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : source) {
    // The source has size bytes and each one yields at least one output byte, so the output
    // reaches size before the source runs out.
    if (out.size() >= size) break;
    // In the percent form, letters and digits pass through unescaped; in the hex form, every byte
    // becomes two digits.
    const bool plain = percent && ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'));
    if (plain) {
      out += static_cast<char>(c);
      continue;
    }
    if (percent) {
      // Stops rather than write a "%XX" that would not fit; resize then pads the gap.
      if (out.size() + 3 > size) break;
      out += '%';
    }
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  // Pads with '.' for the percent form and '0' for hex.
  out.resize(size, percent ? '.' : '0');
  return out;
}

// Quoted-printable as mail writers produce it: printable ASCII but "=" as it
// is, everything else as "=XX", lines of at most 76 with soft breaks "=\r\n".
std::string QuotedPrintable(const std::string& source, size_t size) {
  static const char* kDigits = "0123456789ABCDEF";
  std::string out;
  size_t column = 0;
  for (unsigned char c : source) {
    if (out.size() >= size) break;
    // Space and every printable ASCII byte except "=" are written as they are.
    const bool plain = (c >= 33 && c <= 126 && c != '=') || c == ' ';
    // Breaks before any character that would pass column 75, so a line plus the "=" of its soft
    // break stays within 76 bytes.
    if (column + (plain ? 1 : 3) > 75) {
      out += "=\r\n";
      column = 0;
    }
    if (plain) {
      out += static_cast<char>(c);
      ++column;
    } else {
      // Any other byte, "=" included, becomes "=" followed by two upper-case hex digits.
      out += {'=', kDigits[c >> 4], kDigits[c & 15]};
      column += 3;
    }
  }
  out.resize(size, ' ');
  return out;
}

// A yEnc payload: each byte plus 42, with NUL, LF, CR and "=" escaped as "="
// and the byte plus 64, without line breaks (the caller splits lines).
std::string YEnc(const std::string& source, size_t size) {
  std::string out;
  for (unsigned char c : source) {
    if (out.size() >= size) break;
    // The addition wraps modulo 256. For example, 0xD6 + 42 gives 0x00, which is then escaped as
    // "=" followed by 0x40 ("@").
    const auto e = static_cast<unsigned char>(c + 42);
    if (e == 0 || e == '\n' || e == '\r' || e == '=') {
      out += '=';
      out += static_cast<char>(e + 64);
    } else {
      out += static_cast<char>(e);
    }
  }
  // Pads with '*'.
  out.resize(size, '*');
  return out;
}

// HTML-encoded text cut to size bytes before any reference the cut would
// split, padded with spaces.
std::string HtmlEncoded(const std::string& source, size_t size) {
  std::string encoded = HtmlEncode(CodePoints(source), 0);
  if (encoded.size() > size) {
    size_t cut = size;
    // Finds the last '&' before the cut. If no ';' follows it before the cut, the reference would
    // be split, so the cut moves back to the '&'. "a&lt;b" cut to 3 finds '&' at 1 and ';' at 4,
    // giving "a" plus two spaces.
    const size_t amp = encoded.rfind('&', cut - 1);
    if (amp != std::string::npos && encoded.find(';', amp) >= cut) cut = amp;
    encoded.resize(cut);
  }
  encoded.resize(size, ' ');
  return encoded;
}

std::string Generate(const std::string& name, size_t size) {
  if (auto dot = name.find('.'); dot != std::string::npos) {
    // Encoded forms read their base shape at the same size through the cache, so those bytes are
    // generated once and shared with rows that use the shape directly.
    const std::string& source = Input(name.substr(0, dot), size);
    const std::string form = name.substr(dot + 1);
    if (form == "url") return Encoded(source, size, true);
    if (form == "hex") return Encoded(source, size, false);
    if (form == "qp") return QuotedPrintable(source, size);
    if (form == "yenc") return YEnc(source, size);
    if (form == "html") return HtmlEncoded(source, size);
    throw std::invalid_argument("unknown input form " + form);
  }
  // Text shapes overshoot, then CutText cuts them at a character boundary.
  if (name == "english") return CutText(English(size), size);
  if (name == "mixed") return CutText(Mixed(size), size);
  if (name == "cjk") return CutText(CJK(size), size);
  if (name == "markup") return CutText(Markup(size), size);
  // Cut by plain substr with no boundary search, since its bytes need not form characters.
  if (name == "bad_utf8") return BadUTF8(size).substr(0, size);
  // Binary is generated at exactly size bytes.
  if (name == "binary") return Binary(size);
  throw std::invalid_argument("unknown input " + name);
}

}  // namespace

double ThreadSeconds() {
  timespec t;
  // Measures thread CPU time rather than wall time, so time spent waiting or running other threads
  // does not count.
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

std::u32string CodePoints(std::string_view utf8) {
  // Each code point takes at least one byte, so utf8.size() code points always suffice; the string
  // is then shrunk to the count decoded.
  std::u32string out(utf8.size(), U'\0');
  out.resize(DecodeUtf8(utf8, out.data()));
  return out;
}

size_t DecodeUtf8(std::string_view utf8, char32_t* out) {
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const size_t n = utf8.size();
  char32_t* o = out;
  for (size_t i = 0; i < n;) {
    const unsigned b = p[i];
    if (b < 0x80) {
      *o++ = b;
      ++i;
      continue;
    }
    // The lead byte gives the number of continuation bytes: bytes below 0xE0 take one, below 0xF0
    // two, otherwise three.
    const int extra = b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
    // The mask keeps the lead byte's payload bits: 0x1F, 0x0F or 0x07. For C3 A9 this gives 0x03,
    // then 0x03 << 6 | 0x29 = 0xE9 (é).
    char32_t c = b & (0x3F >> extra);
    // The i + k < n guard stops reading at the end of the input when a sequence is cut short.
    for (int k = 1; k <= extra && i + k < n; ++k) c = c << 6 | (p[i + k] & 0x3F);
    *o++ = c;
    i += 1 + extra;
  }
  // Returns the number of code points written.
  return static_cast<size_t>(o - out);
}

size_t EncodeUtf8(std::u32string_view text, char* out) {
  char* o = out;
  for (char32_t c : text) {
    if (c < 0x80) {
      *o++ = static_cast<char>(c);
    } else if (c < 0x800) {
      *o++ = static_cast<char>(0xC0 | c >> 6);
      *o++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      *o++ = static_cast<char>(0xE0 | c >> 12);
      *o++ = static_cast<char>(0x80 | (c >> 6 & 0x3F));
      *o++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
      *o++ = static_cast<char>(0xF0 | c >> 18);
      *o++ = static_cast<char>(0x80 | (c >> 12 & 0x3F));
      *o++ = static_cast<char>(0x80 | (c >> 6 & 0x3F));
      *o++ = static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  // Returns the number of bytes written; out needs room for up to 4 bytes per code point.
  return static_cast<size_t>(o - out);
}

std::string Utf8(std::u32string_view text) {
  // Four bytes per code point is the most UTF-8 needs; the string is then shrunk to the bytes
  // written.
  std::string out(4 * text.size(), '\0');
  out.resize(EncodeUtf8(text, out.data()));
  return out;
}

const std::string& Input(const std::string& name, size_t size) {
  // Entries are never erased and std::map keeps its nodes in place, so a returned reference stays
  // valid for the whole run.
  static std::map<std::pair<std::string, size_t>, std::string> cache;
  auto key = std::make_pair(name, size);
  auto it = cache.find(key);
  // Generate runs before the emplace, so an encoded form can itself call Input for its base shape.
  if (it == cache.end()) it = cache.emplace(key, Generate(name, size)).first;
  return it->second;
}

bool Scales(const std::string& job) {
  // The jobs whose kernel and method rows also run on kScalingSizes.
  static const std::set<std::string> jobs = {"url_encode", "hex_encode", "utf8_check", "utf8_repair",
                                             "html_encode", "bitwise_xor", "concat", "create"};
  return jobs.count(job) > 0;
}

double MemcpySeconds(size_t size) {
  // The buffers only grow, so once the largest size has run, every call reuses them. Both are
  // filled once, so the copies touch memory already written.
  static std::vector<char> src, dst;
  if (src.size() < size) {
    src.assign(size, 'x');
    dst.assign(size, 'y');
  }
  // Enough copies per trial for 4 MiB of work.
  const size_t copies = std::max<size_t>(1, (size_t{4} << 20) / std::max<size_t>(size, 1));
  return MedianSeconds(copies, [&] {
    std::memcpy(dst.data(), src.data(), size);
    // Keeps the compiler from dropping a copy whose result is never read.
    benchmark::ClobberMemory();
  });
}

namespace {

std::map<std::string, Reference>& References() {
  // A function-local static is built on first use, so SetReference calls from other files' static
  // initializers work in whatever order those initializers run.
  static std::map<std::string, Reference> references;
  return references;
}

// The row running now.
struct Row {
  // Points at the string ReferenceOf keeps; BeginRow sets it.
  const std::string* reference = nullptr;
  // Set by Check; EndRow fails a row that never set it.
  bool checked = false;
  // The size of the last checked output; it feeds ratio_to_memcpy_io.
  size_t outputBytes = 0;
};
Row& Current() {
  // Holds one row at a time; each BeginRow overwrites it.
  static Row row;
  return row;
}

// The reference output of a job for an input, kept for the other rows of the
// job (up to 1 GiB of outputs in all; past that the kept ones are dropped).
const std::string& ReferenceOf(const std::string& job, const std::string& input, size_t size) {
  static std::map<std::tuple<std::string, std::string, size_t>, std::string> kept;
  static size_t keptBytes = 0;
  const auto key = std::make_tuple(job, input, size);
  if (auto it = kept.find(key); it != kept.end()) return it->second;
  auto reference = References().find(job);
  if (reference == References().end()) throw std::logic_error("no reference output for job " + job);
  // Computes the reference on the cached input the first time a job, input and size are asked for.
  std::string output = reference->second(Input(input, size));
  // If keeping this output would pass 1 GiB, every kept output is dropped first. That invalidates
  // references handed out earlier, so a row may use only the one returned for it while it runs.
  if (keptBytes + output.size() > (size_t{1} << 30)) {
    kept.clear();
    keptBytes = 0;
  }
  keptBytes += output.size();
  return kept.emplace(key, std::move(output)).first->second;
}

}  // namespace

// A later call for the same job replaces the earlier reference.
void SetReference(const std::string& job, Reference reference) { References()[job] = std::move(reference); }

// Up to 16 bytes from `at`, with bytes outside printable ASCII as \xNN.
std::string Excerpt(std::string_view text, size_t at) {
  std::string out;
  // Reads at most 16 bytes and never past the end; `at` equal to the size gives an empty excerpt.
  for (size_t i = at; i < std::min(text.size(), at + 16); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\x%02X", c);
    // Quote and backslash are escaped too, so the excerpt reads unambiguously inside the quoted
    // message.
    out += c >= 0x20 && c < 0x7F && c != '"' && c != '\\' ? std::string(1, static_cast<char>(c)) : hex;
  }
  return out;
}

bool Check(benchmark::State& state, std::string_view output, Canon canon) {
  Row& row = Current();
  // Recorded before comparing, so a failed comparison still counts as a check, and outputBytes is
  // there for the io ratio.
  row.checked = true;
  row.outputBytes = output.size();
  // When a mapping is given, it applies to both the reference and the output.
  const std::string ours = canon ? canon(*row.reference) : *row.reference;
  const std::string theirs = canon ? canon(output) : std::string(output);
  if (ours == theirs) return true;
  // Scans only the common prefix. When one output is a prefix of the other, the difference lies at
  // the shorter length: "abc" against "ab" gives 2.
  const size_t at = std::mismatch(ours.begin(), ours.begin() + std::min(ours.size(), theirs.size()), theirs.begin())
                        .first - ours.begin();
  const std::string why = std::string(canon ? "output, mapped as stated, " : "output ") +
                          "differs from the reference: " + std::to_string(theirs.size()) + " bytes against " +
                          std::to_string(ours.size()) + ", first difference at byte " + std::to_string(at) + ": \"" +
                          Excerpt(theirs, at) + "\" against \"" + Excerpt(ours, at) + "\"";
  state.SkipWithError(why.c_str());
  return false;
}

// make_unique_for_overwrite default-initializes the bytes, so the room is not zeroed.
Buffer NewBuffer(size_t room) { return {std::make_unique_for_overwrite<uint8_t[]>(room), room}; }

std::string_view Owned::view() const {
  const auto* p = static_cast<const char*>(data_);
  // SIZE_MAX means the data ends at its NUL, and strlen finds the length.
  return {p, size_ == SIZE_MAX ? std::strlen(p) : size_};
}

std::string View(double x) {
  char text[64];
  // Twelve fixed decimals, so results that differ only in later digits print the same.
  std::snprintf(text, sizeof text, "%.12f", x);
  return text;
}

// Also resets checked and outputBytes for the new row.
void BeginRow(const std::string& reference) { Current() = Row{&reference}; }

bool EndRow(benchmark::State& state) {
  // An error the body already raised stands; no second message is added.
  if (state.error_occurred()) return false;
  if (!Current().checked) {
    state.SkipWithError("the row never compared its output with the reference");
    return false;
  }
  return true;
}

void AddRows(const std::string& job, const std::string& impl, std::initializer_list<std::string> inputs, Body body) {
  // Shared by every call, so each input and size gets one memcpy baseline however many jobs use
  // it.
  static std::set<std::pair<std::string, size_t>> baselines;
  std::vector<size_t> sizes(std::begin(kSizes), std::end(kSizes));
  // Only kernel and method rows of a job that Scales add the 16 MiB and 64 MiB sizes.
  if (Scales(job) && (impl == "kernel" || impl == "method")) sizes.insert(sizes.end(), std::begin(kScalingSizes), std::end(kScalingSizes));
  for (const std::string& input : inputs) {
    for (size_t size : sizes) {
      if (baselines.insert({input, size}).second) {
        benchmark::RegisterBenchmark(("memcpy/memcpy/" + input + "/" + std::to_string(size)).c_str(),
                                     [input, size](benchmark::State& state) {
                                       const std::string& in = Input(input, size);
                                       // The output buffer is made before the loop, so the loop
                                       // times only the copy.
                                       std::string out(size, '\0');
                                       for (auto _ : state) {
                                         std::memcpy(out.data(), in.data(), size);
                                         benchmark::ClobberMemory();
                                       }
                                       state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
                                     });
      }
      benchmark::RegisterBenchmark(
          (job + "/" + impl + "/" + input + "/" + std::to_string(size)).c_str(),
          [job, input, size, body](benchmark::State& state) {
            // Finds or computes the reference before the body runs, so its cost stays out of the
            // timing.
            BeginRow(ReferenceOf(job, input, size));
            body(state, Input(input, size));
            // Rows that failed or never checked report no rate and no ratios.
            if (!EndRow(state)) return;
            state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
            // This flag multiplies the value by the iterations and divides by the elapsed time.
            // The result is memcpy seconds per call times calls over the row's seconds, the row's
            // speed relative to memcpy. For example, memcpy at 1 µs against 4 µs per call gives
            // 0.25.
            const auto rate = benchmark::Counter::kIsIterationInvariantRate;
            state.counters["ratio_to_memcpy"] = benchmark::Counter(MemcpySeconds(size), rate);
            // A 1024-byte input with 2048 bytes of output compares with one memcpy of 1536 bytes.
            state.counters["ratio_to_memcpy_io"] =
                benchmark::Counter(MemcpySeconds((size + Current().outputBytes) / 2), rate);
          });
    }
  }
}

HostMethods& HostMethods::Get() {
  // Built on first use and kept for the whole run.
  static HostMethods methods;
  return methods;
}

HostMethods::HostMethods()
    : host_([] {
        qzthost::Options options;
        // The plugin library path comes from the QZT_PLUGIN_PATH definition.
        options.pluginPath = QZT_PLUGIN_PATH;
        options.lean = true;
        return options;
      }()) {}

void* HostMethods::Function(const std::string& name, const nlohmann::json& argForms) {
  std::string why;
  // ChooseRow gives a row index, or nothing with the reason in why, which becomes the exception
  // text.
  auto row = host_.ChooseRow(name, argForms, &why);
  if (!row) throw std::runtime_error(why);
  return host_.registration().rows[*row].function;
}

std::string HostMethods::TakeResult(REALstring result, std::string* error) {
  // The bytes are copied out before the result is released.
  std::string bytes = host_.StringBytes(result);
  // A null result has nothing to give back.
  if (result) host_.Release(result);
  *error = EndCall();
  return bytes;
}

std::string HostMethods::EndCall() {
  // The host's own end-of-call checks run before the faults and the exception are read.
  host_.EndCall();
  std::string error;
  const auto& faults = host_.faults();
  // Only the first fault since the last check is named; the count then moves past all of them.
  if (faults.size() > faultsSeen_) error = "host fault: " + faults[faultsSeen_];
  faultsSeen_ = faults.size();
  // A pending exception replaces a fault message.
  if (auto e = host_.TakeException()) error = "exception " + e->className + ": " + e->message;
  return error;
}

void RunStringMethod(benchmark::State& state, const std::function<REALstring()>& call) {
  HostMethods& methods = HostMethods::Get();
  std::string error;
  // The first call runs outside the timed loop, and its result is checked before timing starts.
  const std::string first = methods.TakeResult(call(), &error);
  if (!error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  if (!Check(state, first)) return;
  // Each timed result goes straight back to the host.
  for (auto _ : state) methods.Release(call());
  // One check after the loop reports any fault or exception from the timed calls.
  error = methods.EndCall();
  if (!error.empty()) state.SkipWithError(error.c_str());
}

}  // namespace qztbench


namespace qztbench {

void RunMethodRow(benchmark::State& state, const std::string& in, void* function, const MakeArgs& args,
                  const CallMethod& call) {
  HostMethods& methods = HostMethods::Get();
  // The argument values are built once, before timing, and every call shares them.
  const MethodArgs values = args(methods, in);
  RunStringMethod(state, [&] { return call(function, values, in); });
  // The values go back to the host whether the row passed or not.
  for (REALstring value : values) methods.Release(value);
  // Its error text is discarded, since the row has already ended.
  methods.EndCall();
}

void AddMethodRows(const std::string& job, const std::string& name, const nlohmann::json& argForms,
                   std::initializer_list<std::string> inputs, MakeArgs args, CallMethod call) {
  AddRows(job, "method", inputs, [=](benchmark::State& state, const std::string& in) {
    // The function is looked up when the row runs, so a name or argument forms with no matching
    // row throw then, not at registration.
    RunMethodRow(state, in, HostMethods::Get().Function(name, argForms), args, call);
    // Only inputs up to kFloorBesideUpTo (the 16- and 64-byte sizes) on rows without an error also
    // get the host floor ratio.
    if (in.size() <= kFloorBesideUpTo && !state.error_occurred()) SetHostFloorRatio(state, in);
  });
  // Registers the floor's rows for the same inputs.
  AddHostFloorRows(inputs);
}

}  // namespace qztbench
