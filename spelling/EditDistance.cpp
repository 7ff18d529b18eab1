/*
 * Computes edit distances between byte strings with two calculators, Levenshtein and optimal
 * string alignment (an adjacent swap counts as one edit), each keeping its cost rows as members
 * that are reused from call to call. Every public Distance goes through UnboundedDistance or
 * BoundedDistance: these handle empty texts, put the shorter text first, strip common ends, size
 * the rows with Grow, and run the full kernel or, when the limit is below the remaining longer
 * length, the banded one. Bounded calls give -1 once the distance exceeds the limit. EditDistance
 * chooses a calculator by number and forwards Compare to its bounded Distance.
 */
#include "spelling/EditDistance.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace veltrio {

namespace {

// Seeds the previous-character slots before the first row and column; the swap test also requires
// i > 0 and j > 0, so this value never decides a result.
constexpr unsigned char kBlank = 0x20;

int32_t Len(std::string_view s) {
  // Clamps sizes so that lengths fit in int32 arithmetic.
  return static_cast<int32_t>(std::min<size_t>(s.size(), INT32_MAX));
}

// Orders the pair so that s1 is the shorter text.
void Order(std::string_view& s1, std::string_view& s2) {
  // After this, s1 is never longer than s2, which Trim's indexing and the row sizing by len2 rely
  // on.
  if (s1.size() > s2.size()) std::swap(s1, s2);
}

// Strips the common suffix and prefix of s1 (the shorter) and s2; the
// remaining parts are written back to s1 and s2.
void Trim(std::string_view& s1, std::string_view& s2) {
  int32_t len1 = Len(s1);
  int32_t len2 = Len(s2);
  // Suffix first, bounded by the shorter length; for "abcx" and "abyx" this strips "x", then the
  // prefix loop strips "ab", leaving "c" and "y".
  while (len1 > 0 && s1[len1 - 1] == s2[len2 - 1]) {
    --len1;
    --len2;
  }
  int32_t start = 0;
  while (start < len1 && s1[start] == s2[start]) ++start;
  s1 = s1.substr(start, len1 - start);
  s2 = s2.substr(start, len2 - start);
}

// Bounded result when at least one text is empty.
double EmptyBounded(std::string_view s1, std::string_view s2,
                    double maxDistance) {
  // With one text empty, the distance is the other text's length, or -1 beyond the limit.
  if (s1.empty()) {
    if (s2.empty()) return 0;
    double n = static_cast<double>(Len(s2));
    return n <= maxDistance ? n : -1;
  }
  double n = static_cast<double>(Len(s1));
  return n <= maxDistance ? n : -1;
}

// Whole-number limit of a positive maximum, rounded up.
int32_t Limit(double maxDistance) {
  // A fractional maximum rounds up (2.5 gives 3); values past int32 clamp to INT32_MAX.
  double c = std::ceil(maxDistance);
  if (c > 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(c);
}

int32_t Min3(int32_t a, int32_t b, int32_t c) { return std::min(a, std::min(b, c)); }

// The steps both calculators share around their row computations: `grow`
// sizes the rows, `full` and `banded` are the unbounded and banded kernels.
template <class Grow, class Full>
double UnboundedDistance(std::string_view s1, std::string_view s2, Grow grow, Full full) {
  if (s1.empty()) return Len(s2);
  if (s2.empty()) return Len(s1);
  Order(s1, s2);
  Trim(s1, s2);
  if (s1.empty()) return Len(s2);
  grow(Len(s2));
  return full(s1, s2, Len(s1), Len(s2));
}

template <class Grow, class Full, class Banded>
double BoundedDistance(std::string_view s1, std::string_view s2, double maxDistance, Grow grow,
                       Full full, Banded banded) {
  if (s1.empty() || s2.empty()) return EmptyBounded(s1, s2, maxDistance);
  // A zero, negative or NaN maximum lets only identical texts through, at distance 0.
  if (!(maxDistance > 0)) return s1 == s2 ? 0 : -1;  // also NaN
  const int32_t limit = Limit(maxDistance);
  Order(s1, s2);
  // The length difference is a lower bound on the distance: lengths 3 and 8 with limit 4 give -1
  // before any row work.
  if (Len(s2) - Len(s1) > limit) return -1;
  Trim(s1, s2);
  const int32_t len1 = Len(s1);
  const int32_t len2 = Len(s2);
  if (len1 == 0) return len2 <= limit ? len2 : -1;
  grow(len2);
  // The band only pays off when the limit is smaller than the row; otherwise every cell could be
  // within it.
  if (limit < len2) return banded(s1, s2, len1, len2, limit);
  return full(s1, s2, len1, len2);
}

}  // namespace

// ---- DamerauOSA --------------------------------------------------------

void DamerauOSA::Grow(int32_t len2) {
  // Rows are reallocated only when too short; the kernels write the first len2 entries before
  // reading them.
  if (static_cast<int32_t>(costs.size()) < len2) costs.assign(len2, 0);
  if (static_cast<int32_t>(transpositionCosts.size()) < len2)
    transpositionCosts.assign(len2, 0);
}

double DamerauOSA::Distance(std::string_view s1, std::string_view s2) {
  return UnboundedDistance(
      s1, s2, [this](int32_t n) { Grow(n); },
      [this](std::string_view a, std::string_view b, int32_t l1, int32_t l2) {
        return Distance(a, b, l1, l2);
      });
}

double DamerauOSA::Distance(std::string_view s1, std::string_view s2,
                            double maxDistance) {
  return BoundedDistance(
      s1, s2, maxDistance, [this](int32_t n) { Grow(n); },
      [this](std::string_view a, std::string_view b, int32_t l1, int32_t l2) {
        return Distance(a, b, l1, l2);
      },
      [this](std::string_view a, std::string_view b, int32_t l1, int32_t l2, int32_t max) {
        return Distance(a, b, l1, l2, max);
      });
}

int32_t DamerauOSA::Distance(std::string_view a, std::string_view b,
                             int32_t len1, int32_t len2) {
  int32_t* cost = costs.data();
  int32_t* tcost = transpositionCosts.data();
  // cost[j] holds the previous row's value for column j; the first row is j + 1 insertions.
  for (int32_t j = 0; j < len2; ++j) cost[j] = j + 1;
  int32_t current = 0;
  unsigned char c1 = kBlank;
  for (int32_t i = 0; i < len1; ++i) {
    const unsigned char prev1 = c1;
    c1 = static_cast<unsigned char>(a[i]);
    unsigned char c2 = kBlank;
    // left starts as the previous row's column -1 value; starting above at i rather than i + 1
    // never changes the minimum, because that diagonal term is already i.
    int32_t left = i;
    int32_t above = i;
    int32_t nextTrans = 0;
    for (int32_t j = 0; j < len2; ++j) {
      // tcost[j] is overwritten with the previous row's column j-1 value, and the value it held
      // before is read one column later, giving the cell two rows and two columns back that a swap
      // extends.
      const int32_t trans = nextTrans;
      nextTrans = tcost[j];
      current = left;
      tcost[j] = left;
      left = cost[j];
      const unsigned char prev2 = c2;
      c2 = static_cast<unsigned char>(b[j]);
      if (c1 != c2) {
        current = Min3(current, above, left) + 1;
        // For "ab" and "ba" this gives 1 where plain Levenshtein gives 2.
        if (i > 0 && j > 0 && c1 == prev2 && prev1 == c2 && trans + 1 < current)
          current = trans + 1;
      }
      cost[j] = current;
      above = current;
    }
  }
  // After the last cell, current is the bottom-right value: the distance.
  return current;
}

int32_t DamerauOSA::Distance(std::string_view a, std::string_view b,
                             int32_t len1, int32_t len2, int32_t maxDistance) {
  const int32_t m = maxDistance;
  int32_t* cost = costs.data();
  int32_t* tcost = transpositionCosts.data();
  // Columns from m on start at m + 1, already past the limit, so cells the band has not yet
  // reached read as over the limit.
  for (int32_t j = 0; j < m; ++j) cost[j] = j + 1;
  for (int32_t j = m; j < len2; ++j) cost[j] = m + 1;
  const int32_t diff = len2 - len1;
  // The band's right edge grows by one per row up to len2; its left edge moves right once i passes
  // offset. With len1 5, len2 7 and m 3: rows cover columns 0-3, 0-4, 1-5, 2-6, 3-6.
  const int32_t offset = m - diff;
  int32_t bandStart = 0;
  int32_t bandEnd = m;
  int32_t current = 0;
  unsigned char c1 = kBlank;
  for (int32_t i = 0; i < len1; ++i) {
    const unsigned char prev1 = c1;
    c1 = static_cast<unsigned char>(a[i]);
    unsigned char c2 = kBlank;
    int32_t left = i;
    int32_t above = i;
    int32_t nextTrans = 0;
    if (i > offset) ++bandStart;
    if (bandEnd < len2) ++bandEnd;
    for (int32_t j = bandStart; j < bandEnd; ++j) {
      const int32_t trans = nextTrans;
      nextTrans = tcost[j];
      current = left;
      tcost[j] = left;
      left = cost[j];
      const unsigned char prev2 = c2;
      c2 = static_cast<unsigned char>(b[j]);
      if (c1 != c2) {
        current = Min3(current, above, left) + 1;
        if (i > 0 && j > 0 && c1 == prev2 && prev1 == c2 && trans + 1 < current)
          current = trans + 1;
      }
      cost[j] = current;
      above = current;
    }
    // cost[i + diff] is the cell on the diagonal that ends at the bottom-right corner; once it
    // exceeds m the search stops with -1.
    if (cost[i + diff] > m) return -1;
  }
  return current <= m ? current : -1;
}

// ---- Levenshtein -------------------------------------------------------

void Levenshtein::Grow(int32_t len2) {
  if (static_cast<int32_t>(costs.size()) < len2) costs.assign(len2, 0);
}

double Levenshtein::Distance(std::string_view s1, std::string_view s2) {
  return UnboundedDistance(
      s1, s2, [this](int32_t n) { Grow(n); },
      [this](std::string_view a, std::string_view b, int32_t l1, int32_t l2) {
        return Distance(a, b, l1, l2);
      });
}

double Levenshtein::Distance(std::string_view s1, std::string_view s2,
                             double maxDistance) {
  return BoundedDistance(
      s1, s2, maxDistance, [this](int32_t n) { Grow(n); },
      [this](std::string_view a, std::string_view b, int32_t l1, int32_t l2) {
        return Distance(a, b, l1, l2);
      },
      [this](std::string_view a, std::string_view b, int32_t l1, int32_t l2, int32_t max) {
        return Distance(a, b, l1, l2, max);
      });
}

double Levenshtein::Similarity(std::string_view s1, std::string_view s2) {
  if (s1.empty()) return s2.empty() ? 1.0 : 0.0;
  if (s2.empty()) return 0.0;
  Order(s1, s2);
  const int32_t whole = Len(s2);
  Trim(s1, s2);
  // With the shorter text used up by the common ends, the rest of the longer
  // one is all inserted.
  int32_t d = Len(s2);
  if (!s1.empty()) {
    Grow(d);
    d = Distance(s1, s2, Len(s1), d);
  }
  // "kitten" and "sitting": distance 3 over whole 7 gives about 0.571.
  return 1.0 - static_cast<double>(d) / static_cast<double>(whole);
}

double Levenshtein::Similarity(std::string_view s1, std::string_view s2,
                               double minSimilarity) {
  // Throws a std::string, not a std::exception type.
  if (!(minSimilarity >= 0 && minSimilarity <= 1))  // also NaN
    throw std::string("minSimilarity must be in range 0 to 1.0");
  if (s1.empty() || s2.empty()) return s1.empty() && s2.empty() ? 1.0 : 0.0;
  Order(s1, s2);
  const int32_t whole = Len(s2);
  // Most edits allowed; the tiny addition keeps whole 10 with minSimilarity 0.9 (10 *
  // 0.09999999999999998) from truncating to 0 instead of 1.
  const int32_t limit =
      static_cast<int32_t>(whole * (1 - minSimilarity) + 0.0000000001);
  if (whole - Len(s1) > limit) return -1.0;
  // With no edits allowed, only identical texts qualify.
  if (limit == 0) return s1 == s2 ? 1.0 : -1.0;
  Trim(s1, s2);
  const int32_t len1 = Len(s1);
  const int32_t len2 = Len(s2);
  // The shorter text was used up by the common ends, so the rest of the longer one is all
  // inserted.
  if (len1 == 0) return 1.0 - static_cast<double>(len2) / static_cast<double>(whole);
  Grow(len2);
  const int32_t d = limit < len2 ? Distance(s1, s2, len1, len2, limit)
                                 : Distance(s1, s2, len1, len2);
  // The banded kernel's -1 means the distance exceeded the limit.
  if (d < 0) return -1.0;
  return 1.0 - static_cast<double>(d) / static_cast<double>(whole);
}

int32_t Levenshtein::Distance(std::string_view a, std::string_view b,
                              int32_t len1, int32_t len2) {
  int32_t* cost = costs.data();
  // Same row scheme as the swap-aware kernel, without the transposition row.
  for (int32_t j = 0; j < len2; ++j) cost[j] = j + 1;
  int32_t current = 0;
  for (int32_t i = 0; i < len1; ++i) {
    int32_t diag = i;
    int32_t above = i;
    const char c1 = a[i];
    for (int32_t j = 0; j < len2; ++j) {
      // current takes the previous row's column j-1 value, kept when the characters match; diag
      // then takes the previous row's column j.
      current = diag;
      diag = cost[j];
      if (b[j] != c1) current = Min3(current, above, diag) + 1;
      cost[j] = current;
      above = current;
    }
  }
  return current;
}

int32_t Levenshtein::Distance(std::string_view a, std::string_view b,
                              int32_t len1, int32_t len2, int32_t maxDistance) {
  const int32_t m = maxDistance;
  int32_t* cost = costs.data();
  for (int32_t j = 0; j < m; ++j) cost[j] = j + 1;
  // Cells beyond the band start over the limit, as in the swap-aware kernel.
  for (int32_t j = m; j < len2; ++j) cost[j] = m + 1;
  const int32_t diff = len2 - len1;
  const int32_t offset = m - diff;
  int32_t bandStart = 0;
  int32_t bandEnd = m;
  int32_t current = 0;
  for (int32_t i = 0; i < len1; ++i) {
    int32_t diag = i;
    int32_t above = i;
    const char c1 = a[i];
    if (i > offset) ++bandStart;
    if (bandEnd < len2) ++bandEnd;
    for (int32_t j = bandStart; j < bandEnd; ++j) {
      current = diag;
      diag = cost[j];
      if (b[j] != c1) current = Min3(current, above, diag) + 1;
      cost[j] = current;
      above = current;
    }
    // Stops as soon as the diagonal cell toward the corner exceeds the limit.
    if (cost[i + diff] > m) return -1;
  }
  // The last row can end above m even though the per-row check on the corner diagonal passed for
  // earlier rows.
  return current <= m ? current : -1;
}

// ---- EditDistance ------------------------------------------------------

EditDistance::EditDistance(int32_t algorithm_) : algorithm(algorithm_) {
  // 1 selects optimal string alignment and 0 Levenshtein; any other number throws a std::string.
  if (algorithm == 1) {
    calculator = &osaCalculator;
  } else if (algorithm == 0) {
    calculator = &levenshteinCalculator;
  } else {
    throw std::string("Unknown distance algorithm.");
  }
}

int32_t EditDistance::Compare(std::string_view s1, std::string_view s2,
                              int32_t maxDistance) {
  // Kernel results are whole numbers, so the cast loses nothing; -1 means farther apart than
  // maxDistance.
  return static_cast<int32_t>(
      calculator->Distance(s1, s2, static_cast<double>(maxDistance)));
}

}  // namespace veltrio
