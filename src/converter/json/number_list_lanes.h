// The list proof of number_list_proof.h run on eight blocks at once, block i
// of a group in the 64-bit lane i of an AVX-512 register. One block at a
// time, its rules take some ninety operations on 64-bit masks and hold the
// proof of a list to four bytes a cycle whatever the width of the
// classification; in lanes each operation serves eight blocks. The byte
// before a lane's block is bit 63 of the lane before (or of the last lane of
// the group before), and the runs of digits carry from lane to lane, so
// every rule means what it means block by block: a group proves what its
// eight blocks one after another would, and leaves the same edge to the
// block after it.
//
// The AVX-512 version includes this inside its target region, after
// number_list_proof.h.
#pragma once

#include <immintrin.h>

#include <bit>
#include <cstddef>
#include <cstdint>

namespace ondravane::number_list {
namespace {

inline constexpr std::size_t kLanes = 8;
inline constexpr std::size_t kGroupBytes = 64 * kLanes;

// A class's masks for the blocks of a group, block i in element i, ready to
// be loaded as one register.
struct alignas(64) LaneMasks {
  std::uint64_t digit[kLanes];
  std::uint64_t zero[kLanes];
  std::uint64_t minus[kLanes];
  std::uint64_t point[kLanes];
  std::uint64_t exponent[kLanes];
  std::uint64_t comma[kLanes];
  std::uint64_t space[kLanes];
  std::uint64_t close[kLanes];

  void set(std::size_t lane, const ByteClasses& c) {
    digit[lane] = c.digit;
    zero[lane] = c.zero;
    minus[lane] = c.minus;
    point[lane] = c.point;
    exponent[lane] = c.exponent;
    comma[lane] = c.comma;
    space[lane] = c.space;
    close[lane] = c.close;
  }
  ByteClasses get(std::size_t lane) const {
    return {digit[lane], zero[lane], minus[lane], point[lane], exponent[lane], comma[lane], space[lane], close[lane]};
  }
};

// What a group tells of the list.
struct GroupVerdict {
  bool unproved = false;
  bool closed = false;
  std::size_t close_at = 0;  // the ']''s offset in the group, if closed
};

// Eight 64-bit masks, one a lane, with the operators of their bits.
using Lanes = std::uint64_t __attribute__((vector_size(64)));

[[gnu::always_inline]] inline Lanes load(const std::uint64_t (&masks)[kLanes]) {
  return reinterpret_cast<Lanes>(_mm512_load_si512(masks));
}
[[gnu::always_inline]] inline __m512i words(Lanes lanes) { return reinterpret_cast<__m512i>(lanes); }

// The lanes of `lanes` that hold a bit of `bits`.
[[gnu::always_inline]] inline unsigned lanes_meeting(Lanes lanes, Lanes bits) {
  return _mm512_test_epi64_mask(words(lanes), words(bits));
}

// The mask of the byte before each byte, lane by lane: `last` holds the
// masks of the blocks before, of which only its last lane counts here.
[[gnu::always_inline]] inline Lanes lanes_before(Lanes mask, Lanes last) {
  const Lanes lane_before = __builtin_shufflevector(last, mask, 7, 8, 9, 10, 11, 12, 13, 14);
  return (mask << 1) | (lane_before >> 63);
}

// A group's lanes holding 1 where `bit` of `edge` is set, in the last lane
// (bit 63), as the masks of a group before would hold it.
[[gnu::always_inline]] inline Lanes edge_lanes(std::uint64_t bit) {
  return Lanes{0, 0, 0, 0, 0, 0, 0, bit << 63};
}

// run_ends of every lane, with `carry` in at lane 0 and out of lane 7. A
// lane's carry goes into the lane after it and no further: passing it on
// would take a lane of a sign and digits alone, whose sign then follows a
// digit and makes the group unproved whatever the carry does.
[[gnu::always_inline]] inline Lanes lanes_run_ends(Lanes inside, Lanes starts, bool& carry) {
  const Lanes sum = inside + (starts & inside);
  const unsigned carries_out = _mm512_cmplt_epu64_mask(words(sum), words(inside));
  const unsigned carries_in = (carries_out << 1) | (carry ? 1u : 0u);
  carry = (carries_out >> (kLanes - 1)) & 1;
  const __m512i carried = _mm512_mask_sub_epi64(words(sum), static_cast<__mmask8>(carries_in), words(sum), words(~Lanes{}));
  return reinterpret_cast<Lanes>(carried) & ~inside;
}

// The bits set in each lane of `masks`.
[[gnu::always_inline]] inline Lanes lanes_bit_counts(Lanes masks) {
  const __m512i nibble_bits = _mm512_set4_epi32(0x04030302, 0x03020201, 0x03020201, 0x02010100);
  const Lanes low = masks & 0x0F0F0F0F0F0F0F0F;
  const Lanes high = (masks >> 4) & 0x0F0F0F0F0F0F0F0F;
  const __m512i counts =
      _mm512_add_epi8(_mm512_shuffle_epi8(nibble_bits, words(low)), _mm512_shuffle_epi8(nibble_bits, words(high)));
  return reinterpret_cast<Lanes>(_mm512_sad_epu8(counts, _mm512_setzero_si512()));
}

class ListProofLanes {
 public:
  [[gnu::always_inline]] explicit ListProofLanes(const BlockEdge& edge)
      : digit_(edge_lanes(edge.digit)),
        point_(edge_lanes(edge.point)),
        exponent_(edge_lanes(edge.exponent)),
        separator_(edge_lanes(edge.separator)),
        digit_lead_(edge_lanes(edge.digit_lead)),
        minus_lead_(edge_lanes(edge.minus_lead)),
        sign_(edge_lanes(edge.sign)),
        leading_zero_(edge_lanes(edge.leading_zero)),
        open_(Lanes{edge.open}),
        carry_after_point_(edge.carry_after_point),
        carry_after_exponent_(edge.carry_after_exponent) {}

