// The character-entity tables of the markup encoders and decoder, and the two
// lookups over them: code point to entity name, and entity name to code point.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace qzt {

struct EscapeCode {
  uint32_t code;     // never 0 in an entity row; 0 marks the terminator
  const char* name;  // as it stands between "&" and ";", null in the terminator
};

// Every HTML 4.01 character entity plus "apos", strictly ascending by code and
// closed by the terminator row {0, nullptr}, one row per line so each can be
// checked against the published entity sets (lat1, symbol, special). Rows 0
// to 4 are the five markup characters; row 5 ("nbsp") is the first above
// U+007F, which lets the HTML encoder skip the markup rows by starting there.
constexpr size_t kEntityRows = 253;
constexpr size_t kFirstNonAsciiEntityRow = 5;
inline constexpr EscapeCode escapecodes[kEntityRows + 1] = {
    {34, "quot"},         // U+0022 quotation mark (special)
    {38, "amp"},          // U+0026 ampersand (special)
    {39, "apos"},         // U+0027 apostrophe (XML only)
    {60, "lt"},           // U+003C less-than sign (special)
    {62, "gt"},           // U+003E greater-than sign (special)
    {160, "nbsp"},        // U+00A0 no-break space (lat1)
    {161, "iexcl"},       // U+00A1 inverted exclamation mark (lat1)
    {162, "cent"},        // U+00A2 cent sign (lat1)
    {163, "pound"},       // U+00A3 pound sign (lat1)
    {164, "curren"},      // U+00A4 currency sign (lat1)
    {165, "yen"},         // U+00A5 yen sign (lat1)
    {166, "brvbar"},      // U+00A6 broken bar (lat1)
    {167, "sect"},        // U+00A7 section sign (lat1)
    {168, "uml"},         // U+00A8 diaeresis (lat1)
    {169, "copy"},        // U+00A9 copyright sign (lat1)
    {170, "ordf"},        // U+00AA feminine ordinal indicator (lat1)
    {171, "laquo"},       // U+00AB left-pointing double angle quotation mark (lat1)
    {172, "not"},         // U+00AC not sign (lat1)
    {173, "shy"},         // U+00AD soft hyphen (lat1)
    {174, "reg"},         // U+00AE registered sign (lat1)
    {175, "macr"},        // U+00AF macron (lat1)
    {176, "deg"},         // U+00B0 degree sign (lat1)
    {177, "plusmn"},      // U+00B1 plus-minus sign (lat1)
    {178, "sup2"},        // U+00B2 superscript two (lat1)
    {179, "sup3"},        // U+00B3 superscript three (lat1)
    {180, "acute"},       // U+00B4 acute accent (lat1)
    {181, "micro"},       // U+00B5 micro sign (lat1)
    {182, "para"},        // U+00B6 pilcrow sign (lat1)
    {183, "middot"},      // U+00B7 middle dot (lat1)
    {184, "cedil"},       // U+00B8 cedilla (lat1)
    {185, "sup1"},        // U+00B9 superscript one (lat1)
    {186, "ordm"},        // U+00BA masculine ordinal indicator (lat1)
    {187, "raquo"},       // U+00BB right-pointing double angle quotation mark (lat1)
    {188, "frac14"},      // U+00BC vulgar fraction one quarter (lat1)
    {189, "frac12"},      // U+00BD vulgar fraction one half (lat1)
    {190, "frac34"},      // U+00BE vulgar fraction three quarters (lat1)
    {191, "iquest"},      // U+00BF inverted question mark (lat1)
    {192, "Agrave"},      // U+00C0 latin capital letter a with grave (lat1)
    {193, "Aacute"},      // U+00C1 latin capital letter a with acute (lat1)
    {194, "Acirc"},       // U+00C2 latin capital letter a with circumflex (lat1)
    {195, "Atilde"},      // U+00C3 latin capital letter a with tilde (lat1)
    {196, "Auml"},        // U+00C4 latin capital letter a with diaeresis (lat1)
    {197, "Aring"},       // U+00C5 latin capital letter a with ring above (lat1)
    {198, "AElig"},       // U+00C6 latin capital letter ae (lat1)
    {199, "Ccedil"},      // U+00C7 latin capital letter c with cedilla (lat1)
    {200, "Egrave"},      // U+00C8 latin capital letter e with grave (lat1)
    {201, "Eacute"},      // U+00C9 latin capital letter e with acute (lat1)
    {202, "Ecirc"},       // U+00CA latin capital letter e with circumflex (lat1)
    {203, "Euml"},        // U+00CB latin capital letter e with diaeresis (lat1)
    {204, "Igrave"},      // U+00CC latin capital letter i with grave (lat1)
    {205, "Iacute"},      // U+00CD latin capital letter i with acute (lat1)
    {206, "Icirc"},       // U+00CE latin capital letter i with circumflex (lat1)
    {207, "Iuml"},        // U+00CF latin capital letter i with diaeresis (lat1)
    {208, "ETH"},         // U+00D0 latin capital letter eth (lat1)
    {209, "Ntilde"},      // U+00D1 latin capital letter n with tilde (lat1)
    {210, "Ograve"},      // U+00D2 latin capital letter o with grave (lat1)
    {211, "Oacute"},      // U+00D3 latin capital letter o with acute (lat1)
    {212, "Ocirc"},       // U+00D4 latin capital letter o with circumflex (lat1)
    {213, "Otilde"},      // U+00D5 latin capital letter o with tilde (lat1)
    {214, "Ouml"},        // U+00D6 latin capital letter o with diaeresis (lat1)
    {215, "times"},       // U+00D7 multiplication sign (lat1)
    {216, "Oslash"},      // U+00D8 latin capital letter o with stroke (lat1)
    {217, "Ugrave"},      // U+00D9 latin capital letter u with grave (lat1)
    {218, "Uacute"},      // U+00DA latin capital letter u with acute (lat1)
    {219, "Ucirc"},       // U+00DB latin capital letter u with circumflex (lat1)
    {220, "Uuml"},        // U+00DC latin capital letter u with diaeresis (lat1)
    {221, "Yacute"},      // U+00DD latin capital letter y with acute (lat1)
    {222, "THORN"},       // U+00DE latin capital letter thorn (lat1)
    {223, "szlig"},       // U+00DF latin small letter sharp s (lat1)
    {224, "agrave"},      // U+00E0 latin small letter a with grave (lat1)
    {225, "aacute"},      // U+00E1 latin small letter a with acute (lat1)
    {226, "acirc"},       // U+00E2 latin small letter a with circumflex (lat1)
    {227, "atilde"},      // U+00E3 latin small letter a with tilde (lat1)
    {228, "auml"},        // U+00E4 latin small letter a with diaeresis (lat1)
    {229, "aring"},       // U+00E5 latin small letter a with ring above (lat1)
    {230, "aelig"},       // U+00E6 latin small letter ae (lat1)
    {231, "ccedil"},      // U+00E7 latin small letter c with cedilla (lat1)
    {232, "egrave"},      // U+00E8 latin small letter e with grave (lat1)
    {233, "eacute"},      // U+00E9 latin small letter e with acute (lat1)
    {234, "ecirc"},       // U+00EA latin small letter e with circumflex (lat1)
    {235, "euml"},        // U+00EB latin small letter e with diaeresis (lat1)
    {236, "igrave"},      // U+00EC latin small letter i with grave (lat1)
    {237, "iacute"},      // U+00ED latin small letter i with acute (lat1)
    {238, "icirc"},       // U+00EE latin small letter i with circumflex (lat1)
    {239, "iuml"},        // U+00EF latin small letter i with diaeresis (lat1)
    {240, "eth"},         // U+00F0 latin small letter eth (lat1)
    {241, "ntilde"},      // U+00F1 latin small letter n with tilde (lat1)
    {242, "ograve"},      // U+00F2 latin small letter o with grave (lat1)
    {243, "oacute"},      // U+00F3 latin small letter o with acute (lat1)
    {244, "ocirc"},       // U+00F4 latin small letter o with circumflex (lat1)
    {245, "otilde"},      // U+00F5 latin small letter o with tilde (lat1)
    {246, "ouml"},        // U+00F6 latin small letter o with diaeresis (lat1)
    {247, "divide"},      // U+00F7 division sign (lat1)
    {248, "oslash"},      // U+00F8 latin small letter o with stroke (lat1)
    {249, "ugrave"},      // U+00F9 latin small letter u with grave (lat1)
    {250, "uacute"},      // U+00FA latin small letter u with acute (lat1)
    {251, "ucirc"},       // U+00FB latin small letter u with circumflex (lat1)
    {252, "uuml"},        // U+00FC latin small letter u with diaeresis (lat1)
    {253, "yacute"},      // U+00FD latin small letter y with acute (lat1)
    {254, "thorn"},       // U+00FE latin small letter thorn (lat1)
    {255, "yuml"},        // U+00FF latin small letter y with diaeresis (lat1)
    {338, "OElig"},       // U+0152 latin capital ligature oe (special)
    {339, "oelig"},       // U+0153 latin small ligature oe (special)
    {352, "Scaron"},      // U+0160 latin capital letter s with caron (special)
    {353, "scaron"},      // U+0161 latin small letter s with caron (special)
    {376, "Yuml"},        // U+0178 latin capital letter y with diaeresis (special)
    {402, "fnof"},        // U+0192 latin small letter f with hook (symbol)
    {710, "circ"},        // U+02C6 modifier letter circumflex accent (special)
    {732, "tilde"},       // U+02DC small tilde (special)
    {913, "Alpha"},       // U+0391 greek capital letter alpha (symbol)
    {914, "Beta"},        // U+0392 greek capital letter beta (symbol)
    {915, "Gamma"},       // U+0393 greek capital letter gamma (symbol)
    {916, "Delta"},       // U+0394 greek capital letter delta (symbol)
    {917, "Epsilon"},     // U+0395 greek capital letter epsilon (symbol)
    {918, "Zeta"},        // U+0396 greek capital letter zeta (symbol)
    {919, "Eta"},         // U+0397 greek capital letter eta (symbol)
    {920, "Theta"},       // U+0398 greek capital letter theta (symbol)
    {921, "Iota"},        // U+0399 greek capital letter iota (symbol)
    {922, "Kappa"},       // U+039A greek capital letter kappa (symbol)
    {923, "Lambda"},      // U+039B greek capital letter lamda (symbol)
    {924, "Mu"},          // U+039C greek capital letter mu (symbol)
    {925, "Nu"},          // U+039D greek capital letter nu (symbol)
    {926, "Xi"},          // U+039E greek capital letter xi (symbol)
    {927, "Omicron"},     // U+039F greek capital letter omicron (symbol)
    {928, "Pi"},          // U+03A0 greek capital letter pi (symbol)
    {929, "Rho"},         // U+03A1 greek capital letter rho (symbol)
    {931, "Sigma"},       // U+03A3 greek capital letter sigma (symbol)
    {932, "Tau"},         // U+03A4 greek capital letter tau (symbol)
    {933, "Upsilon"},     // U+03A5 greek capital letter upsilon (symbol)
    {934, "Phi"},         // U+03A6 greek capital letter phi (symbol)
    {935, "Chi"},         // U+03A7 greek capital letter chi (symbol)
    {936, "Psi"},         // U+03A8 greek capital letter psi (symbol)
    {937, "Omega"},       // U+03A9 greek capital letter omega (symbol)
    {945, "alpha"},       // U+03B1 greek small letter alpha (symbol)
    {946, "beta"},        // U+03B2 greek small letter beta (symbol)
    {947, "gamma"},       // U+03B3 greek small letter gamma (symbol)
    {948, "delta"},       // U+03B4 greek small letter delta (symbol)
    {949, "epsilon"},     // U+03B5 greek small letter epsilon (symbol)
    {950, "zeta"},        // U+03B6 greek small letter zeta (symbol)
    {951, "eta"},         // U+03B7 greek small letter eta (symbol)
    {952, "theta"},       // U+03B8 greek small letter theta (symbol)
    {953, "iota"},        // U+03B9 greek small letter iota (symbol)
    {954, "kappa"},       // U+03BA greek small letter kappa (symbol)
    {955, "lambda"},      // U+03BB greek small letter lamda (symbol)
    {956, "mu"},          // U+03BC greek small letter mu (symbol)
    {957, "nu"},          // U+03BD greek small letter nu (symbol)
    {958, "xi"},          // U+03BE greek small letter xi (symbol)
    {959, "omicron"},     // U+03BF greek small letter omicron (symbol)
    {960, "pi"},          // U+03C0 greek small letter pi (symbol)
    {961, "rho"},         // U+03C1 greek small letter rho (symbol)
    {962, "sigmaf"},      // U+03C2 greek small letter final sigma (symbol)
    {963, "sigma"},       // U+03C3 greek small letter sigma (symbol)
    {964, "tau"},         // U+03C4 greek small letter tau (symbol)
    {965, "upsilon"},     // U+03C5 greek small letter upsilon (symbol)
    {966, "phi"},         // U+03C6 greek small letter phi (symbol)
    {967, "chi"},         // U+03C7 greek small letter chi (symbol)
    {968, "psi"},         // U+03C8 greek small letter psi (symbol)
    {969, "omega"},       // U+03C9 greek small letter omega (symbol)
    {977, "thetasym"},    // U+03D1 greek theta symbol (symbol)
    {978, "upsih"},       // U+03D2 greek upsilon with hook symbol (symbol)
    {982, "piv"},         // U+03D6 greek pi symbol (symbol)
    {8194, "ensp"},       // U+2002 en space (special)
    {8195, "emsp"},       // U+2003 em space (special)
    {8201, "thinsp"},     // U+2009 thin space (special)
    {8204, "zwnj"},       // U+200C zero width non-joiner (special)
    {8205, "zwj"},        // U+200D zero width joiner (special)
    {8206, "lrm"},        // U+200E left-to-right mark (special)
    {8207, "rlm"},        // U+200F right-to-left mark (special)
    {8211, "ndash"},      // U+2013 en dash (special)
    {8212, "mdash"},      // U+2014 em dash (special)
    {8216, "lsquo"},      // U+2018 left single quotation mark (special)
    {8217, "rsquo"},      // U+2019 right single quotation mark (special)
    {8218, "sbquo"},      // U+201A single low-9 quotation mark (special)
    {8220, "ldquo"},      // U+201C left double quotation mark (special)
    {8221, "rdquo"},      // U+201D right double quotation mark (special)
    {8222, "bdquo"},      // U+201E double low-9 quotation mark (special)
    {8224, "dagger"},     // U+2020 dagger (special)
    {8225, "Dagger"},     // U+2021 double dagger (special)
    {8226, "bull"},       // U+2022 bullet (symbol)
    {8230, "hellip"},     // U+2026 horizontal ellipsis (symbol)
    {8240, "permil"},     // U+2030 per mille sign (special)
    {8242, "prime"},      // U+2032 prime (symbol)
    {8243, "Prime"},      // U+2033 double prime (symbol)
    {8249, "lsaquo"},     // U+2039 single left-pointing angle quotation mark (special)
    {8250, "rsaquo"},     // U+203A single right-pointing angle quotation mark (special)
    {8254, "oline"},      // U+203E overline (symbol)
    {8260, "frasl"},      // U+2044 fraction slash (symbol)
    {8364, "euro"},       // U+20AC euro sign (special)
    {8465, "image"},      // U+2111 black-letter capital i (symbol)
    {8472, "weierp"},     // U+2118 script capital p (symbol)
    {8476, "real"},       // U+211C black-letter capital r (symbol)
    {8482, "trade"},      // U+2122 trade mark sign (symbol)
    {8501, "alefsym"},    // U+2135 alef symbol (symbol)
    {8592, "larr"},       // U+2190 leftwards arrow (symbol)
    {8593, "uarr"},       // U+2191 upwards arrow (symbol)
    {8594, "rarr"},       // U+2192 rightwards arrow (symbol)
    {8595, "darr"},       // U+2193 downwards arrow (symbol)
    {8596, "harr"},       // U+2194 left right arrow (symbol)
    {8629, "crarr"},      // U+21B5 downwards arrow with corner leftwards (symbol)
    {8656, "lArr"},       // U+21D0 leftwards double arrow (symbol)
    {8657, "uArr"},       // U+21D1 upwards double arrow (symbol)
    {8658, "rArr"},       // U+21D2 rightwards double arrow (symbol)
    {8659, "dArr"},       // U+21D3 downwards double arrow (symbol)
    {8660, "hArr"},       // U+21D4 left right double arrow (symbol)
    {8704, "forall"},     // U+2200 for all (symbol)
    {8706, "part"},       // U+2202 partial differential (symbol)
    {8707, "exist"},      // U+2203 there exists (symbol)
    {8709, "empty"},      // U+2205 empty set (symbol)
    {8711, "nabla"},      // U+2207 nabla (symbol)
    {8712, "isin"},       // U+2208 element of (symbol)
    {8713, "notin"},      // U+2209 not an element of (symbol)
    {8715, "ni"},         // U+220B contains as member (symbol)
    {8719, "prod"},       // U+220F n-ary product (symbol)
    {8721, "sum"},        // U+2211 n-ary summation (symbol)
    {8722, "minus"},      // U+2212 minus sign (symbol)
    {8727, "lowast"},     // U+2217 asterisk operator (symbol)
    {8730, "radic"},      // U+221A square root (symbol)
    {8733, "prop"},       // U+221D proportional to (symbol)
    {8734, "infin"},      // U+221E infinity (symbol)
    {8736, "ang"},        // U+2220 angle (symbol)
    {8743, "and"},        // U+2227 logical and (symbol)
    {8744, "or"},         // U+2228 logical or (symbol)
    {8745, "cap"},        // U+2229 intersection (symbol)
    {8746, "cup"},        // U+222A union (symbol)
    {8747, "int"},        // U+222B integral (symbol)
    {8756, "there4"},     // U+2234 therefore (symbol)
    {8764, "sim"},        // U+223C tilde operator (symbol)
    {8773, "cong"},       // U+2245 approximately equal to (symbol)
    {8776, "asymp"},      // U+2248 almost equal to (symbol)
    {8800, "ne"},         // U+2260 not equal to (symbol)
    {8801, "equiv"},      // U+2261 identical to (symbol)
    {8804, "le"},         // U+2264 less-than or equal to (symbol)
    {8805, "ge"},         // U+2265 greater-than or equal to (symbol)
    {8834, "sub"},        // U+2282 subset of (symbol)
    {8835, "sup"},        // U+2283 superset of (symbol)
    {8836, "nsub"},       // U+2284 not a subset of (symbol)
    {8838, "sube"},       // U+2286 subset of or equal to (symbol)
    {8839, "supe"},       // U+2287 superset of or equal to (symbol)
    {8853, "oplus"},      // U+2295 circled plus (symbol)
    {8855, "otimes"},     // U+2297 circled times (symbol)
    {8869, "perp"},       // U+22A5 up tack (symbol)
    {8901, "sdot"},       // U+22C5 dot operator (symbol)
    {8968, "lceil"},      // U+2308 left ceiling (symbol)
    {8969, "rceil"},      // U+2309 right ceiling (symbol)
    {8970, "lfloor"},     // U+230A left floor (symbol)
    {8971, "rfloor"},     // U+230B right floor (symbol)
    {9001, "lang"},       // U+2329 left-pointing angle bracket (symbol)
    {9002, "rang"},       // U+232A right-pointing angle bracket (symbol)
    {9674, "loz"},        // U+25CA lozenge (symbol)
    {9824, "spades"},     // U+2660 black spade suit (symbol)
    {9827, "clubs"},      // U+2663 black club suit (symbol)
    {9829, "hearts"},     // U+2665 black heart suit (symbol)
    {9830, "diams"},      // U+2666 black diamond suit (symbol)
    {0, nullptr},
};

