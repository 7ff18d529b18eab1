// Host-facing engine facade and its public result classes. Every facade
// forwards to one process-wide bridge object; predictions come back as
// ResultDocument.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/DocumentClassifier.h"

namespace veltrio {

// One key with one value; either may be absent.
class KeyValuePair {
 public:
  KeyValuePair() = default;
  KeyValuePair(std::optional<std::string> key, std::optional<std::string> value)
      : key(std::move(key)), value(std::move(value)) {}

  std::optional<std::string> key;
  std::optional<std::string> value;
};

// The outcome of one prediction.
class ResultDocument {
 public:
  std::optional<std::string> documentName = "";
  std::optional<std::string> confidence = "";
  std::vector<KeyValuePair> predictedDocs;
  bool classification = false;
  std::vector<KeyValuePair> keyValue;
  std::optional<std::string> ocrQuality = "";
  std::optional<std::string> subFormName = "";
};

// The bridge object shared by every facade; null until the first facade is
// made, replaced by every later one.
extern std::shared_ptr<DocumentClassifier> handle;

// A new ResultDocument with the bridge result's fields and lists copied
// element by element; null for null.
std::shared_ptr<ResultDocument> convertResultDocToResultDocument(const ResultDoc* result);

class IDocumentClassifier {
 public:
  // Makes a new bridge object and stores it in `handle`.
  IDocumentClassifier();

  void* getDocConfigsFromFiles(const char* docConfigPath, const char* entityConfigPath,
                               const char* extractionConfigPath);
  void* InitClassification(void* configSet);
  void* CreateNewDocument(int pageNumber, int pageWidth, int pageHeight);
  int AddTextToDocument(void* document, const char* text, double left, double top, double right,
                        double bottom, const char* font, const char* direction);
  // The converted result, or null when the engine answered nothing or a
  // result without classification.
  std::shared_ptr<ResultDocument> Predict(void* document, void* classifier);
  int DestroyDocument(void* document);
  int UninitClassification(void* configSet);
};

}  // namespace veltrio
