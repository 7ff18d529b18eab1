/*
 * Checks the DamerauOSA and Levenshtein calculators against hand-worked cases and against
 * full-matrix reference implementations. Distance with a maximum returns -1 once the distance
 * exceeds it. A fractional maximum rounds up, and NaN accepts only equal texts. Similarity scales
 * the distance by the longer length and returns -1 below a minimum, and the EditDistance wrapper
 * picks a calculator by algorithm number.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "spelling/EditDistance.h"

namespace veltrio {
namespace {

// Plain full-matrix references, independent of the calculators under test.
int ReferenceOsa(const std::string& a, const std::string& b) {
  // d[i][j] is the distance between the first i bytes of a and the first j of b. The extra step
  // lets one adjacent swap cost 1. Example: "ab" vs "ba" gives d[2][2] = d[0][0] + 1 = 1.
  const size_t n = a.size(), m = b.size();
  std::vector<std::vector<int>> d(n + 1, std::vector<int>(m + 1));
  for (size_t i = 0; i <= n; ++i) d[i][0] = static_cast<int>(i);
  for (size_t j = 0; j <= m; ++j) d[0][j] = static_cast<int>(j);
  for (size_t i = 1; i <= n; ++i) {
    for (size_t j = 1; j <= m; ++j) {
      const int cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[n][m];
}

// Single-row Levenshtein. diag keeps d[i-1][j] from the previous row before row[j] is overwritten,
// so it serves as the diagonal for the next column. Here "ab" vs "ba" gives 2.
int ReferenceLevenshtein(const std::string& a, const std::string& b) {
  std::vector<int> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = static_cast<int>(j);
  for (size_t i = 1; i <= a.size(); ++i) {
    int diag = row[0];
    row[0] = static_cast<int>(i);
    for (size_t j = 1; j <= b.size(); ++j) {
      const int up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diag = up;
    }
  }
  return row[b.size()];
}

struct DistanceCase {
  const char* s1;
  const char* s2;
  double max;  // kUnbounded for the unbounded operation
  double osa;
  double levenshtein;
};

// A sentinel compared with ==, so rows must use exactly this constant to reach the unbounded
// overloads.
constexpr double kUnbounded = 1e300;

TEST(EditDistanceTest, DistancesOfBothCalculators) {
  // Negative maxima still accept equal texts at 0. A swap within maximum 1 passes for OSA (1) but
  // not Levenshtein (2). "ca" vs "abc" is 3 under OSA, because a swapped pair cannot be edited
  // again. The last row checks that a byte above 0x7F swaps like any other.
  const DistanceCase cases[] = {
      {"", "", 2, 0, 0},
      {"", "", -5, 0, 0},
      {"abc", "", 2, -1, -1},
      {"abc", "", 3, 3, 3},
      {"", "abc", kUnbounded, 3, 3},
      {"abc", "", kUnbounded, 3, 3},
      {"abc", "abc", 0, 0, 0},
      {"abc", "abc", -1, 0, 0},
      {"ab", "ac", 0, -1, -1},
      {"ab", "ba", kUnbounded, 1, 2},
      {"ab", "ba", 1, 1, -1},
      {"abcdef", "abdcef", kUnbounded, 1, 2},
      {"ca", "abc", kUnbounded, 3, 3},
      {"abcd", "abdc", 1, 1, -1},
      {"abcdefgh", "abcdxyzh", 2, -1, -1},
      {"abcdefgh", "abcdxyzh", 3, 3, 3},
      {"a", "abcd", 2, -1, -1},     // length difference alone decides
      {"abc", "axy", 1.2, 2, 2},    // 1.2 rounds up to 2
      {"ab", "ac", 0.5, 1, 1},      // 0.5 rounds up to 1
      {"kitten", "sitting", kUnbounded, 3, 3},
      {"kitten", "sitting", 2, -1, -1},
      {"a b", "b a", kUnbounded, 2, 2},
      {"\xe9" "a", "a\xe9", 1, 1, -1},
  };
  DamerauOSA osa;
  Levenshtein lev;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.s1) + " | " + c.s2 + " | " +
                 (c.max == kUnbounded ? std::string("unbounded") : std::to_string(c.max)));
    // Unbounded rows call the two-argument overload, the others pass the maximum.
    if (c.max == kUnbounded) {
      EXPECT_EQ(osa.Distance(c.s1, c.s2), c.osa);
      EXPECT_EQ(lev.Distance(c.s1, c.s2), c.levenshtein);
    } else {
      EXPECT_EQ(osa.Distance(c.s1, c.s2, c.max), c.osa);
      EXPECT_EQ(lev.Distance(c.s1, c.s2, c.max), c.levenshtein);
    }
  }
}

TEST(EditDistanceTest, NanMaximumAcceptsOnlyEqualTexts) {
  DamerauOSA osa;
  Levenshtein lev;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(osa.Distance("abc", "abc", nan), 0);
  EXPECT_EQ(osa.Distance("abc", "abd", nan), -1);
  EXPECT_EQ(lev.Distance("abc", "abd", nan), -1);
  // A huge maximum still yields the true distance rather than failing.
  EXPECT_EQ(osa.Distance("abc", "abd", 1e12), 1);  // capped limit
}

// Random texts over a small alphabet with a blank and a byte above 0x7F, so
// that common prefixes, suffixes and exchanges are frequent.
std::string RandomText(std::mt19937& rng, int maxLen) {
  // Five symbols over at most 10 bytes make repeats and swaps common, so the prefix, suffix and
  // swap paths get used often.
  static const char kAlphabet[] = {'a', 'b', 'c', ' ', '\xe9'};
  std::uniform_int_distribution<int> len(0, maxLen);
  std::uniform_int_distribution<int> pick(0, 4);
  std::string s(static_cast<size_t>(len(rng)), 'a');
  for (char& c : s) c = kAlphabet[pick(rng)];
  return s;
}

TEST(EditDistanceTest, BoundedEqualsUnboundedWithinTheMaximum) {
  // A fixed seed keeps every failure reproducible.
  std::mt19937 rng(20240501);
  DamerauOSA osa;  // reused, so the kept cost lists of longer texts are exercised
  Levenshtein lev;
  for (int iter = 0; iter < 6000; ++iter) {
    const std::string a = RandomText(rng, 10);
    const std::string b = RandomText(rng, 10);
    const int refOsa = ReferenceOsa(a, b);
    const int refLev = ReferenceLevenshtein(a, b);
    ASSERT_EQ(osa.Distance(a, b), refOsa) << '"' << a << "\" \"" << b << '"';
    ASSERT_EQ(lev.Distance(a, b), refLev) << '"' << a << "\" \"" << b << '"';
    // Texts are at most 10 bytes, so m = 11 is never exceeded and always equals the unbounded
    // distance.
    for (int m = 1; m <= 11; ++m) {
      ASSERT_EQ(osa.Distance(a, b, m), refOsa <= m ? refOsa : -1)
          << '"' << a << "\" \"" << b << "\" max " << m;
      ASSERT_EQ(lev.Distance(a, b, m), refLev <= m ? refLev : -1)
          << '"' << a << "\" \"" << b << "\" max " << m;
    }
    // Maximum 0 must accept only identical texts.
    ASSERT_EQ(osa.Distance(a, b, 0), a == b ? 0 : -1);
  }
}

TEST(EditDistanceTest, Similarity) {
  Levenshtein lev;
  // Similarity is 1 minus distance over the longer length: kitten/sitting has distance 3 over 7.
  EXPECT_DOUBLE_EQ(lev.Similarity("kitten", "sitting"), 1.0 - 3.0 / 7.0);
  EXPECT_DOUBLE_EQ(lev.Similarity("abc", "abd"), 2.0 / 3.0);
  // The shorter text used up by the common ends: the rest is inserted.
  EXPECT_DOUBLE_EQ(lev.Similarity("ab", "abc"), 1.0 - 1.0 / 3.0);
  EXPECT_DOUBLE_EQ(lev.Similarity("abc", "abcxx"), 1.0 - 2.0 / 5.0);
  EXPECT_DOUBLE_EQ(lev.Similarity("ab", "abc", 0.5), 1.0 - 1.0 / 3.0);
  // 2/3 is below the 0.9 minimum, so the call returns -1.
  EXPECT_EQ(lev.Similarity("ab", "abc", 0.9), -1.0);
  // Two empty texts are fully similar, while one empty text gives 0.
  EXPECT_EQ(lev.Similarity("", ""), 1.0);
  EXPECT_EQ(lev.Similarity("a", ""), 0.0);
  EXPECT_EQ(lev.Similarity("", "a"), 0.0);
}

TEST(EditDistanceTest, SimilarityWithMinimum) {
  Levenshtein lev;
  EXPECT_DOUBLE_EQ(lev.Similarity("abc", "abd", 0.6), 2.0 / 3.0);
  EXPECT_EQ(lev.Similarity("abc", "abd", 0.7), -1.0);
  EXPECT_EQ(lev.Similarity("abc", "abc", 1.0), 1.0);
  // One substitution over 10 bytes gives exactly 0.9, which still meets a 0.9 minimum.
  EXPECT_DOUBLE_EQ(lev.Similarity("abcdefghij", "abcdefghiX", 0.9), 0.9);
  EXPECT_EQ(lev.Similarity("", "", 0.5), 1.0);
  EXPECT_EQ(lev.Similarity("a", "", 0.5), 0.0);
  // A length difference of 3 over 4 caps similarity at 0.25, below 0.5.
  EXPECT_EQ(lev.Similarity("a", "abcd", 0.5), -1.0);  // length difference beyond the limit
  // Through the similarity interface.
  ISimilarity& similarity = lev;
  EXPECT_DOUBLE_EQ(similarity.Similarity("abc", "abd", 0.6), 2.0 / 3.0);
}

TEST(EditDistanceTest, SimilarityRejectsMinimumOutsideZeroToOne) {
  Levenshtein lev;
  // Out-of-range and NaN minima throw a std::string, even for equal or empty texts, before any
  // comparison is made.
  for (double min : {-0.1, 1.5, std::numeric_limits<double>::quiet_NaN()}) {
    for (const char* s : {"", "abc"}) {
      try {
        lev.Similarity(s, s, min);
        ADD_FAILURE() << "no throw for " << min;
      } catch (const std::string& message) {
        EXPECT_EQ(message, "minSimilarity must be in range 0 to 1.0");
      }
    }
  }
}

// EditDistance(1) must select the OSA calculator and EditDistance(0) the Levenshtein one, and
// Compare must pass the maximum through. Any other number throws a std::string.
TEST(EditDistanceTest, LookupCalculatorChoosesByAlgorithm) {
  EditDistance osa(1);
  EditDistance lev(0);
  EXPECT_EQ(osa.calculator, &osa.osaCalculator);
  EXPECT_EQ(lev.calculator, &lev.levenshteinCalculator);
  EXPECT_EQ(osa.Compare("ab", "ba", 2), 1);
  EXPECT_EQ(lev.Compare("ab", "ba", 2), 2);
  EXPECT_EQ(lev.Compare("ab", "ba", 1), -1);
  try {
    EditDistance bad(2);
    ADD_FAILURE() << "no throw";
  } catch (const std::string& message) {
    EXPECT_EQ(message, "Unknown distance algorithm.");
  }
}

}  // namespace
}  // namespace veltrio
