// Printable-string extraction: runs of printable ASCII and well-formed UTF-8
// found in binary data, with the rules that decide which runs are kept.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dispatch/kernel_paths.h"

namespace qzt {

struct TextRun {
  size_t offset;
  size_t length;  // in bytes
};

// Finds the next kept run at or after *pos in in[0, n) and moves *pos past it;
// false when there is none left. A run is a maximal stretch of printable
// units (TAB, LF, CR, 0x20..0x7E, or a whole well-formed multi-byte UTF-8
// sequence); every other byte breaks runs. A run is kept when it holds a byte
// of 0x21 or more and is longer than minLength bytes (negative counts as 0).
// Rejected runs are passed over whole, so each byte is looked at once.
// Example: "abc" 00 "de" FF "fgh" with minLength 2 gives "abc", then "fgh".
// This is the plain one-unit-at-a-time definition; TextRuns is the fast form.
bool NextTextRun(const uint8_t* in, size_t n, int64_t minLength, size_t* pos, TextRun* run);

// The kept runs of in[0, n) in order, the same as NextTextRun gives. On the
// SSE2 path each 64-byte block is classified at once into masks of the bytes
// that lie in printable units and of the blank ones, and all runs that end in
// the block are read off the masks in one pass with few branches (random
// data breaks a run every few bytes); AVX-512 classifies the block in one
// vector, and the scalar path is NextTextRun. The
// paths are the ways to refill the queue of runs, chosen by the constructor.
class TextRuns;
using TextRunsRefillFn = bool(TextRuns& runs, TextRun* run);
extern const KernelPaths<TextRunsRefillFn> kTextRunsPaths;

class TextRuns {
 public:
  TextRuns(const uint8_t* in, size_t n, int64_t minLength, TextRunsRefillFn* refill = kTextRunsPaths.Chosen().run);
  bool Next(TextRun* run) {
#ifdef QZT_X86_PATHS
    if (head_ < count_) {
      *run = runs_[head_++];
      return true;
    }
#endif
    return refill_(*this, run);
  }

  static TextRunsRefillFn RefillPlain;
#ifdef QZT_X86_PATHS
  static TextRunsRefillFn RefillByBlocksAvx512, RefillByBlocks;
#endif

 private:
  const uint8_t* in_;
  size_t n_;
  int64_t minLength_;
  TextRunsRefillFn* refill_;
  size_t pos_ = 0;  // the scalar path's place

#ifdef QZT_X86_PATHS
  // The block paths, x86-64 only: elsewhere every run comes from the scalar
  // path, and none of this state exists.
  //
  // Queues the kept runs that end in the next block, classified with AVX-512
  // when wide, else with SSE2; false past the end.
  bool ScanBlock(bool wide);
  bool RefillFromBlocks(TextRun* run, bool wide);

  size_t atLeast_ = minLength_ > 0 ? static_cast<size_t>(minLength_) + 1 : 1;  // the shortest kept length
  size_t next_ = 0;  // offset of the next block to classify
  uint64_t spill_ = 0;  // bytes of the next block inside a sequence begun in the last one
  bool inRun_ = false;  // a run goes on past the last block
  bool runVisible_ = false;
  size_t runStart_ = 0;
  // Kept runs of the last block not yet handed out; a 64-byte block ends at
  // most 32 runs.
  TextRun runs_[32] = {};
  unsigned head_ = 0, count_ = 0;
#endif
};

}  // namespace qzt
