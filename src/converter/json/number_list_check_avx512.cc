// The list check with AVX-512BW: one 64-byte load per block, compared
// straight into the 64-bit masks, with POPCNT and BMI1 for the rest.
// Its functions stand in a target region for these instructions and run
// only where the processor and the operating system support them.
#include "converter/json/number_list_check_versions.h"

#if ONDRAVANE_X86_SCANS

#include <immintrin.h>

#include <bit>
#include <cstddef>
#include <cstdint>

#include "converter/json/number_list_proof.h"
#include "support/target_region.h"

// Everything from here on, the shared block loop included, is compiled for
// these instructions.
ONDRAVANE_TARGET_BEGIN("avx512f,avx512bw,avx2,bmi,popcnt")

#include "converter/json/number_list_blocks.h"
#include "converter/json/number_list_lanes.h"

namespace ondravane {

namespace {

using number_list::ByteClasses;

[[gnu::always_inline]] inline std::uint64_t equal(__m512i bytes, char byte) {
  return _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(byte));
}

[[gnu::always_inline]] inline ByteClasses classify(const char* block) {
  const __m512i bytes = _mm512_loadu_si512(block);
  ByteClasses c;
  // Unsigned: a digit is at most 9 above '0'.
  c.digit = _mm512_cmplt_epu8_mask(_mm512_sub_epi8(bytes, _mm512_set1_epi8('0')), _mm512_set1_epi8(10));
  c.zero = equal(bytes, '0');
  c.minus = equal(bytes, '-');
  c.point = equal(bytes, '.');
  // Only 'E' and 'e' become 'e' with the 0x20 bit set.
  c.exponent = equal(_mm512_or_si512(bytes, _mm512_set1_epi8(0x20)), 'e');
  c.comma = equal(bytes, ',');
  c.space = equal(bytes, ' ');
  c.close = equal(bytes, ']');
  return c;
}

struct Version {
  [[gnu::always_inline]] static ByteClasses classify(const char* block) { return ondravane::classify(block); }
  [[gnu::always_inline]] static std::size_t count(std::uint64_t bits) {
    return static_cast<std::size_t>(__builtin_popcountll(bits));
  }
};

// Eight blocks a group, their masks' lanes compared into mask registers.
struct Lanes8 {
  using Lanes = std::uint64_t __attribute__((vector_size(64)));
  static constexpr std::size_t kLanes = 8;

  [[gnu::always_inline]] static __m512i words(Lanes lanes) { return reinterpret_cast<__m512i>(lanes); }
  [[gnu::always_inline]] static Lanes lanes(__m512i words) { return reinterpret_cast<Lanes>(words); }
  [[gnu::always_inline]] static unsigned nonzero(Lanes v) { return _mm512_test_epi64_mask(words(v), words(v)); }
  [[gnu::always_inline]] static unsigned below(Lanes a, Lanes b) {
    return _mm512_cmplt_epu64_mask(words(a), words(b));
  }
  [[gnu::always_inline]] static Lanes increment(Lanes v, unsigned which) {
    return lanes(_mm512_mask_sub_epi64(words(v), static_cast<__mmask8>(which), words(v), words(~Lanes{})));
  }
  [[gnu::always_inline]] static Lanes masked(Lanes v, unsigned which) {
    return lanes(_mm512_maskz_mov_epi64(static_cast<__mmask8>(which), words(v)));
  }
  [[gnu::always_inline]] static Lanes bit_counts(Lanes v) {
    const __m512i nibble_bits = _mm512_set4_epi32(0x04030302, 0x03020201, 0x03020201, 0x02010100);
    const Lanes low = v & 0x0F0F0F0F0F0F0F0F;
    const Lanes high = (v >> 4) & 0x0F0F0F0F0F0F0F0F;
    const __m512i counts =
        _mm512_add_epi8(_mm512_shuffle_epi8(nibble_bits, words(low)), _mm512_shuffle_epi8(nibble_bits, words(high)));
    return lanes(_mm512_sad_epu8(counts, _mm512_setzero_si512()));
  }
};

}  // namespace

bool check_number_list_avx512(const char* open, const char* end, const char*& after, std::size_t& count) {
  return number_list::check_groups<Lanes8, Version>(open, end, after, count);
}

}  // namespace ondravane

ONDRAVANE_TARGET_END

#endif
