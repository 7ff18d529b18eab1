// Edit distances over byte strings: optimal string alignment (DamerauOSA) and
// Levenshtein, each unbounded and bounded, plus the Levenshtein similarity.
// Distances are whole numbers carried as doubles; -1 means "beyond the maximum".
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace veltrio {

class IDistance {
 public:
  virtual ~IDistance() = default;
  virtual double Distance(std::string_view s1, std::string_view s2) = 0;
  virtual double Distance(std::string_view s1, std::string_view s2,
                          double maxDistance) = 0;
};

class ISimilarity {
 public:
  virtual ~ISimilarity() = default;
  virtual double Similarity(std::string_view s1, std::string_view s2) = 0;
  // Throws the std::string "minSimilarity must be in range 0 to 1.0" for a
  // minimum outside [0, 1].
  virtual double Similarity(std::string_view s1, std::string_view s2,
                            double minSimilarity) = 0;
};

// Insertion, deletion, substitution and exchange of two adjacent bytes, each
// costing 1, with no part of the text edited twice.
class DamerauOSA : public IDistance {
 public:
  double Distance(std::string_view s1, std::string_view s2) override;
  double Distance(std::string_view s1, std::string_view s2,
                  double maxDistance) override;

 protected:
  // Row computations on trimmed texts a (len1 >= 1) and b (len2 >= len1).
  int32_t Distance(std::string_view a, std::string_view b, int32_t len1,
                   int32_t len2);
  // Banded form, only for maxDistance < len2; -1 beyond maxDistance.
  int32_t Distance(std::string_view a, std::string_view b, int32_t len1,
                   int32_t len2, int32_t maxDistance);

 private:
  void Grow(int32_t len2);

  std::vector<int32_t> costs;
  std::vector<int32_t> transpositionCosts;
};

// Insertion, deletion and substitution of one byte, each costing 1.
class Levenshtein : public IDistance, public ISimilarity {
 public:
  double Distance(std::string_view s1, std::string_view s2) override;
  double Distance(std::string_view s1, std::string_view s2,
                  double maxDistance) override;
  double Similarity(std::string_view s1, std::string_view s2) override;
  double Similarity(std::string_view s1, std::string_view s2,
                    double minSimilarity) override;

 protected:
  int32_t Distance(std::string_view a, std::string_view b, int32_t len1,
                   int32_t len2);
  int32_t Distance(std::string_view a, std::string_view b, int32_t len1,
                   int32_t len2, int32_t maxDistance);

 private:
  void Grow(int32_t len2);

  std::vector<int32_t> costs;
};

// The distance calculator of one lookup: algorithm 1 selects optimal string
// alignment, 0 Levenshtein; any other value throws the std::string
// "Unknown distance algorithm.".
class EditDistance {
 public:
  explicit EditDistance(int32_t algorithm);
  EditDistance(const EditDistance&) = delete;
  EditDistance& operator=(const EditDistance&) = delete;

  // Bounded distance truncated to an integer; negative when beyond maxDistance.
  int32_t Compare(std::string_view s1, std::string_view s2, int32_t maxDistance);

  int32_t algorithm;
  IDistance* calculator;
  DamerauOSA osaCalculator;
  Levenshtein levenshteinCalculator;
};

}  // namespace veltrio
