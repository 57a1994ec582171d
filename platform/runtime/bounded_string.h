// Length-counted byte strings with a fixed maximum: storing a longer value
// keeps its first Max characters. Comparison is byte by byte, unsigned, and a
// string that is the beginning of another is the smaller.
#ifndef HALVEX_PLATFORM_RUNTIME_BOUNDED_STRING_H_
#define HALVEX_PLATFORM_RUNTIME_BOUNDED_STRING_H_

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

template <unsigned Max>
struct BoundedString {
  static_assert(Max >= 1 && Max <= 255, "at most 255 characters");

  uint8_t Length = 0;
  char Chars[Max];

  BoundedString() = default;
  BoundedString(std::string_view text) { Assign(text); }  // NOLINT: stored values convert

  /// Stores text, cut to its first Max characters.
  void Assign(std::string_view text) {
    Length = static_cast<uint8_t>(text.size() < Max ? text.size() : Max);
    std::memcpy(Chars, text.data(), Length);
  }
  BoundedString& operator=(std::string_view text) {
    Assign(text);
    return *this;
  }
  /// Appends text, keeping what fits: the first Max characters of the whole.
  BoundedString& Append(std::string_view text) {
    size_t n = text.size() < Max - Length ? text.size() : Max - Length;
    std::memcpy(Chars + Length, text.data(), n);
    Length = static_cast<uint8_t>(Length + n);
    return *this;
  }

  std::string_view View() const { return std::string_view(Chars, Length); }
  std::string Str() const { return std::string(View()); }
  operator std::string_view() const { return View(); }  // NOLINT
  bool Empty() const { return Length == 0; }
  /// True when the value fills the string: it may have been cut.
  bool Full() const { return Length == Max; }
};

/// Byte order of the design: unsigned bytes, the shorter prefix first.
inline int CompareBytes(std::string_view a, std::string_view b) {
  size_t common = a.size() < b.size() ? a.size() : b.size();
  int c = common ? std::memcmp(a.data(), b.data(), common) : 0;
  if (c != 0) return c;
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

template <unsigned A, unsigned B>
bool operator==(const BoundedString<A>& a, const BoundedString<B>& b) {
  return a.View() == b.View();
}
template <unsigned A>
bool operator==(const BoundedString<A>& a, std::string_view b) {
  return a.View() == b;
}

/// The longest path a string holds; a path of exactly this length may be a
/// longer one cut.
constexpr unsigned kPathLength = 67;

using PathString = BoundedString<kPathLength>;
using NameString = BoundedString<12>;

#endif  // HALVEX_PLATFORM_RUNTIME_BOUNDED_STRING_H_
