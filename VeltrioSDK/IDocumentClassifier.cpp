/*
 * Implements the facade by forwarding every call to the shared bridge in handle, and copies the
 * bridge's results into public ResultDocument objects. Each facade constructor replaces handle, so
 * facades made earlier also talk to the newest bridge, and the previous bridge is destroyed once
 * nothing else shares it.
 */
#include "VeltrioSDK/IDocumentClassifier.h"

namespace veltrio {

std::shared_ptr<DocumentClassifier> handle;

namespace {

// The current bridge object; one is made should a facade call arrive
// before any facade was constructed.
DocumentClassifier& bridge() {
  // The bridge is created lazily, so calls made before any facade still have one; a later facade
  // construction replaces it.
  if (!handle) handle = std::make_shared<DocumentClassifier>();
  return *handle;
}

std::vector<KeyValuePair> copyPairs(const std::optional<std::vector<KeyValues>>& pairs) {
  std::vector<KeyValuePair> out;
  // An absent list becomes an empty vector rather than an error.
  if (!pairs) return out;
  out.reserve(pairs->size());
  for (const KeyValues& pair : *pairs) out.emplace_back(pair.key, pair.value);
  return out;
}

}  // namespace

std::shared_ptr<ResultDocument> convertResultDocToResultDocument(const ResultDoc* result) {
  if (!result) return nullptr;
  // Each field is copied, so the result stays valid after the bridge's own object is gone.
  auto document = std::make_shared<ResultDocument>();
  document->documentName = result->documentName;
  document->confidence = result->confidence;
  document->classification = result->classification;
  document->ocrQuality = result->ocrQuality;
  document->subFormName = result->subFormName;
  document->predictedDocs = copyPairs(result->predictedDocs);
  document->keyValue = copyPairs(result->keyValue);
  return document;
}

IDocumentClassifier::IDocumentClassifier() { handle = std::make_shared<DocumentClassifier>(); }

void* IDocumentClassifier::getDocConfigsFromFiles(const char* docConfigPath,
                                                  const char* entityConfigPath,
                                                  const char* extractionConfigPath) {
  return bridge().getDocConfigsFromFiles(docConfigPath, entityConfigPath, extractionConfigPath);
}

void* IDocumentClassifier::InitClassification(void* configSet) {
  return bridge().InitClassification(configSet);
}

void* IDocumentClassifier::CreateNewDocument(int pageNumber, int pageWidth, int pageHeight) {
  return bridge().CreateNewDocument(pageNumber, pageWidth, pageHeight);
}

int IDocumentClassifier::AddTextToDocument(void* document, const char* text, double left,
                                           double top, double right, double bottom,
                                           const char* font, const char* direction) {
  return bridge().AddTextToDocument(document, text, left, top, right, bottom, font, direction);
}

std::shared_ptr<ResultDocument> IDocumentClassifier::Predict(void* document, void* classifier) {
  // The unique_ptr owns the bridge's answer and frees it when Predict returns, after its fields
  // have been copied into the shared result.
  std::unique_ptr<ResultDoc> answer = bridge().Predict(document, classifier);
  if (!answer || !answer->classification) return nullptr;
  return convertResultDocToResultDocument(answer.get());
}

int IDocumentClassifier::DestroyDocument(void* document) {
  return bridge().DestroyDocument(document);
}

int IDocumentClassifier::UninitClassification(void* configSet) {
  return bridge().UninitClassification(configSet);
}

}  // namespace veltrio
