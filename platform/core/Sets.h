// TSet: a set of the members of an enumeration held in a fixed number of bits (bit n = ordinal n).
#pragma once

#include <cstdint>
#include <initializer_list>

namespace ampwise {

// Does set arithmetic with plain bit operations on one integer. Bit() turns a member into a mask,
// which Include, Exclude, Contains and the list constructor apply to FBits; the set operators
// combine two whole masks, + as union, - as difference and * as intersection. The binary forms
// take their operands by value and return the changed copy, so the caller's sets stay as they
// were.
template <class E, class Bits>
class TSet {
public:
  constexpr TSet() = default;
  constexpr TSet(std::initializer_list<E> members)
  {
    for (E m : members)
      FBits |= Bit(m);
  }
  static constexpr TSet FromBits(Bits bits)
  {
    // Takes the bits as they are: one that belongs to no member still counts in Empty() and ==.
    TSet s;
    s.FBits = bits;
    return s;
  }

  constexpr Bits ToBits() const { return FBits; }
  constexpr bool Contains(E member) const { return (FBits & Bit(member)) != 0; }
  constexpr bool Empty() const { return FBits == 0; }
  // True when the two sets share a member.
  constexpr bool Intersects(TSet other) const { return (FBits & other.FBits) != 0; }

  constexpr TSet& Include(E member)
  {
    FBits |= Bit(member);
    return *this;
  }
  constexpr TSet& Exclude(E member)
  {
    FBits &= static_cast<Bits>(~Bit(member));
    return *this;
  }
  constexpr TSet& operator+=(E member) { return Include(member); }
  constexpr TSet& operator-=(E member) { return Exclude(member); }
  constexpr TSet& operator+=(TSet other)
  {
    FBits |= other.FBits;
    return *this;
  }
  constexpr TSet& operator-=(TSet other)
  {
    FBits &= static_cast<Bits>(~other.FBits);
    return *this;
  }
  constexpr TSet& operator*=(TSet other)
  {
    FBits &= other.FBits;
    return *this;
  }

  friend constexpr TSet operator+(TSet a, TSet b) { return a += b; }
  friend constexpr TSet operator-(TSet a, TSet b) { return a -= b; }
  friend constexpr TSet operator*(TSet a, TSet b) { return a *= b; }
  friend constexpr TSet operator+(TSet a, E m) { return a += m; }
  friend constexpr TSet operator-(TSet a, E m) { return a -= m; }
  friend constexpr bool operator==(TSet a, TSet b) { return a.FBits == b.FBits; }

  // The ordinal must be below the width of Bits; ordinal 3 gives 1 << 3 = 8. The cast is needed
  // because the shift promotes a Bits narrower than int.
  static constexpr Bits Bit(E member) { return static_cast<Bits>(Bits(1) << static_cast<unsigned>(member)); }

private:
  Bits FBits = 0;
};

}  // namespace ampwise
