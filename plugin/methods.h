// The adapter behind every registered row, named as the host language names
// the method; overloads of one method are C++ overloads. Each is a thin
// adapter over a kernel in its family's folder (<family>/<family>_methods.cpp).
#pragma once

#include <cstdint>

#include "plugin/host_abi.h"

namespace qzt {

// Printable-string extraction
REALarray GetStringsFromDataQZT(void* data, int64_t size, int64_t minLength);
REALarray GetStringsFromDataQZT(REALmemoryBlock data, int64_t minLength);
REALarray GetStringsFromDataQZT(REALstring data, int64_t minLength);
// UTF-8 validation and repair
REALstring CheckUTF8QZT(void* data, int64_t size, REALstring placeholder);
REALstring CheckUTF8QZT(REALmemoryBlock mem, REALstring placeholder);
REALstring CheckUTF8QZT(REALstring data, REALstring placeholder);
// Mail helpers
REALstring EncodeEmailSubjectQZT(REALstring s);
REALmemoryBlock _yDecodeMemoryQZT(REALmemoryBlock data);
REALstring _yDecodeStringQZT(REALstring data);
// String distances
double JaroWinklerDistanceQZT(REALstring a, REALstring b);
double LevenshteinDistanceQZT(REALstring a, REALstring b);
// Number formatting
REALstring ScientificStrQZT(double d, int64_t digits);
REALstring StrQZT(double d);
// Building strings
REALstring RandomBytesStringQZT(int64_t length, bool ascii);
REALstring CreateStringQZT(int64_t length, REALstring content);
// Comparison
int64_t StrCompBytesQZT(REALstring a, REALstring b);
int64_t StrCompCharactersQZT(REALstring a, REALstring b);
// Searching and counting
int64_t CountOccurancesQZT(REALstring s, REALstring find);
// Byte-order marks and Unicode forms
int64_t DetectUnicodeMarkersQZT(REALstring s);
REALstring GetUnicodeMarkersQZT(int64_t kind);
// Readiness tests
bool StringIsHTMLreadyQZT(REALstring s);
bool StringIsXMLreadyQZT(REALstring s);
// Bitwise operations
REALstring StringANDQZT(REALstring a, REALstring b);
REALstring StringORQZT(REALstring a, REALstring b);
REALstring StringXORQZT(REALstring data, REALstring xorMask, int64_t maskOffset);
REALstring StringXOR2QZT(REALstring data, REALstring xorMask, int64_t maskOffset);
// Unicode forms
REALstring UnicodeStringQZT(REALstring s);
REALstring NativeStringQZT(REALstring s);
// SQL helpers
REALstring DecodingFromMySQLQZT(REALstring s);
REALstring SQLReplaceBooleanQZT(REALstring sql);
// Markup
REALstring EncodingToHTMLQZT(REALstring s, int64_t options);
REALstring DecodingFromHTMLQZT(REALstring s);
// The XML decoder is the HTML decoder under a second name: both rows register
// the one function.
inline constexpr auto& DecodingFromXMLQZT = DecodingFromHTMLQZT;
REALstring EncodingToXMLQZT(REALstring s, int64_t options);
REALstring RemoveHTMLTagsQZT(REALstring asciiTextWithTags);
REALstring RemoveHTMLTagsWithQZT(REALstring asciiTextWithTags, REALstring replacement);
// URL encoding
REALstring EncodingToURLQZT(REALstring s);
REALstring EncodingToURLQZT(REALstring s, int64_t options);
REALstring DecodingFromURLQZT(REALstring s);
REALstring DecodingFromURLQZT(REALstring s, int64_t options);
// Quoted-printable
REALstring EncodingToQuotedPrintableQZT(REALstring s, int64_t lineLen);
REALstring DecodingFromQuotedPrintableQZT(REALstring s);
// Hex dump
REALstring HexstringQZT(REALstring input, int64_t hexlen, int64_t linelen, REALstring linestart, REALstring lineend,
                     REALstring spacer, REALstring filler);
// Single-byte character sets
REALstring EncodingToISO8859QZT(REALstring s);
REALstring DecodingFromISO8859QZT(REALstring s);
REALstring EncodingToCP1252QZT(REALstring s);
REALstring DecodingFromCP1252QZT(REALstring s);
// Hexadecimal
REALstring EncodingToHexQZT(REALstring s);
REALstring DecodingFromHexQZT(REALstring s);
// Building strings
REALstring ReplaceNonPrintableCharactersQZT(REALstring s, int64_t replaceValue);
bool IsASCIIStringQZT(REALstring s);
bool IsASCIIStringQZT(REALstring s, int64_t mode);
REALstring ConcatBinaryStringsQZT(REALstring a, REALstring b, REALstring c, REALstring d, REALstring e,
                                   REALstring f);
REALstring ConcatBinaryStringsQZT(REALstring a, REALstring b, REALstring c, REALstring d, REALstring e);
REALstring ConcatBinaryStringsQZT(REALstring a, REALstring b, REALstring c, REALstring d);
REALstring ConcatBinaryStringsQZT(REALstring a, REALstring b, REALstring c);
REALstring ConcatBinaryStringsQZT(REALstring a, REALstring b);
// Searching
int64_t InStrBytesQZT(REALstring target, REALstring find);
int64_t InStrByteRangeQZT(REALstring target, int64_t start, int64_t end);
int64_t InStrByteRangeQZT(REALstring target, int64_t start, int64_t end, int64_t start2, int64_t end2);
int64_t InStrByteRangeQZT(REALstring target, int64_t start, int64_t end, int64_t start2, int64_t end2,
                           int64_t start3, int64_t end3);
int64_t InStrByteRangeQZT(REALstring target, REALstring find, int64_t start, int64_t end);
int64_t InStrByteRangeQZT(REALstring target, REALstring find, int64_t start, int64_t end, int64_t start2,
                            int64_t end2);
int64_t InStrByteRangeQZT(REALstring target, REALstring find, int64_t start, int64_t end, int64_t start2,
                            int64_t end2, int64_t start3, int64_t end3);

}  // namespace qzt
