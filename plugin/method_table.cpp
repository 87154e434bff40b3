// The method table: every row's declaration exactly as the host language sees it.
#include "plugin/method_table.h"

#include "plugin/errors.h"
#include "plugin/methods.h"

namespace {
// Stands in for a method that is not built yet: raises and returns the empty result.
template <typename R>
R NotAvailableYet() {
  RaiseException("RuntimeException", "not available yet");
  return R{};
}

constexpr uint32_t kFlags = 4;
template <typename Fn>
GlobalMethodEntry Row(Fn fn, const char* declaration) {
  return {reinterpret_cast<void*>(fn), nullptr, declaration, kFlags, 0, {0, 0}};
}
}  // namespace

GlobalMethodEntry globalMethods[kMethodCount] = {
    Row(NotAvailableYet<REALarray>,
        "GetStringsFromDataQZT(data as ptr, size as Integer, MinLength as Integer = 0) as string()"),  // 0
    Row(NotAvailableYet<REALarray>,
        "GetStringsFromDataQZT(data as MemoryBlock, MinLength as Integer = 0) as string()"),  // 1
    Row(NotAvailableYet<REALarray>,
        "GetStringsFromDataQZT(data as String, MinLength as Integer = 0) as string()"),  // 2
    Row(NotAvailableYet<REALstring>,
        "CheckUTF8QZT(data as ptr, size as Integer, Placeholder as string) as string"),  // 3
    Row(NotAvailableYet<REALstring>,
        "CheckUTF8QZT(mem as MemoryBlock, Placeholder as string) as string"),  // 4
    Row(NotAvailableYet<REALstring>,
        "CheckUTF8QZT(data as string, Placeholder as string) as string"),  // 5
    Row(EncodeEmailSubjectQZT,
        "EncodeEmailSubjectQZT(s as string) as string"),  // 6
    Row(yDecodeQZTm,
        "_yDecodeMemoryQZT(data as memoryblock) as memoryblock"),  // 7
    Row(yDecodeQZTs,
        "_yDecodeStringQZT(data as string) as string"),  // 8
    Row(NotAvailableYet<double>,
        "JaroWinklerDistanceQZT(a as string, b as string) as double"),  // 9
    Row(NotAvailableYet<double>,
        "LevenshteinDistanceQZT(a as string, b as string) as double"),  // 10
    Row(NotAvailableYet<REALstring>,
        "ScientificStrQZT(d as double, digits as integer) as string"),  // 11
    Row(NotAvailableYet<REALstring>,
        "StrQZT(d as double) as string"),  // 12
    Row(NotAvailableYet<REALstring>,
        "RandomBytesStringQZT(Length as integer, ASCII as boolean=false) as string"),  // 13
    Row(NotAvailableYet<REALstring>,
        "CreateStringQZT(Length as integer, Content as String) as string"),  // 14
    Row(NotAvailableYet<int64_t>,
        "StrCompBytesQZT(a as string, b as string) as integer"),  // 15
    Row(NotAvailableYet<int64_t>,
        "StrCompCharactersQZT(a as string, b as string) as integer"),  // 16
    Row(NotAvailableYet<int64_t>,
        "CountOccurancesQZT(s as string, find as string) as integer"),  // 17
    Row(NotAvailableYet<int64_t>,
        "DetectUnicodeMarkersQZT(s as string) as integer"),  // 18
    Row(NotAvailableYet<REALstring>,
        "GetUnicodeMarkersQZT(kind as integer) as string"),  // 19
    Row(NotAvailableYet<bool>,
        "StringIsHTMLreadyQZT(s as string) as boolean"),  // 20
    Row(NotAvailableYet<bool>,
        "StringIsXMLreadyQZT(s as string) as boolean"),  // 21
    Row(NotAvailableYet<REALstring>,
        "StringANDQZT(a as string,b as string) as string"),  // 22
    Row(NotAvailableYet<REALstring>,
        "StringORQZT(a as string,b as string) as string"),  // 23
    Row(NotAvailableYet<REALstring>,
        "StringXORQZT(data as string, XorMask as string, MaskOffset as integer = 0) as string"),  // 24
    Row(NotAvailableYet<REALstring>,
        "StringXOR2QZT(data as string, XorMask as string, MaskOffset as integer = 0) as string"),  // 25
    Row(NotAvailableYet<REALstring>,
        "UnicodeStringQZT(s as string) as string"),  // 26
    Row(NotAvailableYet<REALstring>,
        "NativeStringQZT(s as string) as string"),  // 27
    Row(NotAvailableYet<REALstring>,
        "DecodingFromMySQLQZT(s as string) as string"),  // 28
    Row(NotAvailableYet<REALstring>,
        "EncodingToHTMLQZT(s as string, options as integer = 0) as string"),  // 29
    Row(NotAvailableYet<REALstring>,
        "DecodingFromHTMLQZT(s as string) as string"),  // 30
    Row(NotAvailableYet<REALstring>,
        "EncodingToXMLQZT(s as string, options as integer = 0) as string"),  // 31
    Row(NotAvailableYet<REALstring>,
        "DecodingFromXMLQZT(s as string) as string"),  // 32
    Row(EncodingToURL1,
        "EncodingToURLQZT(s as string) as string"),  // 33
    Row(EncodingToURL2,
        "EncodingToURLQZT(s as string, options as integer) as string"),  // 34
    Row(DecodingToURL1,
        "DecodingFromURLQZT(s as string) as string"),  // 35
    Row(DecodingToURL2,
        "DecodingFromURLQZT(s as string, options as integer) as string"),  // 36
    Row(EncodingToQuotedPrintable2,
        "EncodingToQuotedPrintableQZT(s as string, LineLen as integer = 72) as string"),  // 37
    Row(DecodingToQuotedPrintable,
        "DecodingFromQuotedPrintableQZT(s as string) as string"),  // 38
    Row(NotAvailableYet<REALstring>,
        "HexstringQZT(input as string, hexlen as integer, linelen as integer, linestart as string, lineend as string, spacer as string,filler as string) as string"),  // 39
    Row(EncodingToISO8859,
        "EncodingToISO8859QZT(s as string) as string"),  // 40
    Row(DecodingToISO8859,
        "DecodingFromISO8859QZT(s as string) as string"),  // 41
    Row(EncodingToCP1252,
        "EncodingToCP1252QZT(s as string) as string"),  // 42
    Row(DecodingToCP1252,
        "DecodingFromCP1252QZT(s as string) as string"),  // 43
    Row(EncodingToHex,
        "EncodingToHexQZT(s as string) as string"),  // 44
    Row(DecodingToHex,
        "DecodingFromHexQZT(s as string) as string"),  // 45
    Row(NotAvailableYet<REALstring>,
        "ReplaceNonPrintableCharactersQZT(s as string, replacevalue as integer=46) as string"),  // 46
    Row(NotAvailableYet<bool>,
        "IsASCIIStringQZT(s as string) as boolean"),  // 47
    Row(NotAvailableYet<bool>,
        "IsASCIIStringQZT(s as string, mode as integer) as boolean"),  // 48
    Row(NotAvailableYet<REALstring>,
        "RemoveHTMLTagsQZT(AsciiTextWithTags as string) as string"),  // 49
    Row(NotAvailableYet<REALstring>,
        "RemoveHTMLTagsWithQZT(AsciiTextWithTags as string, Replacement as string) as string"),  // 50
    Row(NotAvailableYet<REALstring>,
        "ConcatBinaryStringsQZT(a as string, b as string, c as string, d as string, e as string, f as string) as string"),  // 51
    Row(NotAvailableYet<REALstring>,
        "ConcatBinaryStringsQZT(a as string, b as string, c as string, d as string, e as string) as string"),  // 52
    Row(NotAvailableYet<REALstring>,
        "ConcatBinaryStringsQZT(a as string, b as string, c as string, d as string) as string"),  // 53
    Row(NotAvailableYet<REALstring>,
        "ConcatBinaryStringsQZT(a as string, b as string, c as string) as string"),  // 54
    Row(NotAvailableYet<REALstring>,
        "ConcatBinaryStringsQZT(a as string, b as string) as string"),  // 55
    Row(NotAvailableYet<REALstring>,
        "SQLReplaceBooleanQZT(SQL as string) as string"),  // 56
    Row(NotAvailableYet<int64_t>,
        "InStrBytesQZT(target as string, find as string) as integer"),  // 57
    Row(NotAvailableYet<int64_t>,
        "InStrByteRangeQZT(target as string, StartValue as integer, EndValue as integer) as integer"),  // 58
    Row(NotAvailableYet<int64_t>,
        "InStrByteRangeQZT(target as string, StartValue as integer, EndValue as integer, StartValue2 as integer, EndValue2 as integer) as integer"),  // 59
    Row(NotAvailableYet<int64_t>,
        "InStrByteRangeQZT(target as string, StartValue as integer, EndValue as integer, StartValue2 as integer, EndValue2 as integer, StartValue3 as integer, EndValue3 as integer) as integer"),  // 60
    Row(NotAvailableYet<int64_t>,
        "InStrByteRangeQZT(target as string, find as string, StartValue as integer, EndValue as integer) as integer"),  // 61
    Row(NotAvailableYet<int64_t>,
        "InStrByteRangeQZT(target as string, find as string, StartValue as integer, EndValue as integer, StartValue2 as integer, EndValue2 as integer) as integer"),  // 62
    Row(NotAvailableYet<int64_t>,
        "InStrByteRangeQZT(target as string, find as string, StartValue as integer, EndValue as integer, StartValue2 as integer, EndValue2 as integer, StartValue3 as integer, EndValue3 as integer) as integer"),  // 63
};