// The five entities XML predefines, addressed by position; then the terminator.
enum XmlEntityRow : size_t { kXmlQuot, kXmlAmp, kXmlApos, kXmlLt, kXmlGt };
inline constexpr EscapeCode escapecodesXML[6] = {
    {34, "quot"}, {38, "amp"}, {39, "apos"}, {60, "lt"}, {62, "gt"}, {0, nullptr},
};

// The name of the first row at or after firstRow whose code is code, or null.
// Code 0 is never found; a firstRow past the last row finds nothing.
// Example: 39 from row 0 gives "apos", from row 5 nothing; 8364 gives "euro".
const char* LookupEntityName(uint32_t code, size_t firstRow);

// The code of the entity whose name equals the length code points exactly
// (case-sensitive, whole name), or 0 when none does.
// Example: "amp" gives 38; "AMP", "am" and "ampx" give 0.
uint32_t LookupEntityCode(const char32_t* name, size_t length);

// The same lookup for a name of length bytes packed into key, first byte
// lowest and nothing above the last: a byte that is 0 or above 0x7F matches
// no name.
uint32_t LookupEntityKey(uint64_t key, size_t length);

// The row of every code point up to the largest entity code, or kNoEntityRow.
constexpr uint32_t kLargestEntityCode = 9830;
constexpr uint8_t kNoEntityRow = 0xFF;
extern const std::array<uint8_t, kLargestEntityCode + 1> kEntityRowByCode;

// The row of code in escapecodes, or kEntityRows when no row has it.
inline size_t EntityRowOf(uint32_t code) {
  const uint8_t row = code <= kLargestEntityCode ? kEntityRowByCode[code] : kNoEntityRow;
  return row == kNoEntityRow ? kEntityRows : row;
}

// The same two lookups as plain walks over the table from the given row; the
// indexed lookups above must answer exactly like these.
constexpr const char* LookupEntityNameByWalk(uint32_t code, size_t firstRow) {
  for (const EscapeCode* row = escapecodes + (firstRow < kEntityRows ? firstRow : kEntityRows); row->code != 0; ++row)
    if (row->code == code) return row->name;
  return nullptr;
}
constexpr uint32_t LookupEntityCodeByWalk(const char32_t* name, size_t length) {
  for (const EscapeCode* row = escapecodes; row->code != 0; ++row) {
    size_t k = 0;
    while (k < length && row->name[k] != 0 && uint8_t(row->name[k]) == name[k]) ++k;
    if (k == length && row->name[k] == 0) return row->code;
  }
  return 0;
}

}  // namespace qzt
