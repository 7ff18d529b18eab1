// Bounded edit distances against their unbounded forms, for both
// calculators: the bounded result is the unbounded one when that is within
// the maximum, else -1. Same for the bounded similarity. Input: one byte
// placing the split between the two texts, one byte for the maximum, then
// the bytes of both texts.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "spelling/EditDistance.h"

using namespace veltrio;

namespace {

// Bounded distance for a maximum m, from the unbounded distance u.
double expected(std::string_view a, std::string_view b, double u, double m) {
  if (a.empty() || b.empty()) {
    if (a.empty() && b.empty()) return 0;
    return u <= m ? u : -1;
  }
  if (m <= 0) return a == b ? 0 : -1;
  return u <= std::ceil(m) ? u : -1;
}

template <typename Calculator>
void checkDistance(Calculator& fresh, Calculator& reused, std::string_view a, std::string_view b,
                   double m) {
  const double u = fresh.Distance(a, b);
  FUZZ_CHECK(u >= 0 && u == std::floor(u));
  FUZZ_CHECK(u <= static_cast<double>(std::max(a.size(), b.size())));
  FUZZ_CHECK(fresh.Distance(b, a) == u);
  const double want = expected(a, b, u, m);
  // One calculator kept across calls, as the lookups use it, and new ones.
  FUZZ_CHECK(reused.Distance(a, b, m) == want);
  Calculator other;
  FUZZ_CHECK(other.Distance(b, a, m) == want);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static DamerauOSA* reusedOsa = new DamerauOSA;
  static Levenshtein* reusedLev = new Levenshtein;

  fuzz::Input in(data, size);
  const uint8_t split = in.byte();
  const uint8_t maxByte = in.byte();
  const std::string both = in.rest();
  const size_t cut = both.empty() ? 0 : split % (both.size() + 1);
  const std::string_view a(both.data(), cut);
  const std::string_view b(both.data() + cut, both.size() - cut);

  // Whole maxima from -2 up, and a fraction now and then.
  double m = static_cast<double>(maxByte & 0x3f) - 2;
  if (maxByte & 0x40) m += 0.25;
  if (maxByte == 0xff) m = 1e12;

  DamerauOSA osa;
  checkDistance(osa, *reusedOsa, a, b, m);
  Levenshtein lev;
  checkDistance(lev, *reusedLev, a, b, m);

  // The optimal string alignment never exceeds Levenshtein.
  FUZZ_CHECK(osa.Distance(a, b) <= lev.Distance(a, b));

  // Lookup's calculator: the bounded alignment, truncated.
  EditDistance compare(1);
  const int32_t limit = maxByte & 0x0f;
  const double u = osa.Distance(a, b);
  const int32_t got = compare.Compare(a, b, limit);
  FUZZ_CHECK(got == static_cast<int32_t>(expected(a, b, u, limit)));

  // Bounded similarity: -1 or the unbounded similarity.
  const double minSimilarity = static_cast<double>(maxByte % 101) / 100.0;
  const double s = lev.Similarity(a, b);
  FUZZ_CHECK(s >= 0 && s <= 1);
  const double bounded = lev.Similarity(a, b, minSimilarity);
  FUZZ_CHECK(bounded == -1 || bounded == s);
  return 0;
}
