// Result record of the word segmentation of the spelling index.
#pragma once

#include <cstdint>
#include <iosfwd>  // std::istream, taken by the index's loaders
#include <string>

namespace veltrio {

// One way of cutting a text into words.
struct Info {
  std::string segmentedString;  // the parts, one blank between them
  std::string correctedString;  // the corrected word of every part
  int32_t distanceSum = 0;      // corrections + inserted blanks + removed white space
  double probabilityLogSum = 0.0;  // sum of the parts' log10 probabilities
};

}  // namespace veltrio
