// The list proof of number_list_proof.h run on several blocks at once, block
// i of a group in the 64-bit lane i of a vector register (eight of AVX-512,
// four of AVX2). One block at a time, its rules take some ninety operations
// on 64-bit masks and held the proof of a list to about four bytes a cycle
// whatever the width of the classification; in lanes each operation serves
// a group. The byte before a lane's block is bit 63 of the lane before (or
// of the last lane of the group before), and the runs of digits carry from
// lane to lane, so every rule means what it means block by block: a group
// proves what its blocks one after another would, and leaves the same edge
// to the block after it.
//
// A version includes this inside its target region, after
// number_list_blocks.h, so that all of it is compiled with the version's
// instructions (see there).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

namespace ondravane::number_list {
namespace {

// A class's masks for the blocks of a group, block i in element i, ready to
// be loaded as one register.
template <std::size_t kLanes>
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

// The rules over the lanes of `Isa::Lanes`, a GNU vector of Isa::kLanes
// 64-bit masks, whose operators are those of their bits. The instruction
// set gives what the operators do not: with bit i for lane i,
//   nonzero(v): the lanes not zero;
//   below(a, b): the lanes where a < b, unsigned;
//   increment(v, lanes): v with 1 added in `lanes`;
//   masked(v, lanes): v with the other lanes zero;
//   bit_counts(v): the bits set in each lane.
template <class Isa>
class ListProofLanes {
 public:
  using Lanes = typename Isa::Lanes;
  static constexpr std::size_t kLanes = Isa::kLanes;
  static constexpr unsigned kAllLanes = (1u << kLanes) - 1;
  using Masks = LaneMasks<kLanes>;

  [[gnu::always_inline]] explicit ListProofLanes(const BlockEdge& edge)
      : digit_(edge_lanes(edge.digit)),
        point_(edge_lanes(edge.point)),
        exponent_(edge_lanes(edge.exponent)),
        separator_(edge_lanes(edge.separator)),
        digit_lead_(edge_lanes(edge.digit_lead)),
        minus_lead_(edge_lanes(edge.minus_lead)),
        sign_(edge_lanes(edge.sign)),
        leading_zero_(edge_lanes(edge.leading_zero)),
        carry_after_point_(edge.carry_after_point),
        carry_after_exponent_(edge.carry_after_exponent) {
    open_[0] = edge.open;
  }

