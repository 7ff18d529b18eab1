// JSON answers of the document requests: detection, extraction and
// verification, pretty-printed with members in building order. Texts that
// are not valid UTF-8 are written with U+FFFD in place of the bad bytes.
#pragma once

#include <optional>
#include <string>

#include "VeltrioSDK/IDocumentClassifier.h"

namespace veltrio {

// "HIGH", "MEDIUM", "LOW" for exactly "1", "2", "3"; "UNKNOWN" for any other
// text and for none.
std::string levelLabel(const std::optional<std::string>& level);

// "STATUS", "DESCRIPTION", "TYPE", "CONFIDENCE", "OCR_QUALITY" and
// "PREDICTED_DOCS" (kind -> level label, the last pair of a kind wins; pairs
// without a key are skipped). Always answers; the optional stays for callers
// that treat a failed build as no answer.
std::optional<std::string> createDetectionJSON(const ResultDocument& result);

// The detection answer and "KEY_VALUES": answer key -> value, the last pair
// of a key wins and a last pair without a value drops the key.
std::optional<std::string> createExtractionJSON(const ResultDocument& result);

// "STATUS" (the outcome), "DESCRIPTION" ("Verified Successfully" or
// "Verification Failed"), "CONFIDENCE" (the label of `confidence`) and
// "OCR_QUALITY".
std::optional<std::string> createVerificationJSON(bool verified,
                                                  const std::optional<std::string>& confidence);

}  // namespace veltrio
