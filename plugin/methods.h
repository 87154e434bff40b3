// The implementing function of every registered row, by the name the method
// table uses. Each is a thin adapter over a kernel in its family's folder.
#pragma once

#include <cstdint>

#include "plugin/host_abi.h"

// Printable-string extraction
REALarray GetStringsQZTp(void* data, int64_t size, int64_t minLength);
REALarray GetStringsQZTm(REALmemoryBlock data, int64_t minLength);
REALarray GetStringsQZTs(REALstring data, int64_t minLength);
// UTF-8 validation and repair
REALstring CheckUTF8p(void* data, int64_t size, REALstring placeholder);
REALstring CheckUTF8m(REALmemoryBlock mem, REALstring placeholder);
REALstring CheckUTF8s(REALstring data, REALstring placeholder);
// Mail helpers
REALstring EncodeEmailSubjectQZT(REALstring s);
REALmemoryBlock yDecodeQZTm(REALmemoryBlock data);
REALstring yDecodeQZTs(REALstring data);
// String distances
double jaroWinklerDistanceQZT(REALstring a, REALstring b);
double levenshteinDistanceQZT(REALstring a, REALstring b);
// Number formatting
REALstring ScientificStrQZT(double d, int64_t digits);
REALstring StrQZT(double d);
// Building strings
REALstring RandomBytesStringQZT(int64_t length, bool ascii);
REALstring CreateStringQZT(int64_t length, REALstring content);
// Comparison
int64_t StrCompBytesQZT(REALstring a, REALstring b);
int64_t StrCompCharsQZT(REALstring a, REALstring b);
// Searching and counting
int64_t CountOccurancesQZT(REALstring s, REALstring find);
// Byte-order marks and Unicode forms
int64_t DetectUnicodeMarkers(REALstring s);
REALstring GetUnicodeMarkers(int64_t kind);
// Readiness tests
bool StringIsHTMLready(REALstring s);
bool StringIsXMLready(REALstring s);
// Bitwise operations
REALstring StringAND(REALstring a, REALstring b);
REALstring StringOR(REALstring a, REALstring b);
REALstring StringXOR(REALstring data, REALstring xorMask, int64_t maskOffset);
REALstring StringXOR2(REALstring data, REALstring xorMask, int64_t maskOffset);
// Unicode forms
REALstring RBUnicodeString(REALstring s);
REALstring RBNativeString(REALstring s);
// SQL helpers
REALstring DecodingFromMySQL(REALstring s);
REALstring SQLReplaceBooleanQZT(REALstring sql);
// Markup
REALstring EncodingToHTML(REALstring s, int64_t options);
REALstring DecodingToHTML(REALstring s);
REALstring EncodingToXML(REALstring s, int64_t options);
REALstring RemoveHTMLTags(REALstring asciiTextWithTags);
REALstring RemoveHTMLTagsWith(REALstring asciiTextWithTags, REALstring replacement);
// URL encoding
REALstring EncodingToURL1(REALstring s);
REALstring EncodingToURL2(REALstring s, int64_t options);
REALstring DecodingToURL1(REALstring s);
REALstring DecodingToURL2(REALstring s, int64_t options);
// Quoted-printable
REALstring EncodingToQuotedPrintable2(REALstring s, int64_t lineLen);
REALstring DecodingToQuotedPrintable(REALstring s);
// Hex dump
REALstring Hexstring(REALstring input, int64_t hexlen, int64_t linelen, REALstring linestart, REALstring lineend,
                     REALstring spacer, REALstring filler);
// Single-byte character sets
REALstring EncodingToISO8859(REALstring s);
REALstring DecodingToISO8859(REALstring s);
REALstring EncodingToCP1252(REALstring s);
REALstring DecodingToCP1252(REALstring s);
// Hexadecimal
REALstring EncodingToHex(REALstring s);
REALstring DecodingToHex(REALstring s);
// Building strings
REALstring ReplaceNonPrintableCharactersQZT(REALstring s, int64_t replaceValue);
bool IsASCIIString1(REALstring s);
bool IsASCIIString2(REALstring s, int64_t mode);
REALstring ConcatBinaryStringsQZT6(REALstring a, REALstring b, REALstring c, REALstring d, REALstring e,
                                   REALstring f);
REALstring ConcatBinaryStringsQZT5(REALstring a, REALstring b, REALstring c, REALstring d, REALstring e);
REALstring ConcatBinaryStringsQZT4(REALstring a, REALstring b, REALstring c, REALstring d);
REALstring ConcatBinaryStringsQZT3(REALstring a, REALstring b, REALstring c);
REALstring ConcatBinaryStringsQZT2(REALstring a, REALstring b);
// Searching
int64_t InStrBytesQZT(REALstring target, REALstring find);
int64_t InStrByteRange1QZT(REALstring target, int64_t start, int64_t end);
int64_t InStrByteRange2QZT(REALstring target, int64_t start, int64_t end, int64_t start2, int64_t end2);
int64_t InStrByteRange3QZT(REALstring target, int64_t start, int64_t end, int64_t start2, int64_t end2,
                           int64_t start3, int64_t end3);
int64_t InStrByteRange1BQZT(REALstring target, REALstring find, int64_t start, int64_t end);
int64_t InStrByteRange2BQZT(REALstring target, REALstring find, int64_t start, int64_t end, int64_t start2,
                            int64_t end2);
int64_t InStrByteRange3BQZT(REALstring target, REALstring find, int64_t start, int64_t end, int64_t start2,
                            int64_t end2, int64_t start3, int64_t end3);
