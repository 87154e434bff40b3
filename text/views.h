// Views of host values for the methods: rbData sees a string or memory block
// as bytes; rbText sees a string as ASCII, UTF-8, UTF-16 or UTF-32, each form
// computed on first request and kept until the view is destroyed. Both hold a
// reference to what they view and release it in their destructors.
//
// rbText makes the forms of a string tagged UTF-8, ASCII or ISO 8859-1 from
// its bytes itself (chars/utf8_decoding.h); the host converts strings in
// other encodings. Either way a form is the host's exact conversion, and
// text the host would refuse (ill-formed UTF-8, a byte above 0x7F in ASCII,
// a code point above U+007F asked for as ASCII) is refused.
#pragma once

#ifdef QZT_KERNEL_LAYER
#error "a kernel includes nothing of the frame: it works on bytes and code points, not host values"
#endif

#include <cstdint>
#include <string_view>

#include "plugin/host_abi.h"

namespace qzt::internal {

class rbData {
 public:
  explicit rbData(REALstring s);
  explicit rbData(REALmemoryBlock block);
  ~rbData();
  rbData(const rbData&) = delete;
  rbData& operator=(const rbData&) = delete;

  const uint8_t* data() const { return data_; }
  int64_t length() const { return length_; }
  size_t size() const { return static_cast<size_t>(length_); }
  bool empty() const { return length_ == 0; }
  std::string_view bytes() const {
    return {reinterpret_cast<const char*>(data_), static_cast<size_t>(length_)};
  }

 private:
  REALstring string_ = nullptr;
  REALmemoryBlock block_ = nullptr;
  const uint8_t* data_ = nullptr;
  int64_t length_ = 0;
};

// Every form is read through an accessor that throws when the form could not
// be made for a non-empty string: std::bad_alloc when memory ran out,
// TextNotConverted when the host refused the conversion or lacks the entry
// point for it. A method therefore never mistakes a lost form for empty text.
class rbText {
 public:
  explicit rbText(REALstring s);
  ~rbText();
  rbText(const rbText&) = delete;
  rbText& operator=(const rbText&) = delete;

  // The string as bytes in ASCII (0x0600) or UTF-8 (0x08000100).
  const char* GetASCII();
  int64_t LengthASCII();
  const char* GetUTF8();
  int64_t LengthUTF8();
  // Compute the 16- and 32-bit views; call only while their length is negative.
  void ConvertUTF16();
  void ConvertUTF32();

  // Convenience: each form as a view, computed on first use. Byte-order marks
  // are dropped from the 16- and 32-bit forms and their byte order is native.
  std::string_view ASCII() { return {GetASCII(), static_cast<size_t>(LengthASCII())}; }
  std::string_view UTF8() { return {GetUTF8(), static_cast<size_t>(LengthUTF8())}; }
  std::u16string_view UTF16();
  std::u32string_view UTF32();

  REALstring source() const { return source_; }
  bool asciiOnly() const { return asciiOnly_; }
  // True once some conversion was refused by the host (a later one may still
  // have succeeded by another route).
  bool failed() const { return failed_; }

  enum class Failure : uint8_t { kNone, kRefused, kOutOfMemory };
  struct View {
    int64_t length = 0;       // in units; -1 until computed
    const void* data;         // never null: empty views point at a shared zero buffer
    void* owned = nullptr;    // a buffer this view allocated
    int slot = -1;            // owned is this scratch slot's block (plugin/heap_buffer.h)
    REALstringData record{};  // what the host delivered
    bool held = false;        // record must be given back
    Failure failure = Failure::kNone;  // why a non-empty string gave no form
  };

 private:
  void Reset(View& view, const void* emptyBuffer);
  void FromHost(View& view, uint32_t encoding, int unitSize);
  void GetBytes(View& view, uint32_t encoding);
  bool Terminate(View& view, int unitSize, const void* emptyBuffer);
  void SwapAndDropMarks(View& view, int unitSize, const void* emptyBuffer);
  void DeriveUTF32FromUTF16();
  // The source's bytes as forms of the plugin's own making.
  enum class Reader : uint8_t { kHost, kUtf8, kLatin1 };
  void ReadBytes(uint32_t encoding, const uint8_t* bytes, int64_t n);
  void Refuse(View& view);
  template <typename Unit>
  Unit* Allocate(View& view, size_t units);  // with a zero unit after the last
  template <typename Unit>
  void Widen(View& view, const uint8_t* bytes, int64_t n);  // one unit per byte
  template <typename Unit>
  void DecodeUtf8(View& view);
  void EncodeLatin1(View& view);
  static void ThrowIfFailed(const View& view, const char* form);

  REALstring source_ = nullptr;
  bool sourceLocked_ = false;  // the view holds a reference to give back
  View ascii_, utf8_, utf16_, utf32_;
  bool asciiOnly_ = false;
  bool failed_ = false;
  Reader reader_ = Reader::kHost;
  const uint8_t* bytes_ = nullptr;  // the source's bytes, for the readers other than the host
  int64_t byteLength_ = 0;
};

}  // namespace qzt::internal
