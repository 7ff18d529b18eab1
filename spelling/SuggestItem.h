// One suggestion of the spelling index and how many a lookup wants.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace veltrio {

enum class Verbosity : int32_t {
  Top = 0,      // at most one: smallest distance, then highest count
  Closest = 1,  // all at the smallest distance found
  All = 2,      // all within the distance
};

struct SuggestItem {
  SuggestItem() = default;
  SuggestItem(std::string term_, int32_t distance_, int64_t count_)
      : term(std::move(term_)), distance(distance_), count(count_) {}

  // Negative when this item sorts first: distance ascending, count
  // descending, term ascending byte by byte (unsigned).
  int CompareTo(const SuggestItem& other) const {
    if (distance != other.distance) return distance < other.distance ? -1 : 1;
    if (count != other.count) return count > other.count ? -1 : 1;
    const int c = term.compare(other.term);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  friend bool operator<(const SuggestItem& a, const SuggestItem& b) { return a.CompareTo(b) < 0; }
  friend bool operator==(const SuggestItem& a, const SuggestItem& b) = default;

  std::string term;
  int32_t distance = 0;
  int64_t count = 0;
};

}  // namespace veltrio
