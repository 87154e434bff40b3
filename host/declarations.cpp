// Declaration parsing. The grammar is small: a name, a parenthesised list of
// "name as type [= default]" separated by commas, and an optional "as type".
#include "host/declarations.h"

#include <cctype>

namespace qzthost {
namespace {

// Returns the text without leading or trailing whitespace. Each char is cast to unsigned char
// first, because passing a negative char to isspace is undefined. For example, "  a b \t" becomes
// "a b", and all-whitespace input becomes empty.
std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Accepts non-empty text made of letters, digits and '_' that does not start with a digit. For
// example, "_x1" passes, while "1x" and "a-b" fail.
bool IsName(const std::string& s) {
  if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0]))) return false;
  for (char c : s)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  return true;
}

// Splits "x as type" at the last " as " (case-insensitive).
bool SplitAs(const std::string& text, std::string& before, std::string& type) {
  // Lowercasing keeps every index the same, so the position found in the copy applies to the
  // original text. Because rfind takes the last match, "a as b as string" splits into "a as b" and
  // "string". A leading "as string" has no space before it and does not match.
  const size_t at = Lower(text).rfind(" as ");
  if (at == std::string::npos) return false;
  before = Trim(text.substr(0, at));
  type = Trim(text.substr(at + 4));
  return !before.empty() && !type.empty();
}

}  // namespace

// Surrounding spaces and letter case are ignored, so " Integer " gives Integer. "string()" must be
// written with no space inside the parentheses.
std::optional<Kind> KindFromTypeName(const std::string& type) {
  const std::string t = Lower(Trim(type));
  if (t == "string") return Kind::String;
  if (t == "integer") return Kind::Integer;
  if (t == "double") return Kind::Double;
  if (t == "boolean") return Kind::Boolean;
  if (t == "ptr") return Kind::Ptr;
  if (t == "memoryblock") return Kind::MemoryBlock;
  if (t == "string()") return Kind::StringArray;
  return std::nullopt;
}

// MemoryBlock keeps its capitals here even though KindFromTypeName matches lowercase. "?" is only
// reached for a value outside the enumerators.
const char* KindName(Kind kind) {
  switch (kind) {
    case Kind::String: return "string";
    case Kind::Integer: return "integer";
    case Kind::Double: return "double";
    case Kind::Boolean: return "boolean";
    case Kind::Ptr: return "ptr";
    case Kind::MemoryBlock: return "MemoryBlock";
    case Kind::StringArray: return "string()";
    case Kind::None: return "nothing";
  }
  return "?";
}

// Counts the leading parameters that have no default. ParseDeclaration rejects a parameter without
// a default after one with a default, so for parsed declarations this is also the number of
// parameters without a default.
size_t Declaration::required() const {
  size_t n = 0;
  while (n < parameters.size() && !parameters[n].defaultText) ++n;
  return n;
}

std::optional<Declaration> ParseDeclaration(const std::string& text) {
  const size_t open = text.find('(');
  if (open == std::string::npos) return std::nullopt;
  // The list ends at the first ')': parameter types hold no parentheses (only
  // the result type "string()" does).
  const size_t listEnd = text.find(')', open);
  if (listEnd == std::string::npos) return std::nullopt;
  Declaration d;
  d.name = Trim(text.substr(0, open));
  if (!IsName(d.name)) return std::nullopt;

  // For example, "F(a as integer, b as string = x) as double" gives the list "a as integer, b as
  // string = x".
  const std::string list = text.substr(open + 1, listEnd - open - 1);
  // A blank list means no parameters. Otherwise every comma-separated item must parse, so "F(a as
  // integer,)" fails on its empty last item.
  if (!Trim(list).empty()) {
    size_t start = 0;
    // Using <= lets the item after the last comma run once. That item sets comma to list.size(),
    // so start becomes size+1 and the loop ends.
    while (start <= list.size()) {
      size_t comma = list.find(',', start);
      if (comma == std::string::npos) comma = list.size();
      std::string item = Trim(list.substr(start, comma - start));
      Parameter p;
      // The split is at the first '=', so a default may itself contain '='. For example, "s as
      // string = a=b" gets the default "a=b".
      if (size_t eq = item.find('='); eq != std::string::npos) {
        p.defaultText = Trim(item.substr(eq + 1));
        if (p.defaultText->empty()) return std::nullopt;
        item = Trim(item.substr(0, eq));
      }
      std::string type;
      if (!SplitAs(item, p.name, type) || !IsName(p.name)) return std::nullopt;
      auto kind = KindFromTypeName(type);
      // A string array is accepted only as the result type, never as a parameter type.
      if (!kind || *kind == Kind::StringArray) return std::nullopt;
      p.kind = *kind;
      // Once one parameter has a default, every later one must have one too.
      if (!d.parameters.empty() && d.parameters.back().defaultText && !p.defaultText) return std::nullopt;
      d.parameters.push_back(std::move(p));
      start = comma + 1;
    }
  }

  const std::string rest = Trim(text.substr(listEnd + 1));
  if (!rest.empty()) {
    const std::string lower = Lower(rest);
    // The tail must begin with "as " in any case. KindFromTypeName trims the rest, so ") AS
    // Integer" gives Integer, and any other trailing text rejects the whole declaration.
    if (lower.rfind("as ", 0) != 0) return std::nullopt;
    auto kind = KindFromTypeName(rest.substr(3));
    if (!kind) return std::nullopt;
    d.result = *kind;
  }
  return d;
}

}  // namespace qzthost
