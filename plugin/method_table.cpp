// The method table: every row's declaration exactly as the host language sees it.
#include "plugin/method_table.h"

#include "plugin/errors.h"
#include "plugin/methods.h"

namespace {
constexpr uint32_t kFlags = 4;

// What the host calls for a row: the adapter, with every C++ exception that
// escapes it raised in the host by the catch policy (a failed view, a result
// too large, memory that ran out), so none crosses into host code. The value
// returned beside a raised exception is discarded by the host.
template <auto Method>
struct Guarded;
template <typename R, typename... Args, R (*Method)(Args...)>
struct Guarded<Method> {
  static R Call(Args... args) noexcept {
    return WithCatchPolicy<R>(R(), [&]() -> R { return Method(args...); });
  }
};

template <auto Method>
GlobalMethodEntry Row(const char* declaration) {
  return {reinterpret_cast<void*>(&Guarded<Method>::Call), nullptr, declaration, kFlags, 0, {0, 0}};
}
}  // namespace

GlobalMethodEntry globalMethods[kMethodCount] = {
    Row<GetStringsQZTp>(
        "GetStringsFromDataQZT(data as ptr, size as Integer, MinLength as Integer = 0) as string()"),  // 0
    Row<GetStringsQZTm>(
        "GetStringsFromDataQZT(data as MemoryBlock, MinLength as Integer = 0) as string()"),  // 1
    Row<GetStringsQZTs>(
        "GetStringsFromDataQZT(data as String, MinLength as Integer = 0) as string()"),  // 2
    Row<CheckUTF8p>(
        "CheckUTF8QZT(data as ptr, size as Integer, Placeholder as string) as string"),  // 3
    Row<CheckUTF8m>(
        "CheckUTF8QZT(mem as MemoryBlock, Placeholder as string) as string"),  // 4
    Row<CheckUTF8s>(
        "CheckUTF8QZT(data as string, Placeholder as string) as string"),  // 5
    Row<EncodeEmailSubjectQZT>(
        "EncodeEmailSubjectQZT(s as string) as string"),  // 6
    Row<yDecodeQZTm>(
        "_yDecodeMemoryQZT(data as memoryblock) as memoryblock"),  // 7
    Row<yDecodeQZTs>(
        "_yDecodeStringQZT(data as string) as string"),  // 8
    Row<jaroWinklerDistanceQZT>(
        "JaroWinklerDistanceQZT(a as string, b as string) as double"),  // 9
    Row<levenshteinDistanceQZT>(
        "LevenshteinDistanceQZT(a as string, b as string) as double"),  // 10
    Row<ScientificStrQZT>(
        "ScientificStrQZT(d as double, digits as integer) as string"),  // 11
    Row<StrQZT>(
        "StrQZT(d as double) as string"),  // 12
    Row<RandomBytesStringQZT>(
        "RandomBytesStringQZT(Length as integer, ASCII as boolean=false) as string"),  // 13
    Row<CreateStringQZT>(
        "CreateStringQZT(Length as integer, Content as String) as string"),  // 14
    Row<StrCompBytesQZT>(
        "StrCompBytesQZT(a as string, b as string) as integer"),  // 15
    Row<StrCompCharsQZT>(
        "StrCompCharactersQZT(a as string, b as string) as integer"),  // 16
    Row<CountOccurancesQZT>(
        "CountOccurancesQZT(s as string, find as string) as integer"),  // 17
    Row<DetectUnicodeMarkers>(
        "DetectUnicodeMarkersQZT(s as string) as integer"),  // 18
    Row<GetUnicodeMarkers>(
        "GetUnicodeMarkersQZT(kind as integer) as string"),  // 19
    Row<StringIsHTMLready>(
        "StringIsHTMLreadyQZT(s as string) as boolean"),  // 20
    Row<StringIsXMLready>(
        "StringIsXMLreadyQZT(s as string) as boolean"),  // 21
    Row<StringAND>(
        "StringANDQZT(a as string,b as string) as string"),  // 22
    Row<StringOR>(
        "StringORQZT(a as string,b as string) as string"),  // 23
    Row<StringXOR>(
        "StringXORQZT(data as string, XorMask as string, MaskOffset as integer = 0) as string"),  // 24
    Row<StringXOR2>(
        "StringXOR2QZT(data as string, XorMask as string, MaskOffset as integer = 0) as string"),  // 25
    Row<RBUnicodeString>(
        "UnicodeStringQZT(s as string) as string"),  // 26
    Row<RBNativeString>(
        "NativeStringQZT(s as string) as string"),  // 27
    Row<DecodingFromMySQL>(
        "DecodingFromMySQLQZT(s as string) as string"),  // 28
    Row<EncodingToHTML>(
        "EncodingToHTMLQZT(s as string, options as integer = 0) as string"),  // 29
    Row<DecodingToHTML>(
        "DecodingFromHTMLQZT(s as string) as string"),  // 30
    Row<EncodingToXML>(
        "EncodingToXMLQZT(s as string, options as integer = 0) as string"),  // 31
    Row<DecodingToHTML>(
        "DecodingFromXMLQZT(s as string) as string"),  // 32
    Row<EncodingToURL1>(
        "EncodingToURLQZT(s as string) as string"),  // 33
    Row<EncodingToURL2>(
        "EncodingToURLQZT(s as string, options as integer) as string"),  // 34
    Row<DecodingToURL1>(
        "DecodingFromURLQZT(s as string) as string"),  // 35
    Row<DecodingToURL2>(
        "DecodingFromURLQZT(s as string, options as integer) as string"),  // 36
    Row<EncodingToQuotedPrintable2>(
        "EncodingToQuotedPrintableQZT(s as string, LineLen as integer = 72) as string"),  // 37
    Row<DecodingToQuotedPrintable>(
        "DecodingFromQuotedPrintableQZT(s as string) as string"),  // 38
    Row<Hexstring>(
        "HexstringQZT(input as string, hexlen as integer, linelen as integer, linestart as string, lineend as string, spacer as string,filler as string) as string"),  // 39
    Row<EncodingToISO8859>(
        "EncodingToISO8859QZT(s as string) as string"),  // 40
    Row<DecodingToISO8859>(
        "DecodingFromISO8859QZT(s as string) as string"),  // 41
    Row<EncodingToCP1252>(
        "EncodingToCP1252QZT(s as string) as string"),  // 42
    Row<DecodingToCP1252>(
        "DecodingFromCP1252QZT(s as string) as string"),  // 43
    Row<EncodingToHex>(
        "EncodingToHexQZT(s as string) as string"),  // 44
    Row<DecodingToHex>(
        "DecodingFromHexQZT(s as string) as string"),  // 45
    Row<ReplaceNonPrintableCharactersQZT>(
        "ReplaceNonPrintableCharactersQZT(s as string, replacevalue as integer=46) as string"),  // 46
    Row<IsASCIIString1>(
        "IsASCIIStringQZT(s as string) as boolean"),  // 47
    Row<IsASCIIString2>(
        "IsASCIIStringQZT(s as string, mode as integer) as boolean"),  // 48
    Row<RemoveHTMLTags>(
        "RemoveHTMLTagsQZT(AsciiTextWithTags as string) as string"),  // 49
    Row<RemoveHTMLTagsWith>(
        "RemoveHTMLTagsWithQZT(AsciiTextWithTags as string, Replacement as string) as string"),  // 50
    Row<ConcatBinaryStringsQZT6>(
        "ConcatBinaryStringsQZT(a as string, b as string, c as string, d as string, e as string, f as string) as string"),  // 51
    Row<ConcatBinaryStringsQZT5>(
        "ConcatBinaryStringsQZT(a as string, b as string, c as string, d as string, e as string) as string"),  // 52
    Row<ConcatBinaryStringsQZT4>(
        "ConcatBinaryStringsQZT(a as string, b as string, c as string, d as string) as string"),  // 53
    Row<ConcatBinaryStringsQZT3>(
        "ConcatBinaryStringsQZT(a as string, b as string, c as string) as string"),  // 54
    Row<ConcatBinaryStringsQZT2>(
        "ConcatBinaryStringsQZT(a as string, b as string) as string"),  // 55
    Row<SQLReplaceBooleanQZT>(
        "SQLReplaceBooleanQZT(SQL as string) as string"),  // 56
    Row<InStrBytesQZT>(
        "InStrBytesQZT(target as string, find as string) as integer"),  // 57
    Row<InStrByteRange1QZT>(
        "InStrByteRangeQZT(target as string, StartValue as integer, EndValue as integer) as integer"),  // 58
    Row<InStrByteRange2QZT>(
        "InStrByteRangeQZT(target as string, StartValue as integer, EndValue as integer, StartValue2 as integer, EndValue2 as integer) as integer"),  // 59
    Row<InStrByteRange3QZT>(
        "InStrByteRangeQZT(target as string, StartValue as integer, EndValue as integer, StartValue2 as integer, EndValue2 as integer, StartValue3 as integer, EndValue3 as integer) as integer"),  // 60
    Row<InStrByteRange1BQZT>(
        "InStrByteRangeQZT(target as string, find as string, StartValue as integer, EndValue as integer) as integer"),  // 61
    Row<InStrByteRange2BQZT>(
        "InStrByteRangeQZT(target as string, find as string, StartValue as integer, EndValue as integer, StartValue2 as integer, EndValue2 as integer) as integer"),  // 62
    Row<InStrByteRange3BQZT>(
        "InStrByteRangeQZT(target as string, find as string, StartValue as integer, EndValue as integer, StartValue2 as integer, EndValue2 as integer, StartValue3 as integer, EndValue3 as integer) as integer"),  // 63
};
