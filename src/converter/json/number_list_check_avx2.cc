// The list check with AVX2: two 32-byte loads per block, the bits counted
// with POPCNT and the masks combined with BMI1's and-not and lowest-bit
// instructions (BMI2 changes no instruction of it). Its functions stand in a
// target region for these instructions and run only where they are supported.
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
ONDRAVANE_TARGET_BEGIN("avx2,bmi,popcnt")

#include "converter/json/number_list_blocks.h"
#include "converter/json/number_list_lanes.h"

namespace ondravane {

namespace {

using number_list::ByteClasses;

[[gnu::always_inline]] inline std::uint64_t bits_of(__m256i low, __m256i high) {
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(low)) |
         static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(high))) << 32;
}

[[gnu::always_inline]] inline std::uint64_t equal(__m256i low, __m256i high, char byte) {
  const __m256i wanted = _mm256_set1_epi8(byte);
  return bits_of(_mm256_cmpeq_epi8(low, wanted), _mm256_cmpeq_epi8(high, wanted));
}

// Unsigned: a digit is at most 9 above '0'.
[[gnu::always_inline]] inline __m256i digits(__m256i bytes) {
  const __m256i offset = _mm256_sub_epi8(bytes, _mm256_set1_epi8('0'));
  return _mm256_cmpeq_epi8(_mm256_min_epu8(offset, _mm256_set1_epi8(9)), offset);
}

// Only 'E' and 'e' become 'e' with the 0x20 bit set.
[[gnu::always_inline]] inline __m256i lowered(__m256i bytes) {
  return _mm256_or_si256(bytes, _mm256_set1_epi8(0x20));
}

[[gnu::always_inline]] inline ByteClasses classify(const char* block) {
  const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block));
  const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + 32));
  ByteClasses c;
  c.digit = bits_of(digits(low), digits(high));
  c.zero = equal(low, high, '0');
  c.minus = equal(low, high, '-');
  c.point = equal(low, high, '.');
  c.exponent = equal(lowered(low), lowered(high), 'e');
  c.comma = equal(low, high, ',');
  c.space = equal(low, high, ' ');
  c.close = equal(low, high, ']');
  return c;
}

struct Version {
  [[gnu::always_inline]] static ByteClasses classify(const char* block) { return ondravane::classify(block); }
  [[gnu::always_inline]] static std::size_t count(std::uint64_t bits) {
    return static_cast<std::size_t>(__builtin_popcountll(bits));
  }
};

// Four blocks a group; a lane's comparison is all ones or zero, and its
// sign bit is what the move of a vector's signs takes.
struct Lanes4 {
  using Lanes = std::uint64_t __attribute__((vector_size(32)));
  static constexpr std::size_t kLanes = 4;

  [[gnu::always_inline]] static __m256i words(Lanes lanes) { return reinterpret_cast<__m256i>(lanes); }
  [[gnu::always_inline]] static Lanes lanes(__m256i words) { return reinterpret_cast<Lanes>(words); }
  [[gnu::always_inline]] static unsigned signs(Lanes v) {
    return static_cast<unsigned>(_mm256_movemask_pd(_mm256_castsi256_pd(words(v))));
  }
  [[gnu::always_inline]] static unsigned nonzero(Lanes v) {
    return ~signs(reinterpret_cast<Lanes>(v == 0)) & 0xF;
  }
  [[gnu::always_inline]] static unsigned below(Lanes a, Lanes b) { return signs(reinterpret_cast<Lanes>(a < b)); }
  [[gnu::always_inline]] static Lanes selected(unsigned which) {
    return reinterpret_cast<Lanes>((Lanes{1, 2, 4, 8} & which) != 0);
  }
  [[gnu::always_inline]] static Lanes increment(Lanes v, unsigned which) { return v - selected(which); }
  [[gnu::always_inline]] static Lanes masked(Lanes v, unsigned which) { return v & selected(which); }
  [[gnu::always_inline]] static Lanes bit_counts(Lanes v) {
    const __m256i nibble_bits = _mm256_setr_epi8(0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4,  //
                                                 0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4);
    const Lanes low = v & 0x0F0F0F0F0F0F0F0F;
    const Lanes high = (v >> 4) & 0x0F0F0F0F0F0F0F0F;
    const __m256i counts =
        _mm256_add_epi8(_mm256_shuffle_epi8(nibble_bits, words(low)), _mm256_shuffle_epi8(nibble_bits, words(high)));
    return lanes(_mm256_sad_epu8(counts, _mm256_setzero_si256()));
  }
};

}  // namespace

bool check_number_list_avx2(const char* open, const char* end, const char*& after, std::size_t& count) {
  return number_list::check_groups<Lanes4, Version>(open, end, after, count);
}

}  // namespace ondravane

ONDRAVANE_TARGET_END

#endif
