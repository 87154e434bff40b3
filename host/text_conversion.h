// Exact conversion of text between the host's encodings, two ways that answer
// alike for every input: tables of our own (built everywhere; the host's
// converter on Windows, which has no ICU) and ICU (Linux and macOS, where the
// host converts with it). tests/text_conversion_test.cpp compares the two over
// every byte and code point. Both refuse (nothing) an illegal or truncated
// sequence in the source, a character the target lacks (default-ignorables
// such as U+200B included) and a code outside the host's eight.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qzthost {

std::optional<std::string> ConvertByTables(std::string_view bytes, uint32_t from, uint32_t to);

#if defined(QZT_HOST_ICU)
std::optional<std::string> ConvertByIcu(std::string_view bytes, uint32_t from, uint32_t to);
#endif

}  // namespace qzthost