  // The group whose classes `m` holds.
  [[gnu::always_inline]] GroupVerdict next(const LaneMasks& m) {
    GroupVerdict verdict;
    const Lanes digit = load(m.digit);
    const Lanes minus = load(m.minus);
    const Lanes point = load(m.point);
    const Lanes exponent = load(m.exponent);
    const Lanes comma = load(m.comma);
    const Lanes space = load(m.space);
    const Lanes all_closes = load(m.close);
    // The first ']' of each lane, and the lanes up to the first that has
    // one: those after it are not the list's.
    const Lanes close = all_closes & (0 - all_closes);
    const unsigned closed_lanes = lanes_meeting(close, close);
    const unsigned lanes = (closed_lanes ^ (closed_lanes - 1)) & 0xFF;
    const Lanes in = close == 0 ? ~Lanes{} : close - 1;
    const Lanes separator = comma | space;
    const Lanes known = digit | minus | point | exponent | separator | all_closes;
    unsigned unproved = lanes_meeting(~known, in);
    unproved |= _mm512_cmpeq_epi64_mask(words(digit), words(~Lanes{}));

    const Lanes digit_lead = digit | minus | point | separator;
    const Lanes minus_lead = exponent | separator;
    const Lanes after_digit = lanes_before(digit, digit_);
    const Lanes after_point = lanes_before(point, point_);
    const Lanes after_exponent = lanes_before(exponent, exponent_);
    const Lanes after_separator = lanes_before(separator, separator_);
    const Lanes after_digit_lead = lanes_before(digit_lead, digit_lead_);
    const Lanes after_minus_lead = lanes_before(minus_lead, minus_lead_);
    const Lanes sign = minus & after_separator;
    const Lanes integer_start = digit & (after_separator | lanes_before(sign, sign_));
    const Lanes leading_zero = integer_start & load(m.zero);

    Lanes bad = digit & ~after_digit_lead;
    bad |= minus & ~after_minus_lead;
    bad |= (point | exponent | comma) & ~after_digit;
    bad |= space & ~after_separator;
    bad |= digit & lanes_before(leading_zero, leading_zero_);
    bad |= close & ~(after_digit | open_);
    const Lanes inside = digit | minus;
    bad |= lanes_run_ends(inside, after_point, carry_after_point_) & point;
    bad |= lanes_run_ends(inside, after_exponent, carry_after_exponent_) & (point | exponent);
    unproved |= lanes_meeting(bad, in | close);
    if ((unproved & lanes) != 0) {
      verdict.unproved = true;
      return verdict;
    }
    const Lanes counts = lanes_bit_counts(inside & after_separator & in);
    counts_ = reinterpret_cast<Lanes>(
        _mm512_mask_add_epi64(words(counts_), static_cast<__mmask8>(lanes), words(counts_), words(counts)));
    if (closed_lanes != 0) {
      const unsigned lane = static_cast<unsigned>(std::countr_zero(closed_lanes));
      verdict.closed = true;
      verdict.close_at = 64 * lane + static_cast<std::size_t>(std::countr_zero(m.close[lane]));
      return verdict;
    }

    digit_ = digit;
    point_ = point;
    exponent_ = exponent;
    separator_ = separator;
    digit_lead_ = digit_lead;
    minus_lead_ = minus_lead;
    sign_ = sign;
    leading_zero_ = leading_zero;
    open_ = Lanes{};
    return verdict;
  }

  // The numbers started in the groups proved, up to the ']'.
  [[gnu::always_inline]] std::size_t numbers() const {
    std::uint64_t numbers = 0;
    for (std::size_t lane = 0; lane < kLanes; ++lane) numbers += counts_[lane];
    return static_cast<std::size_t>(numbers);
  }

  // The edge the last group proved leaves for the block after it, whose
  // classes `m` holds in its last lane.
  [[gnu::always_inline]] BlockEdge edge(const LaneMasks& m) const {
    return edge_after(m.get(kLanes - 1), sign_[kLanes - 1], leading_zero_[kLanes - 1], carry_after_point_,
                      carry_after_exponent_);
  }

 private:
  // The masks of the group before (its last lane), per class or union.
  Lanes digit_, point_, exponent_, separator_, digit_lead_, minus_lead_, sign_, leading_zero_;
  Lanes open_;  // lane 0's bit 0 while the group is the first
  Lanes counts_ = Lanes{};  // numbers started, per lane
  bool carry_after_point_;
  bool carry_after_exponent_;
};

}  // namespace
}  // namespace ondravane::number_list
