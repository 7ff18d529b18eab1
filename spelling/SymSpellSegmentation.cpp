// Word segmentation: cuts text whose words run together into corrected words,
// choosing the smallest total edit distance, then the highest probability.
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "spelling/SymSpell.h"

namespace veltrio {

namespace {

// Size of the corpus the word counts are taken from.
constexpr double N = 1024908267229.0;

bool IsSpace(unsigned char b) { return b == ' ' || (b >= '\t' && b <= '\r'); }

// The last part of a composition: input[start, start + length) with its
// correction, and the composition it extends. Compositions share their
// earlier parts, so a row costs no copy of the text before it.
struct PartNode {
  int64_t prev = -1;
  size_t start = 0;
  size_t length = 0;
  bool corrected = false;  // word holds the correction; else the part stands
  std::string word;
  int64_t refs = 0;
};

// The best composition known for one end position.
struct Composition {
  int64_t last = -1;  // its last part; -1 for none
  int64_t distanceSum = 0;
  double probabilityLogSum = 0.0;
};

// Reference-counted part nodes; a node no composition reaches is reused.
class PartPool {
 public:
  int64_t Make(int64_t prev, size_t start, size_t length, const std::string* correction) {
    int64_t n;
    if (!free_.empty()) {
      n = free_.back();
      free_.pop_back();
    } else {
      n = static_cast<int64_t>(nodes_.size());
      nodes_.emplace_back();
    }
    PartNode& node = nodes_[static_cast<size_t>(n)];
    node.prev = prev;
    node.start = start;
    node.length = length;
    node.corrected = correction != nullptr;
    if (correction != nullptr) node.word = *correction;
    node.refs = 1;
    if (prev >= 0) ++nodes_[static_cast<size_t>(prev)].refs;
    return n;
  }

  // Drops one reference to n, and to its earlier parts as they fall free;
  // iterative, so long chains need no deep stack.
  void Release(int64_t n) {
    while (n >= 0) {
      PartNode& node = nodes_[static_cast<size_t>(n)];
      if (--node.refs > 0) return;
      free_.push_back(n);
      node.word.clear();
      n = node.prev;
    }
  }

  const PartNode& operator[](int64_t n) const { return nodes_[static_cast<size_t>(n)]; }

 private:
  std::vector<PartNode> nodes_;
  std::vector<int64_t> free_;
};

// Appends the part input[start, start + length) without its white space.
void AppendPart(std::string_view input, size_t start, size_t length, std::string& out) {
  for (const char b : input.substr(start, length))
    if (!IsSpace(static_cast<unsigned char>(b))) out.push_back(b);
}

}  // namespace

Info SymSpell::WordSegmentation(std::string_view input) const {
  return WordSegmentation(input, maxDictionaryEditDistance, maxLength);
}

Info SymSpell::WordSegmentation(std::string_view input, int32_t maxEditDistance) const {
  return WordSegmentation(input, maxEditDistance, maxLength);
}

Info SymSpell::WordSegmentation(std::string_view input, int32_t maxEditDistance,
                                int32_t maxSegmentationWordLength) const {
  // Nothing to cut, or nothing to cut it into.
  if (input.empty() || maxSegmentationWordLength < 1) return Info();
  if (maxEditDistance > maxDictionaryEditDistance) throw std::invalid_argument("maxEditDistance");
  if (words.empty()) return Info();

  const int64_t L = static_cast<int64_t>(input.size());
  const int64_t maxPart = maxSegmentationWordLength;
  // One composition per end position within reach of the longest part,
  // reused circularly: during row j, compositions[c] ends at j.
  const int64_t A = std::min(L, maxPart);
  std::vector<Composition> compositions(static_cast<size_t>(A));
  PartPool pool;
  int64_t c = -1;

  std::string part;
  for (int64_t j = 0; j < L; ++j) {
    const int64_t last = std::min(L - j, maxPart);
    part.clear();
    int64_t sep = 1;      // 0 when a white-space byte opens the part
    int64_t removed = 0;  // white-space bytes removed from inside the part
    for (int64_t i = 1; i <= last; ++i) {
      const char byte = input[static_cast<size_t>(j + i - 1)];
      if (!IsSpace(static_cast<unsigned char>(byte))) {
        part.push_back(byte);
      } else if (i == 1) {
        sep = 0;
      } else {
        ++removed;
      }

      int64_t ed = removed;
      double logp;
      const std::vector<SuggestItem> found = Lookup(part, Verbosity::Top, maxEditDistance, false);
      if (!found.empty()) {
        ed += found[0].distance;
        logp = std::log10(static_cast<double>(found[0].count) / N);
      } else {
        // Estimate for a word never seen.
        ed += static_cast<int64_t>(part.size());
        logp = std::log10(10.0 / (std::pow(10.0, static_cast<double>(part.size())) * N));
      }
      const std::string* correction = found.empty() ? nullptr : &found[0].term;

      const auto dest = static_cast<size_t>((c + i) % A);
      if (j == 0) {
        const int64_t node = pool.Make(-1, 0, static_cast<size_t>(i), correction);
        pool.Release(compositions[dest].last);
        compositions[dest] = {node, ed, logp};
        continue;
      }
      const Composition prev = compositions[static_cast<size_t>(c)];
      const Composition& cur = compositions[dest];
      const int64_t joined = prev.distanceSum + sep + ed;
      const double joinedLog = prev.probabilityLogSum + logp;
      if (i == maxPart ||
          ((prev.distanceSum + ed == cur.distanceSum || joined == cur.distanceSum) &&
           cur.probabilityLogSum < joinedLog) ||
          joined < cur.distanceSum) {
        const int64_t node =
            pool.Make(prev.last, static_cast<size_t>(j), static_cast<size_t>(i), correction);
        pool.Release(compositions[dest].last);
        compositions[dest] = {node, joined, joinedLog};
      }
    }
    c = c + 1 == A ? 0 : c + 1;
  }

  const Composition& best = compositions[static_cast<size_t>(c)];
  std::vector<int64_t> chain;
  for (int64_t n = best.last; n >= 0; n = pool[n].prev) chain.push_back(n);
  std::reverse(chain.begin(), chain.end());

  Info info;
  for (size_t k = 0; k < chain.size(); ++k) {
    const PartNode& node = pool[chain[k]];
    if (k > 0) {
      info.segmentedString.push_back(' ');
      info.correctedString.push_back(' ');
    }
    const size_t before = info.segmentedString.size();
    AppendPart(input, node.start, node.length, info.segmentedString);
    if (node.corrected)
      info.correctedString += node.word;
    else
      info.correctedString.append(info.segmentedString, before, std::string::npos);
  }
  info.distanceSum = static_cast<int32_t>(std::clamp<int64_t>(best.distanceSum, INT32_MIN, INT32_MAX));
  info.probabilityLogSum = best.probabilityLogSum;
  return info;
}

}  // namespace veltrio
