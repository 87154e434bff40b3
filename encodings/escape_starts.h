// Where escapes start in a block of bytes, for the block decoders of URL
// ("%" and two digits) and yEnc ("=" and one byte).
#pragma once

namespace qzt {

// The escapes that start among the signs of a block (bit k of a mask: byte k),
// where an escape is a sign and the Width bytes after it. carry marks the
// bytes at the start of the block that an escape of the block before takes.
// A sign starts an escape unless an earlier escape takes it. When no sign
// falls among the bytes another takes, the answer comes without a loop; the
// bit-by-bit walk is for runs such as "%%41" or "==", rare in real input.
template <unsigned Width, typename Mask>
Mask EscapeStarts(Mask signs, Mask carry) {
  const auto takenBy = [](Mask starts) {
    Mask taken = 0;
    for (unsigned w = 1; w <= Width; ++w) taken |= starts << w;
    return taken;
  };
  const Mask candidates = signs & ~carry;
  if ((candidates & takenBy(candidates)) == 0) return candidates;
  constexpr unsigned kBits = 8 * sizeof(Mask);
  Mask starts = 0;
  Mask taken = carry;
  for (unsigned k = 0; k < kBits; ++k)
    if ((signs & ~taken) >> k & 1) {
      starts |= Mask{1} << k;
      for (unsigned w = 1; w <= Width && k + w < kBits; ++w) taken |= Mask{1} << (k + w);
    }
  return starts;
}

}  // namespace qzt
