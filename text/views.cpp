// rbData and rbText. Host-delivered conversions are always copied into a
// buffer of our own with a zero unit after the last, because nothing promises
// that the host's buffer has a readable unit there; forms the view makes
// itself end with a zero unit too. Buffers are not zero-filled: every unit is
// written before anything reads it.
#include "text/views.h"

#include <cstdlib>
#include <cstring>

#include <new>

#include "chars/ascii.h"
#include "chars/utf8_decoding.h"
#include "chars/utf8_repair.h"
#include "plugin/errors.h"
#include "plugin/glue.h"
#include "plugin/heap_buffer.h"
#include "plugin/host_strings.h"
#include "plugin/memory_blocks.h"

namespace qzt::internal {

namespace {
alignas(8) const uint8_t EmptyBuffer[8] = {};
alignas(8) const uint16_t EmptyBufferUInt16[4] = {};
alignas(8) const uint32_t EmptyBufferUInt32[2] = {};
}  // namespace

rbData::rbData(REALstring s) {
  if (!s) return;
  // Without a lock the view holds no reference and gives none back.
  if (REALLockString(s)) string_ = s;
  HostBytes bytes;
  try {
    bytes = REALGetStringContents(s);
  } catch (...) {  // no destructor runs for a view not made
    if (string_) REALUnlockString(string_);
    throw;
  }
  if (bytes.data) {
    data_ = bytes.data;
    length_ = bytes.length;
  }
}

rbData::rbData(REALmemoryBlock block) {
  if (!block) return;
  if (REALLockObject(AsObject(block))) block_ = block;
  int64_t size = MemoryBlockSize(block);
  if (auto* p = static_cast<const uint8_t*>(MemoryBlockData(block)); p && size > 0) {
    data_ = p;
    length_ = size;
  }
}

rbData::~rbData() {
  if (string_) REALUnlockString(string_);
  if (block_) REALUnlockObject(AsObject(block_));
  string_ = nullptr;
  block_ = nullptr;
  data_ = nullptr;
  length_ = 0;
}

rbText::rbText(REALstring s) {
  ascii_.data = utf8_.data = EmptyBuffer;
  utf16_.data = EmptyBufferUInt16;
  utf32_.data = EmptyBufferUInt32;
  if (!s) return;
  sourceLocked_ = REALLockString(s);
  source_ = s;
  ascii_.length = utf8_.length = utf16_.length = utf32_.length = -1;

  const uint32_t encoding = REALGetStringEncoding(s);
  const bool asciiCompatible = encoding == enc::kMacRoman || encoding == enc::kLatin1 ||
                               encoding == enc::kCP1252 || encoding == enc::kASCII || encoding == enc::kUTF8;
  if (!asciiCompatible && encoding != enc::kUnknown) return;  // the host converts on demand

  if (!REALHasStringBytes()) {  // its bytes cannot be read: no form can be made of them
    for (View* view : {&ascii_, &utf8_, &utf16_, &utf32_}) Refuse(*view);
    return;
  }
  // Read under the view's own reference (none without a lock, as rbData).
  // No destructor runs for a view whose constructor throws, so the reference
  // is given back here.
  HostBytes read;
  try {
    read = REALGetStringContents(s);
  } catch (...) {
    if (sourceLocked_) REALUnlockString(s);
    throw;
  }
  const uint8_t* bytes = read.data;
  const int64_t n = read.data ? read.length : 0;
  if (n == 0 || AllBelow0x80(bytes, n)) {
    asciiOnly_ = true;
    ascii_.data = utf8_.data = n ? static_cast<const void*>(bytes) : EmptyBuffer;
    ascii_.length = utf8_.length = n;
    return;
  }
  if (encoding == enc::kUTF8 || encoding == enc::kLatin1 || encoding == enc::kASCII) {
    ReadBytes(encoding, bytes, n);
    return;
  }
  if (encoding != enc::kUnknown) return;

  // Raw bytes with high bits: read them as Mac Roman through a re-tagged copy.
  // The new string's own reference is the one this view holds.
  REALstring copy = nullptr;
  Failure failure = Failure::kNone;
  try {
    copy = REALBuildUnicodeString(bytes, n, enc::kMacRoman);
  } catch (const std::bad_alloc&) {
    failure = Failure::kOutOfMemory;
  } catch (...) {
    failure = Failure::kRefused;
  }
  if (sourceLocked_) REALUnlockString(s);
  source_ = copy;
  sourceLocked_ = copy != nullptr;
  if (!copy) {
    failed_ = true;
    for (View* view : {&ascii_, &utf8_, &utf16_, &utf32_}) {
      view->length = 0;
      view->failure = failure;
    }
  }
}

// A source with a byte above 0x7F in an encoding the view reads itself. The
// host converts ISO 8859-1 to every form but ASCII, well-formed UTF-8 to
// every form but ASCII, and refuses ASCII-tagged bytes above 0x7F and
// ill-formed UTF-8 as any form; so does the view.
void rbText::ReadBytes(uint32_t encoding, const uint8_t* bytes, int64_t n) {
  const bool readable = encoding == enc::kLatin1 ||
                        (encoding == enc::kUTF8 && Utf8ValidPrefix(bytes, static_cast<size_t>(n)) == static_cast<size_t>(n));
  if (!readable) {
    for (View* view : {&ascii_, &utf8_, &utf16_, &utf32_}) Refuse(*view);
    return;
  }
  reader_ = encoding == enc::kUTF8 ? Reader::kUtf8 : Reader::kLatin1;
  bytes_ = bytes;
  byteLength_ = n;
  if (reader_ == Reader::kUtf8) {
    utf8_.data = bytes;
    utf8_.length = n;
  }
}

// For a view with nothing in it yet.
void rbText::Refuse(View& view) {
  view.length = 0;
  view.failure = Failure::kRefused;
  failed_ = true;
}

template <typename Unit>
Unit* rbText::Allocate(View& view, size_t units) {
  const Taken taken = units < SIZE_MAX / sizeof(Unit) ? TakeBuffer((units + 1) * sizeof(Unit)) : Taken{nullptr, -1};
  Unit* out = static_cast<Unit*>(taken.block);
  if (!out) {
    view.failure = Failure::kOutOfMemory;
    return nullptr;
  }
  out[units] = 0;
  view.owned = out;
  view.slot = taken.slot;
  view.data = out;
  view.length = static_cast<int64_t>(units);
  return out;
}

template <typename Unit>
void rbText::Widen(View& view, const uint8_t* bytes, int64_t n) {
  if (n < 1) return;
  if (Unit* out = Allocate<Unit>(view, static_cast<size_t>(n))) WidenBytes(bytes, static_cast<size_t>(n), out);
}

template <typename Unit>
void rbText::DecodeUtf8(View& view) {
  const size_t n = static_cast<size_t>(byteLength_);
  if constexpr (sizeof(Unit) == 4) {
    if (Unit* out = Allocate<Unit>(view, Utf8CodePointCount(bytes_, n))) Utf8ToUtf32(bytes_, n, out);
  } else {
    if (Unit* out = Allocate<Unit>(view, Utf8Utf16Length(bytes_, n))) Utf8ToUtf16(bytes_, n, out);
  }
}

void rbText::EncodeLatin1(View& view) {
  const size_t n = static_cast<size_t>(byteLength_);
  if (char* out = Allocate<char>(view, Latin1Utf8Length(bytes_, n))) Latin1ToUtf8(bytes_, n, out);
}

void rbText::ThrowIfFailed(const View& view, const char* form) {
  if (view.failure == Failure::kOutOfMemory) throw std::bad_alloc();
  if (view.failure == Failure::kRefused) throw TextNotConverted(form);
}

rbText::~rbText() {
  if (source_ && sourceLocked_) REALUnlockString(source_);
  for (View* view : {&ascii_, &utf8_, &utf16_, &utf32_}) {
    if (view->held) REALDisposeStringData(&view->record);
    GiveBack({view->owned, view->slot});
    *view = View{};
  }
  ascii_.data = utf8_.data = EmptyBuffer;
  utf16_.data = EmptyBufferUInt16;
  utf32_.data = EmptyBufferUInt32;
  source_ = nullptr;
}

void rbText::Reset(View& view, const void* emptyBuffer) {
  GiveBack({view.owned, view.slot});
  view.owned = nullptr;
  view.slot = -1;
  view.length = 0;
  view.data = emptyBuffer;
  view.failure = Failure::kNone;
}

void rbText::FromHost(View& view, uint32_t encoding, int unitSize) {
  if (view.held) {  // a record from an earlier request on this view
    REALDisposeStringData(&view.record);
    view.held = false;
  }
  if (REALGetStringData(source_, encoding, &view.record)) {
    view.held = true;
    if (view.record.data && view.record.length > 0) {
      view.data = view.record.data;
      view.length = view.record.length / unitSize;
    }
  } else {
    failed_ = true;
    view.failure = Failure::kRefused;
  }
}

bool rbText::Terminate(View& view, int unitSize, const void* emptyBuffer) {
  if (view.length <= 0 || view.owned) return true;
  const size_t bytes = static_cast<size_t>(view.length) * unitSize;
  auto* copy = static_cast<uint8_t*>(std::malloc(bytes + 4));
  if (!copy) {
    Reset(view, emptyBuffer);
    view.failure = Failure::kOutOfMemory;
    return false;
  }
  std::memcpy(copy, view.data, bytes);
  std::memset(copy + bytes, 0, 4);
  view.owned = copy;
  view.slot = -1;
  view.data = copy;
  return true;
}

void rbText::GetBytes(View& view, uint32_t encoding) {
  if (view.length >= 0) return;
  Reset(view, EmptyBuffer);
  if (!source_) return;
  if (reader_ == Reader::kHost) {
    FromHost(view, encoding, 1);
    Terminate(view, 1, EmptyBuffer);
  } else if (reader_ == Reader::kLatin1 && encoding == enc::kUTF8) {
    EncodeLatin1(view);
  } else {
    Refuse(view);  // ASCII: the source holds a character above U+007F
  }
}

const char* rbText::GetASCII() {
  GetBytes(ascii_, enc::kASCII);
  ThrowIfFailed(ascii_, "ASCII");
  return static_cast<const char*>(ascii_.data);
}
int64_t rbText::LengthASCII() {
  GetBytes(ascii_, enc::kASCII);
  ThrowIfFailed(ascii_, "ASCII");
  return ascii_.length;
}
const char* rbText::GetUTF8() {
  GetBytes(utf8_, enc::kUTF8);
  ThrowIfFailed(utf8_, "UTF-8");
  return static_cast<const char*>(utf8_.data);
}
int64_t rbText::LengthUTF8() {
  GetBytes(utf8_, enc::kUTF8);
  ThrowIfFailed(utf8_, "UTF-8");
  return utf8_.length;
}

namespace {
// The unit with its bytes in the other order (compilers make this one
// instruction).
template <typename Unit>
constexpr Unit Swapped(Unit u) {
  Unit swapped = 0;
  for (size_t k = 0; k < sizeof(Unit); ++k) swapped = static_cast<Unit>(swapped << 8 | ((u >> (8 * k)) & 0xFF));
  return swapped;
}
static_assert(Swapped(uint16_t{0x1234}) == 0x3412 && Swapped(uint32_t{0x12345678}) == 0x78563412);
}  // namespace

void rbText::SwapAndDropMarks(View& view, int unitSize, const void* emptyBuffer) {
  auto apply = [&](auto unit) {
    using Unit = decltype(unit);
    const Unit swappedMark = unitSize == 2 ? Unit(0xFFFE) : Unit(0xFFFE0000u);
    const Unit* units = static_cast<const Unit*>(view.data);
    if (view.length >= 1 && units[0] == swappedMark) {
      auto* copy = static_cast<Unit*>(std::malloc(static_cast<size_t>(view.length + 1) * unitSize));
      if (!copy) {
        Reset(view, emptyBuffer);
        view.failure = Failure::kOutOfMemory;
        return;
      }
      for (int64_t i = 0; i < view.length; ++i) copy[i] = Swapped(units[i]);
      copy[view.length] = 0;
      GiveBack({view.owned, view.slot});
      view.owned = copy;
      view.slot = -1;
      view.data = units = copy;
    }
    if (view.length >= 1 && units[0] == 0xFEFF) {
      view.data = units = units + 1;
      --view.length;
    }
    if (view.length >= 1 && units[0] == Unit(0xFFFE)) {
      view.data = units + 1;
      --view.length;
    }
  };
  if (unitSize == 2) apply(uint16_t{});
  else apply(uint32_t{});
}

void rbText::ConvertUTF16() {
  Reset(utf16_, EmptyBufferUInt16);
  if (!source_) return;
  if (asciiOnly_) {
    Widen<char16_t>(utf16_, static_cast<const uint8_t*>(ascii_.data), ascii_.length);
    return;
  }
  if (reader_ == Reader::kLatin1) {
    Widen<char16_t>(utf16_, bytes_, byteLength_);
    return;
  }
  if (reader_ == Reader::kUtf8) {
    DecodeUtf8<char16_t>(utf16_);
  } else {
    FromHost(utf16_, enc::kUTF16, 2);
    if (!Terminate(utf16_, 2, EmptyBufferUInt16)) return;
  }
  SwapAndDropMarks(utf16_, 2, EmptyBufferUInt16);
}

void rbText::DeriveUTF32FromUTF16() {
  if (utf16_.length < 0) ConvertUTF16();
  Reset(utf32_, EmptyBufferUInt32);
  utf32_.failure = utf16_.failure;
  const int64_t n = utf16_.length;
  if (n <= 0) return;
  auto* out = static_cast<uint32_t*>(std::malloc(4 * static_cast<size_t>(n) + 4));
  if (!out) {
    utf32_.failure = Failure::kOutOfMemory;
    return;
  }
  const auto* u = static_cast<const uint16_t*>(utf16_.data);
  int64_t count = 0;
  for (int64_t i = 0; i < n; ++i) {
    // A pair makes one code point; anything else, unpaired surrogates
    // included, keeps its own value.
    if (u[i] >= 0xD800 && u[i] <= 0xDBFF && i + 1 < n && u[i + 1] >= 0xDC00 && u[i + 1] <= 0xDFFF) {
      out[count++] = (uint32_t(u[i]) - 0xD800) * 0x400 + (uint32_t(u[i + 1]) - 0xDC00) + 0x10000;
      ++i;
    } else {
      out[count++] = u[i];
    }
  }
  out[count] = 0;
  utf32_.owned = out;
  utf32_.data = out;
  utf32_.length = count;
  failed_ = false;
}

void rbText::ConvertUTF32() {
  Reset(utf32_, EmptyBufferUInt32);
  if (!source_) return;
  if (asciiOnly_) {
    Widen<char32_t>(utf32_, static_cast<const uint8_t*>(ascii_.data), ascii_.length);
    return;
  }
  if (reader_ == Reader::kLatin1) {
    Widen<char32_t>(utf32_, bytes_, byteLength_);
    return;
  }
  if (reader_ == Reader::kUtf8) {
    DecodeUtf8<char32_t>(utf32_);
    SwapAndDropMarks(utf32_, 4, EmptyBufferUInt32);
    return;
  }
  const bool failedBefore = failed_;
  FromHost(utf32_, enc::kUTF32, 4);
  if (!utf32_.held || failedBefore) DeriveUTF32FromUTF16();
  if (!Terminate(utf32_, 4, EmptyBufferUInt32)) return;
  SwapAndDropMarks(utf32_, 4, EmptyBufferUInt32);
}

std::u16string_view rbText::UTF16() {
  if (utf16_.length < 0) ConvertUTF16();
  ThrowIfFailed(utf16_, "UTF-16");
  return {static_cast<const char16_t*>(utf16_.data), static_cast<size_t>(utf16_.length)};
}

std::u32string_view rbText::UTF32() {
  if (utf32_.length < 0) ConvertUTF32();
  ThrowIfFailed(utf32_, "UTF-32");
  return {static_cast<const char32_t*>(utf32_.data), static_cast<size_t>(utf32_.length)};
}

}  // namespace qzt::internal
