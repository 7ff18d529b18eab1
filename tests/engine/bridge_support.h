// Helpers for the tests that drive the engine through its bridge: a loaded
// and initialised configuration that is released again, pages of lines with
// boxes, and field-by-field comparison of results.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/DocumentClassifier.h"

namespace veltrio::testing {

inline std::string bridgeData(const std::string& folder, const std::string& file) {
  return std::string(VELTRIO_SOURCE_DIR) + "/tests/engine/data/" + folder + "/" + file;
}

struct PageLine {
  std::string text;
  double left, top, right, bottom;
};

// Loads the three configuration files of a data folder and builds the
// classifier; everything is released when it goes.
class Engine {
 public:
  explicit Engine(const std::string& folder) {
    configSet = bridge.getDocConfigsFromFiles(bridgeData(folder, "DocConfig.json").c_str(),
                                              bridgeData(folder, "Conf_Entity.json").c_str(),
                                              bridgeData(folder, "ExtractionConfig.json").c_str());
    classifier = bridge.InitClassification(configSet);
  }
  ~Engine() {
    for (void* document : documents_) bridge.DestroyDocument(document);
    bridge.UninitClassification(configSet);
  }
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  void* document(int width, int height, const std::vector<PageLine>& lines, int pageNumber = 1) {
    void* document = bridge.CreateNewDocument(pageNumber, width, height);
    documents_.push_back(document);
    for (const PageLine& l : lines)
      bridge.AddTextToDocument(document, l.text.c_str(), l.left, l.top, l.right, l.bottom, "", "");
    return document;
  }

  std::unique_ptr<ResultDoc> predict(int width, int height, const std::vector<PageLine>& lines) {
    return bridge.Predict(document(width, height, lines), classifier);
  }

  DocumentClassifier bridge;
  void* configSet = nullptr;
  void* classifier = nullptr;

 private:
  std::vector<void*> documents_;
};

inline std::string show(const std::optional<std::string>& text) {
  return text ? "\"" + *text + "\"" : "(absent)";
}

inline std::string show(const std::optional<std::vector<KeyValues>>& pairs) {
  if (!pairs) return "(absent)";
  std::string out = "[";
  for (const KeyValues& p : *pairs) out += " " + show(p.key) + ": " + show(p.value);
  return out + " ]";
}

inline void expectResult(const ResultDoc& actual, const ResultDoc& expected) {
  EXPECT_EQ(actual.classification, expected.classification);
  EXPECT_EQ(show(actual.documentName), show(expected.documentName));
  EXPECT_EQ(show(actual.confidence), show(expected.confidence));
  EXPECT_EQ(show(actual.predictedDocs), show(expected.predictedDocs));
  EXPECT_EQ(show(actual.keyValue), show(expected.keyValue));
  EXPECT_EQ(show(actual.ocrQuality), show(expected.ocrQuality));
  EXPECT_EQ(show(actual.subFormName), show(expected.subFormName));
}

// An answer as Predict builds it (the OCR quality is never set).
inline ResultDoc answer(std::string name, std::string confidence, std::vector<KeyValues> docs,
                        std::vector<KeyValues> keys, std::string subForm) {
  ResultDoc doc;
  doc.classification = true;
  doc.documentName = std::move(name);
  doc.confidence = std::move(confidence);
  doc.predictedDocs = std::move(docs);
  doc.keyValue = std::move(keys);
  doc.subFormName = std::move(subForm);
  return doc;
}

}  // namespace veltrio::testing
