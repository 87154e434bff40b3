// Boolean rewriting cases, run by the kernel tests and again through the host
// by the method tests.
#pragma once

#include <string>

// Pairs a case name with an input text and the exact text the rewrite must produce; when nothing
// may change, want repeats in.
struct TextCase {
  // Passed to SCOPED_TRACE by the tests, so a failure names the case.
  const char* name;
  std::string in;
  std::string want;
};

// Declared inline so that every test file including this header shares one table. The cases expect
// true and false in any letter case to become 1 and 0 only when both neighbours separate words.
// Spaces, tabs, line breaks, parentheses, commas, semicolons, high bytes and the text edges
// separate words. Letters, underscores, = and a glued quote do not separate, and text inside
// quotes is never rewritten.
inline const TextCase kBooleanCases[] = {
    {"both keywords, mixed case", "SELECT * FROM t WHERE a = true AND b = FALSE ORDER BY c",
     "SELECT * FROM t WHERE a = 1 AND b = 0 ORDER BY c"},
    {"= is a word byte", "WHERE a=true AND b", "WHERE a=true AND b"},
    {"parentheses and comma", "(true, false) ", "(1, 0) "},
    {"false before ) at the end", "x IN (false)", "x IN (0)"},
    {"true before ) at the end", "x = true)", "x = 1)"},
    {"true before ; at the end", "x = TrUe;", "x = 1;"},
    {"false at the very end", "WHERE a = false", "WHERE a = 0"},
    {"true at the very end", "WHERE a = true", "WHERE a = 1"},
    {"the whole text", "true", "1"},
    {"inside single quotes", "a = 'true' AND b", "a = 'true' AND b"},
    {"inside double quotes", "a = \"x false\" AND b", "a = \"x false\" AND b"},
    {"double quote inside single quotes", "'\"' true", "'\"' 1"},
    {"unbalanced quote leaves the rest", "a = 'x true", "a = 'x true"},
    {"longer words", "trueish true_x falsey", "trueish true_x falsey"},
    {"keyword inside a word", "untrue xfalse", "untrue xfalse"},
    {"high bytes separate", "\xC3\xA9true\xC3\xA9", "\xC3\xA9" "1\xC3\xA9"},
    {"tab and line break separate", "\ttrue\nfalse\r", "\t1\n0\r"},
    {"quote glued to a keyword", "true'x'", "true'x'"},
    {"too short to be a keyword", "tru fals", "tru fals"},
};
