// Host-language declarations of registered methods: "Name(p as type = default,
// ...) as type", parsed into what a call needs.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qzthost {

enum class Kind { String, Integer, Double, Boolean, Ptr, MemoryBlock, StringArray, None };

// The kind named by a type in a declaration (case-insensitive), if any.
std::optional<Kind> KindFromTypeName(const std::string& type);
const char* KindName(Kind kind);

struct Parameter {
  std::string name;
  Kind kind = Kind::String;
  std::optional<std::string> defaultText;  // as written after "=", trimmed
};

struct Declaration {
  std::string name;
  std::vector<Parameter> parameters;
  Kind result = Kind::None;  // None: no result
  size_t required() const;   // parameters before the first default
};

// Nothing when the text is not a declaration of this form or names a type the
// host does not know.
std::optional<Declaration> ParseDeclaration(const std::string& text);

}  // namespace qzthost