  // The group whose classes `m` holds.
  [[gnu::always_inline]] GroupVerdict next(const Masks& m) {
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
    const unsigned closed_lanes = Isa::nonzero(close);
    const unsigned lanes = (closed_lanes ^ (closed_lanes - 1)) & kAllLanes;
    const Lanes in = close - 1;  // all ones in a lane with no ']'
    const Lanes separator = comma | space;
    const Lanes known = digit | minus | point | exponent | separator | all_closes;
    // Bytes of no class, and lanes of 64 digits, left to the walk as a
    // block's are.
    unsigned unproved = Isa::nonzero(~known & in);
    unproved |= ~Isa::nonzero(~digit) & kAllLanes;

    const Lanes digit_lead = digit | minus | point | separator;
    const Lanes minus_lead = exponent | separator;
    const Lanes after_digit = before(digit, digit_);
    const Lanes after_point = before(point, point_);
    const Lanes after_exponent = before(exponent, exponent_);
    const Lanes after_separator = before(separator, separator_);
    const Lanes after_digit_lead = before(digit_lead, digit_lead_);
    const Lanes after_minus_lead = before(minus_lead, minus_lead_);
    const Lanes sign = minus & after_separator;
    const Lanes integer_start = digit & (after_separator | before(sign, sign_));
    const Lanes leading_zero = integer_start & load(m.zero);

    Lanes bad = digit & ~after_digit_lead;
    bad |= minus & ~after_minus_lead;
    bad |= (point | exponent | comma) & ~after_digit;
    bad |= space & ~after_separator;
    bad |= digit & before(leading_zero, leading_zero_);
    bad |= close & ~(after_digit | open_);
    const Lanes inside = digit | minus;
    bad |= run_ends(inside, after_point, carry_after_point_) & point;
    bad |= run_ends(inside, after_exponent, carry_after_exponent_) & (point | exponent);
    unproved |= Isa::nonzero(bad & (in | close));
    if ((unproved & lanes) != 0) {
      verdict.unproved = true;
      return verdict;
    }
    counts_ += Isa::masked(Isa::bit_counts(inside & after_separator & in), lanes);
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
  [[gnu::always_inline]] BlockEdge edge(const Masks& m) const {
    return edge_after(m.get(kLanes - 1), sign_[kLanes - 1], leading_zero_[kLanes - 1], carry_after_point_,
                      carry_after_exponent_);
  }

 private:
  [[gnu::always_inline]] static Lanes load(const std::uint64_t (&masks)[kLanes]) {
    Lanes lanes;
    std::memcpy(&lanes, masks, sizeof lanes);
    return lanes;
  }

  // A group's lanes holding 1 where `bit` of `edge` is set, in the last
  // lane (bit 63), as the masks of a group before would hold it.
  [[gnu::always_inline]] static Lanes edge_lanes(std::uint64_t bit) {
    Lanes lanes{};
    lanes[kLanes - 1] = bit << 63;
    return lanes;
  }

  // The mask of the byte before each byte, lane by lane: `last` holds the
  // masks of the blocks before, of which only its last lane counts here.
  [[gnu::always_inline]] static Lanes before(Lanes mask, Lanes last) {
    return (mask << 1) | (lane_before(last, mask, std::make_index_sequence<kLanes>()) >> 63);
  }
  template <std::size_t... kLane>
  [[gnu::always_inline]] static Lanes lane_before(Lanes last, Lanes mask, std::index_sequence<kLane...>) {
    return __builtin_shufflevector(last, mask, (kLanes - 1 + kLane)...);
  }

  // run_ends of every lane, with `carry` in at lane 0 and out of the last.
  // A lane's carry goes into the lane after it and no further: passing it
  // on would take a lane of a sign and digits alone, whose sign then
  // follows a digit and makes the group unproved whatever the carry does.
  [[gnu::always_inline]] static Lanes run_ends(Lanes inside, Lanes starts, bool& carry) {
    const Lanes sum = inside + (starts & inside);
    const unsigned carries_out = Isa::below(sum, inside);
    const unsigned carries_in = ((carries_out << 1) | (carry ? 1u : 0u)) & kAllLanes;
    carry = (carries_out >> (kLanes - 1)) & 1;
    return Isa::increment(sum, carries_in) & ~inside;
  }

  // The masks of the group before (its last lane), per class or union.
  Lanes digit_, point_, exponent_, separator_, digit_lead_, minus_lead_, sign_, leading_zero_;
  Lanes open_{};  // lane 0's bit 0 while the group is the first
  Lanes counts_{};  // numbers started, per lane
  bool carry_after_point_;
  bool carry_after_exponent_;
};

// The list check in groups of Isa::kLanes blocks while the line holds them,
// then block by block (Version, as check_blocks) from the edge they leave.
template <class Isa, class Version>
[[gnu::always_inline]] inline bool check_groups(const char* open, const char* end, const char*& after,
                                                std::size_t& count) {
  constexpr std::ptrdiff_t kGroupBytes = 64 * Isa::kLanes;
  const char* p = open + 1;
  if (end - p < kGroupBytes) return check_blocks<Version>(open, end, after, count);
  ListProofLanes<Isa> proof{BlockEdge{}};
  typename ListProofLanes<Isa>::Masks masks;
  do {
    for (std::size_t lane = 0; lane < Isa::kLanes; ++lane) masks.set(lane, Version::classify(p + 64 * lane));
    const GroupVerdict verdict = proof.next(masks);
    if (verdict.unproved) return false;
    if (verdict.closed) {
      after = p + verdict.close_at + 1;
      count = proof.numbers();
      return true;
    }
    p += kGroupBytes;
  } while (end - p >= kGroupBytes);
  return check_blocks_from<Version>(p, end, ListProof(proof.edge(masks)), proof.numbers(), after, count);
}

}  // namespace
}  // namespace ondravane::number_list
