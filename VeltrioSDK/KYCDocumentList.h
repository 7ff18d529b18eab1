// The names of the configured document kinds, read with the strict JSON
// reader from the plain kind list of the resource folder or from the
// document configuration asset. Neither touches the engine.
#pragma once

#include <QByteArray>
#include <optional>
#include <string>
#include <vector>

namespace veltrio {

class KYCDocumentList {
 public:
  // The names of the resource "DocConfig.json" (read as UTF-8). Nothing, with
  // the line "Error reading or parsing JSON: ..." on standard output, when it
  // is missing, unreadable or not JSON; nothing, silently, when it is JSON of
  // another shape (see namesOf).
  static std::optional<std::vector<std::string>> fromResource();

  // The names of the asset "DocConfig.quendal", parsed in memory (its
  // encoding detected); no plain copy is written. Nothing, with the same
  // line, when the asset cannot be read, decrypted (a key setting of the
  // wrong length included), inflated or parsed. Never throws.
  static std::optional<std::vector<std::string>> fromAsset();

  // The string "DocName" of each element of the top-level array
  // "DocConfigurations", in order; other elements are skipped. Nothing when
  // the top level is not an object or that member is not an array of objects.
  // Prints the line and gives nothing when `json` is not strict JSON.
  static std::optional<std::vector<std::string>> namesOf(const QByteArray& json);
};

}  // namespace veltrio
