// Compound lookup: corrects a line word by word, joining words broken by a
// stray blank and splitting words that run together.
#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "spelling/EditDistance.h"
#include "spelling/SymSpell.h"

namespace veltrio {

namespace {

// Size of the corpus the word counts are taken from; count / N is a word's
// probability.
constexpr double N = 1024908267229.0;

// v truncated to int64, saturating (NaN gives 0).
int64_t TruncateCount(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 9223372036854775808.0) return INT64_MAX;
  if (v < -9223372036854775808.0) return INT64_MIN;
  return static_cast<int64_t>(v);
}

int64_t SaturatingAdd(int64_t count, int64_t extra) {
  return count > INT64_MAX - extra ? INT64_MAX : count + extra;
}

int32_t Above(int32_t maxEditDistance) {
  return maxEditDistance < INT32_MAX ? maxEditDistance + 1 : INT32_MAX;
}

// A term that nothing corrects: it stays itself, beyond the maximum, with a
// count of 10 / 10^length.
SuggestItem NotFound(std::string_view term, int32_t maxEditDistance) {
  return SuggestItem(std::string(term), Above(maxEditDistance),
                     TruncateCount(10.0 / std::pow(10.0, static_cast<double>(term.size()))));
}

// Whether whole is left followed directly by right.
bool IsConcatenation(std::string_view left, std::string_view right, std::string_view whole) {
  return left.size() + right.size() == whole.size() && whole.starts_with(left) &&
         whole.ends_with(right);
}

bool IsSpace(unsigned char b) { return b == ' ' || (b >= '\t' && b <= '\r'); }

// The unbounded distance of a and b. Banded passes with a growing maximum
// cost about length x distance, so that a long line close to its correction
// stays cheap; the full computation settles the rest.
int32_t LineDistance(IDistance& calculator, std::string_view a, std::string_view b) {
  const double longest = static_cast<double>(std::max(a.size(), b.size()));
  for (double m = 16; m < longest; m *= 4) {
    const double d = calculator.Distance(a, b, m);
    if (d >= 0) return static_cast<int32_t>(d);
  }
  return static_cast<int32_t>(std::min(calculator.Distance(a, b), 2147483647.0));
}

}  // namespace

std::vector<SuggestItem> SymSpell::LookupCompound(std::string_view input) const {
  return LookupCompound(input, maxDictionaryEditDistance);
}

std::vector<SuggestItem> SymSpell::LookupCompound(std::string_view input,
                                                  int32_t maxEditDistance) const {
  const std::vector<std::string> terms = ParseWords(input);
  EditDistance distanceComparer(distanceAlgorithm);

  std::vector<SuggestItem> parts;
  bool joined = false;
  for (size_t i = 0; i < terms.size(); ++i) {
    const std::string& t = terms[i];
    const std::vector<SuggestItem> single = Lookup(t, Verbosity::Top, maxEditDistance, false);

    // Joined with the term before, as one word broken by a stray blank.
    if (i > 0 && !joined) {
      const std::vector<SuggestItem> combined =
          Lookup(terms[i - 1] + t, Verbosity::Top, maxEditDistance, false);
      if (!combined.empty()) {
        const SuggestItem& previous = parts.back();
        const SuggestItem current = single.empty() ? NotFound(t, maxEditDistance) : single[0];
        const int64_t sum = static_cast<int64_t>(previous.distance) + current.distance;
        const int64_t joinedDistance = static_cast<int64_t>(combined[0].distance) + 1;
        if (sum >= 0 &&
            (joinedDistance < sum ||
             (joinedDistance == sum &&
              static_cast<double>(combined[0].count) >
                  static_cast<double>(current.count) *
                      (static_cast<double>(previous.count) / N)))) {
          parts.back() = combined[0];
          parts.back().distance = static_cast<int32_t>(joinedDistance);
          joined = true;
          continue;
        }
      }
    }
    joined = false;

    if (!single.empty() && (single[0].distance == 0 || t.size() == 1)) {
      parts.push_back(single[0]);
      continue;
    }
    // A best with count 0 counts as none.
    SuggestItem best = single.empty() ? SuggestItem() : single[0];
    if (t.size() < 2) {
      parts.push_back(NotFound(t, maxEditDistance));
      continue;
    }

    // Split in two, as two words run together.
    const std::string_view term(t);
    for (size_t j = 1; j < term.size(); ++j) {
      const std::vector<SuggestItem> left =
          Lookup(term.substr(0, j), Verbosity::Top, maxEditDistance, false);
      if (left.empty()) continue;
      const std::vector<SuggestItem> right =
          Lookup(term.substr(j), Verbosity::Top, maxEditDistance, false);
      if (right.empty()) continue;

      SuggestItem split;
      split.term = left[0].term + ' ' + right[0].term;
      int32_t d = distanceComparer.Compare(t, split.term, maxEditDistance);
      if (d < 0) d = Above(maxEditDistance);
      if (best.count != 0) {
        if (d > best.distance) continue;
        if (d < best.distance) best.count = 0;
      }
      split.distance = d;

      const bool rejoinsTerm = IsConcatenation(left[0].term, right[0].term, term);
      if (auto bigram = bigrams.find(split.term); bigram != bigrams.end()) {
        split.count = bigram->second;
        // A pair that only re-splits the term, or keeps its correction,
        // must not lose against that correction.
        if (!single.empty()) {
          if (rejoinsTerm)
            split.count = std::max(split.count, SaturatingAdd(single[0].count, 2));
          else if (left[0].term == single[0].term || right[0].term == single[0].term)
            split.count = std::max(split.count, SaturatingAdd(single[0].count, 1));
        } else if (rejoinsTerm) {
          split.count = std::max(split.count,
                                 SaturatingAdd(std::max(left[0].count, right[0].count), 2));
        }
      } else {
        // Two independent words.
        split.count = std::min(
            bigramCountMin,
            TruncateCount(static_cast<double>(right[0].count) *
                          (static_cast<double>(left[0].count) / N)));
      }
      if (split.count > best.count) best = std::move(split);
    }
    parts.push_back(best.count != 0 ? std::move(best) : NotFound(t, maxEditDistance));
  }

  std::string text;
  double p = N;
  for (const SuggestItem& part : parts) {
    text += part.term;
    text += ' ';
    p *= static_cast<double>(part.count) / N;
  }
  while (!text.empty() && IsSpace(static_cast<unsigned char>(text.back()))) text.pop_back();
  const int32_t distance = LineDistance(*distanceComparer.calculator, input, text);
  return {SuggestItem(std::move(text), distance, TruncateCount(p))};
}

}  // namespace veltrio
