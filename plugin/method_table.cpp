// The method table: every row's declaration exactly as the host language sees it.
#include "plugin/method_table.h"

#include "plugin/errors.h"
#include "plugin/methods.h"

using namespace qzt;
using namespace qzt::internal;

namespace {
// Every static row carries flags 4; module registration hands the host
// copies with bit 16 added (flags 20, plugin/plugin_main.cpp). What the bits
// mean is the host's business: the values are fixed.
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
// A row of an overloaded method: its C++ signature picks the overload.
template <typename Signature, Signature* Method>
GlobalMethodEntry Row(const char* declaration) {
  return Row<Method>(declaration);
}
}  // namespace

GlobalMethodEntry globalMethods[kMethodCount] = {
    Row<REALarray(void*, int64_t, int64_t), GetStringsFromDataQZT>(
        "GetStringsFromDataQZT(data as ptr, size as Integer, MinLength as Integer = 0) as string()"),  // 0
    Row<REALarray(REALmemoryBlock, int64_t), GetStringsFromDataQZT>(
        "GetStringsFromDataQZT(data as MemoryBlock, MinLength as Integer = 0) as string()"),  // 1
    Row<REALarray(REALstring, int64_t), GetStringsFromDataQZT>(
        "GetStringsFromDataQZT(data as String, MinLength as Integer = 0) as string()"),  // 2
    Row<REALstring(void*, int64_t, REALstring), CheckUTF8QZT>(
        "CheckUTF8QZT(data as ptr, size as Integer, Placeholder as string) as string"),  // 3
    Row<REALstring(REALmemoryBlock, REALstring), CheckUTF8QZT>(
        "CheckUTF8QZT(mem as MemoryBlock, Placeholder as string) as string"),  // 4
    Row<REALstring(REALstring, REALstring), CheckUTF8QZT>(
        "CheckUTF8QZT(data as string, Placeholder as string) as string"),  // 5
    Row<EncodeEmailSubjectQZT>(
        "EncodeEmailSubjectQZT(s as string) as string"),  // 6
    Row<_yDecodeMemoryQZT>(
        "_yDecodeMemoryQZT(data as memoryblock) as memoryblock"),  // 7
    Row<_yDecodeStringQZT>(
        "_yDecodeStringQZT(data as string) as string"),  // 8
    Row<JaroWinklerDistanceQZT>(
        "JaroWinklerDistanceQZT(a as string, b as string) as double"),  // 9
    Row<LevenshteinDistanceQZT>(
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
    Row<StrCompCharactersQZT>(
        "StrCompCharactersQZT(a as string, b as string) as integer"),  // 16
    Row<CountOccurancesQZT>(
        "CountOccurancesQZT(s as string, find as string) as integer"),  // 17
    Row<DetectUnicodeMarkersQZT>(
        "DetectUnicodeMarkersQZT(s as string) as integer"),  // 18
    Row<GetUnicodeMarkersQZT>(
        "GetUnicodeMarkersQZT(kind as integer) as string"),  // 19
    Row<StringIsHTMLreadyQZT>(
        "StringIsHTMLreadyQZT(s as string) as boolean"),  // 20
    Row<StringIsXMLreadyQZT>(
        "StringIsXMLreadyQZT(s as string) as boolean"),  // 21
    Row<StringANDQZT>(
        "StringANDQZT(a as string,b as string) as string"),  // 22
    Row<StringORQZT>(
        "StringORQZT(a as string,b as string) as string"),  // 23
    Row<StringXORQZT>(
        "StringXORQZT(data as string, XorMask as string, MaskOffset as integer = 0) as string"),  // 24
    Row<StringXOR2QZT>(
        "StringXOR2QZT(data as string, XorMask as string, MaskOffset as integer = 0) as string"),  // 25
    Row<UnicodeStringQZT>(
        "UnicodeStringQZT(s as string) as string"),  // 26
    Row<NativeStringQZT>(
        "NativeStringQZT(s as string) as string"),  // 27
    Row<DecodingFromMySQLQZT>(
        "DecodingFromMySQLQZT(s as string) as string"),  // 28
    Row<EncodingToHTMLQZT>(
        "EncodingToHTMLQZT(s as string, options as integer = 0) as string"),  // 29
    Row<DecodingFromHTMLQZT>(
        "DecodingFromHTMLQZT(s as string) as string"),  // 30
    Row<EncodingToXMLQZT>(
        "EncodingToXMLQZT(s as string, options as integer = 0) as string"),  // 31
    Row<DecodingFromXMLQZT>(
        "DecodingFromXMLQZT(s as string) as string"),  // 32
    Row<REALstring(REALstring), EncodingToURLQZT>(
        "EncodingToURLQZT(s as string) as string"),  // 33
    Row<REALstring(REALstring, int64_t), EncodingToURLQZT>(
        "EncodingToURLQZT(s as string, options as integer) as string"),  // 34
    Row<REALstring(REALstring), DecodingFromURLQZT>(
        "DecodingFromURLQZT(s as string) as string"),  // 35
    Row<REALstring(REALstring, int64_t), DecodingFromURLQZT>(
        "DecodingFromURLQZT(s as string, options as integer) as string"),  // 36
    Row<EncodingToQuotedPrintableQZT>(
        "EncodingToQuotedPrintableQZT(s as string, LineLen as integer = 72) as string"),  // 37
    Row<DecodingFromQuotedPrintableQZT>(
        "DecodingFromQuotedPrintableQZT(s as string) as string"),  // 38
    Row<HexstringQZT>(
        "HexstringQZT(input as string, hexlen as integer, linelen as integer, linestart as string, lineend as string, spacer as string,filler as string) as string"),  // 39
    Row<EncodingToISO8859QZT>(
        "EncodingToISO8859QZT(s as string) as string"),  // 40
    Row<DecodingFromISO8859QZT>(
        "DecodingFromISO8859QZT(s as string) as string"),  // 41
    Row<EncodingToCP1252QZT>(
        "EncodingToCP1252QZT(s as string) as string"),  // 42
    Row<DecodingFromCP1252QZT>(
        "DecodingFromCP1252QZT(s as string) as string"),  // 43
    Row<EncodingToHexQZT>(
        "EncodingToHexQZT(s as string) as string"),  // 44
    Row<DecodingFromHexQZT>(
        "DecodingFromHexQZT(s as string) as string"),  // 45
    Row<ReplaceNonPrintableCharactersQZT>(
        "ReplaceNonPrintableCharactersQZT(s as string, replacevalue as integer=46) as string"),  // 46
    Row<bool(REALstring), IsASCIIStringQZT>(
        "IsASCIIStringQZT(s as string) as boolean"),  // 47
    Row<bool(REALstring, int64_t), IsASCIIStringQZT>(
        "IsASCIIStringQZT(s as string, mode as integer) as boolean"),  // 48
    Row<RemoveHTMLTagsQZT>(
        "RemoveHTMLTagsQZT(AsciiTextWithTags as string) as string"),  // 49
    Row<RemoveHTMLTagsWithQZT>(
        "RemoveHTMLTagsWithQZT(AsciiTextWithTags as string, Replacement as string) as string"),  // 50
    Row<REALstring(REALstring, REALstring, REALstring, REALstring, REALstring, REALstring), ConcatBinaryStringsQZT>(
        "ConcatBinaryStringsQZT(a as string, b as string, c as string, d as string, e as string, f as string) as string"),  // 51
    Row<REALstring(REALstring, REALstring, REALstring, REALstring, REALstring), ConcatBinaryStringsQZT>(
        "ConcatBinaryStringsQZT(a as string, b as string, c as string, d as string, e as string) as string"),  // 52
    Row<REALstring(REALstring, REALstring, REALstring, REALstring), ConcatBinaryStringsQZT>(
        "ConcatBinaryStringsQZT(a as string, b as string, c as string, d as string) as string"),  // 53
    Row<REALstring(REALstring, REALstring, REALstring), ConcatBinaryStringsQZT>(
        "ConcatBinaryStringsQZT(a as string, b as string, c as string) as string"),  // 54
    Row<REALstring(REALstring, REALstring), ConcatBinaryStringsQZT>(
        "ConcatBinaryStringsQZT(a as string, b as string) as string"),  // 55
    Row<SQLReplaceBooleanQZT>(
        "SQLReplaceBooleanQZT(SQL as string) as string"),  // 56
    Row<InStrBytesQZT>(
        "InStrBytesQZT(target as string, find as string) as integer"),  // 57
    Row<int64_t(REALstring, int64_t, int64_t), InStrByteRangeQZT>(
        "InStrByteRangeQZT(target as string, StartValue as integer, EndValue as integer) as integer"),  // 58
    Row<int64_t(REALstring, int64_t, int64_t, int64_t, int64_t), InStrByteRangeQZT>(
        "InStrByteRangeQZT(target as string, StartValue as integer, EndValue as integer, StartValue2 as integer, EndValue2 as integer) as integer"),  // 59
    Row<int64_t(REALstring, int64_t, int64_t, int64_t, int64_t, int64_t, int64_t), InStrByteRangeQZT>(
        "InStrByteRangeQZT(target as string, StartValue as integer, EndValue as integer, StartValue2 as integer, EndValue2 as integer, StartValue3 as integer, EndValue3 as integer) as integer"),  // 60
    Row<int64_t(REALstring, REALstring, int64_t, int64_t), InStrByteRangeQZT>(
        "InStrByteRangeQZT(target as string, find as string, StartValue as integer, EndValue as integer) as integer"),  // 61
    Row<int64_t(REALstring, REALstring, int64_t, int64_t, int64_t, int64_t), InStrByteRangeQZT>(
        "InStrByteRangeQZT(target as string, find as string, StartValue as integer, EndValue as integer, StartValue2 as integer, EndValue2 as integer) as integer"),  // 62
    Row<int64_t(REALstring, REALstring, int64_t, int64_t, int64_t, int64_t, int64_t, int64_t), InStrByteRangeQZT>(
        "InStrByteRangeQZT(target as string, find as string, StartValue as integer, EndValue as integer, StartValue2 as integer, EndValue2 as integer, StartValue3 as integer, EndValue3 as integer) as integer"),  // 63
};
