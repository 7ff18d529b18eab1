// The bridge: configuration loading, classifier life cycle, documents and
// the prediction that ties classification and extraction together.
#include "engine/DocumentClassifier.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "engine/CompiledExpressions.h"
#include "engine/DataExtraction.h"
#include "engine/DocConfiguration.h"
#include "engine/DocMarker.h"
#include "engine/ImageMatrix.h"
#include "engine/PageStore.h"
#include "spelling/SpellChecker.h"

namespace veltrio {

namespace {

// Every bridge call addresses the document's page by this number, not by the page number passed to
// CreateNewDocument.
constexpr int32_t kBridgePage = 1;
// Passed to every configuration loader as its third argument.
constexpr const char* kBasePath = "../";

// Means the page of a new document has never been completed, so the first completeOnce call
// completes it even when it holds no elements.
constexpr size_t kNeverCompleted = static_cast<size_t>(-1);

// Whether InitClassification holds a reference to the shared dictionary.
bool dictionaryReferenceHeld = false;

// Documents made by CreateNewDocument and not yet destroyed, each with the
// number of elements page 1 had when it was last completed.
std::map<clsDocIdentifier*, size_t>& liveDocuments() {
  // Built on first use, so the registry exists before any bridge call reaches it.
  static std::map<clsDocIdentifier*, size_t> documents;
  return documents;
}

// Null and any pointer not registered by CreateNewDocument become null, so callers never touch a
// foreign or already destroyed handle.
clsDocIdentifier* knownDocument(void* handle) {
  auto* document = static_cast<clsDocIdentifier*>(handle);
  if (!document || !liveDocuments().count(document)) return nullptr;
  return document;
}

// Completes page 1 unless it is complete already: committing the same
// staged words again would only repeat their entries in the dictionary.
void completeOnce(clsDocIdentifier* document) {
  // Example: after five lines, Predict completes the page and records 5; a second Predict with no
  // new line skips it, and a sixth line makes the counts differ, so the page is completed again.
  // The caller has already checked that page 1 exists.
  const size_t elements = document->getPage(kBridgePage)->elements.size();
  // operator[] would insert an unknown document; only documents accepted by knownDocument reach
  // here.
  size_t& completed = liveDocuments()[document];
  if (completed == elements) return;
  document->completePage(kBridgePage);
  completed = elements;
}

// Only the process-wide structure's own address counts; any other pointer is refused, even one to
// a structure of the same type.
bool isConfigurationSet(const void* handle) {
  return handle != nullptr && handle == objDocumentClassifier;
}

// The whole content of a regular file, read in text mode; otherwise why not.
bool readWholeFile(const char* path, std::string& text, std::string& problem) {
  // Text mode: where line ends are translated, fread can return fewer bytes than ftell reported,
  // and the resize below trims the buffer to what was actually read.
  FILE* file = std::fopen(path, "r");
  if (!file) {
    problem = errno == ENOENT ? "missing" : std::strerror(errno);
    return false;
  }
  // Default reason for the paths that set none of their own, such as a failing fseek or ftell.
  problem = "could not be read";
  struct stat info {};
  // Checks the file that was opened, so a directory or device at the path is refused before its
  // length is taken.
  if (fstat(fileno(file), &info) != 0) {
    problem = std::strerror(errno);
  } else if (!S_ISREG(info.st_mode)) {
    problem = "not a regular file";
  } else if (std::fseek(file, 0, SEEK_END) == 0) {
    const long length = std::ftell(file);
    if (length >= 0 && std::fseek(file, 0, SEEK_SET) == 0) {
      try {
        text.assign(static_cast<size_t>(length), '\0');
        text.resize(std::fread(text.data(), 1, text.size(), file));
        problem.clear();
      } catch (const std::bad_alloc&) {
        text.clear();
        problem = "out of memory";
      }
    }
  }
  std::fclose(file);
  return problem.empty();
}

using Loader = int (*)(void*, const char*, const char*);

// Loads one file; on failure one line on standard error names the file and
// the reason.
bool loadFile(const char* kind, const char* path, Loader loader, void* output) {
  std::string text, problem;
  if (!path) {
    problem = "no path given";
  } else if (readWholeFile(path, text, problem)) {
    // A UTF-8 byte-order mark that an editor wrote is not part of the JSON.
    if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
    // The loader receives the text without the byte-order mark; on failure it supplies no reason
    // of its own here, so config_load_problem provides the message.
    if (loader(output, text.c_str(), kBasePath) != 0) problem = config_load_problem();
  }
  if (problem.empty()) return true;
  std::fprintf(stderr, "Error: %s configuration %s not loaded: %s\n", kind,
               path ? path : "(null)", problem.c_str());
  return false;
}

// Each level becomes decimal text; the pairs follow the map's key order, not the order in which
// kinds were scored.
std::vector<KeyValues> pairsOf(const std::map<std::string, int32_t>& levels) {
  std::vector<KeyValues> pairs;
  pairs.reserve(levels.size());
  for (const auto& [name, level] : levels) pairs.emplace_back(name, std::to_string(level));
  return pairs;
}

std::vector<KeyValues> pairsOf(const std::map<std::string, std::string>& values) {
  std::vector<KeyValues> pairs;
  pairs.reserve(values.size());
  for (const auto& [key, value] : values) pairs.emplace_back(key, value);
  return pairs;
}

}  // namespace

// Unlike a default-constructed ResultDoc, every optional here is engaged, holding an empty text or
// an empty list.
ResultDoc ResultDoc::withDefaults() {
  ResultDoc doc;
  doc.documentName = "";
  doc.confidence = "";
  doc.predictedDocs.emplace();
  doc.keyValue.emplace();
  doc.ocrQuality = "";
  doc.subFormName = "";
  return doc;
}

// Example: level 3 with 10 keys, 8 of them with a value, gives 80 per cent and so level 2; 9 gives
// 90 per cent and level 1; 6 gives 60 per cent and level 3 stays.
int32_t raiseLevelByKeyCoverage(int32_t level, const std::map<std::string, std::string>& keys) {
  if (level != 3 || keys.empty()) return level;
  size_t withValue = 0;
  for (const auto& [key, value] : keys)
    if (!value.empty()) ++withValue;
  if (withValue == 0) return level;
  const double percent = static_cast<double>(withValue) / static_cast<double>(keys.size()) * 100.0;
  if (percent >= 90.0) return 1;
  if (percent >= 70.0) return 2;
  return level;
}

void* DocumentClassifier::getDocConfigsFromFiles(const char* docConfigPath,
                                                 const char* entityConfigPath,
                                                 const char* extractionConfigPath) {
  _DocumentClassifierStructure* config = objDocumentClassifier;
  if (!config) return nullptr;
  // The classifier borrows the records in force; they are not replaced.
  if (config->classifier) return config;
  // Exceptions thrown by the loaders or by the string handling become null instead of crossing the
  // bridge.
  try {
    if (!loadFile("document", docConfigPath, parse_document_config, &config->docConfigs))
      return nullptr;
    if (!loadFile("entity", entityConfigPath, parse_entity_config, &config->entities))
      return nullptr;
    if (!loadFile("extraction", extractionConfigPath, parse_extractor_config,
                  &config->extractionMappings))
      return nullptr;
  } catch (const std::exception&) {
    return nullptr;
  }
  return config;
}

void* DocumentClassifier::InitClassification(void* configSet) {
  if (!isConfigurationSet(configSet)) return nullptr;
  auto* config = static_cast<_DocumentClassifierStructure*>(configSet);
  if (config->classifier) return config->classifier;

  try {
    // One dictionary reference per process until UninitClassification; the constants are passed
    // through as given.
    if (!dictionaryReferenceHeld) {
      SpellCheckerInitialize(82765, 2, 3);
      // When no handle appears, the flag stays false, so the next InitClassification tries again
      // and UninitClassification releases nothing.
      dictionaryReferenceHeld = GetSpellCheckerHandle() != nullptr;
    }
    initialize_entity_expression(config);
    initialize_global_expression(config);
    initailize_other_information(config);
    // Held in a unique_ptr so an exception while adding kinds frees the half-built classifier; the
    // structure takes it only after matching is initialised.
    auto classifier = std::make_unique<clsDocMarker>("", config->entities, config->entityCount);
    if (config->docConfigs)
      for (int32_t i = 0; i < config->docConfigCount; ++i)
        classifier->addDocConfig(&config->docConfigs[i]);
    // 1 selects the word-wise matchers.
    classifier->initializeForMatch(1);
    config->classifier = classifier.release();
    return config->classifier;
  } catch (const std::exception&) {
    // What was compiled stays until UninitClassification; the dictionary
    // reference goes now.
    if (dictionaryReferenceHeld) SpellCheckerUnInitialize();
    dictionaryReferenceHeld = false;
    return nullptr;
  }
}

void* DocumentClassifier::CreateNewDocument(int pageNumber, int pageWidth, int pageHeight) {
  try {
    // Registered only after the page is started; if registration throws, the unique_ptr frees the
    // document and no handle escapes.
    auto document = std::make_unique<clsDocIdentifier>(1);
    document->startNewPage(pageNumber, pageWidth, pageHeight, 1);
    liveDocuments().emplace(document.get(), kNeverCompleted);
    return document.release();
  } catch (const std::exception&) {
    return nullptr;
  }
}

int DocumentClassifier::AddTextToDocument(void* document, const char* text, double left, double top,
                                          double right, double bottom, const char* font,
                                          const char* direction) {
  clsDocIdentifier* doc = knownDocument(document);
  if (!doc || !text) return 0;
  try {
    // Null font and direction texts become empty strings.
    return doc->addPageText(kBridgePage, text, left, top, right, bottom, font ? font : "",
                            direction ? direction : "");
  } catch (const std::bad_alloc&) {
    return 12;
  }
}

// Any std::exception from predict becomes a bare result; if even that cannot be allocated, null.
std::unique_ptr<ResultDoc> DocumentClassifier::Predict(void* document, void* classifier) {
  try {
    return predict(document, classifier);
  } catch (const std::exception&) {
    try {
      return std::make_unique<ResultDoc>();
    } catch (const std::exception&) {
      return nullptr;
    }
  }
}

std::unique_ptr<ResultDoc> DocumentClassifier::predict(void* document, void* classifier) {
  auto answer = std::make_unique<ResultDoc>();
  clsDocIdentifier* doc = knownDocument(document);
  _DocumentClassifierStructure* config = objDocumentClassifier;
  // The classifier handle must be the one the structure holds now, so a handle from before an
  // UninitClassification is refused.
  if (!doc || !doc->getPage(kBridgePage) || !config || !config->classifier ||
      classifier != config->classifier)
    return answer;

  // Commits the page's staged words before predicting; repeated Predict calls without new lines do
  // not commit them again.
  completeOnce(doc);
  std::unique_ptr<PredictedDocumentResult> prediction =
      doc->predictPage(kBridgePage, config->classifier);
  if (!prediction) return answer;

  // Extraction and the level raise run only when a kind was predicted.
  if (!prediction->documentName.empty()) {
    clsImageMatrix grid;
    if (grid.initialize(doc, kBridgePage) == 0) {
      clsDataExtraction extraction;
      // emplace leaves a key the prediction already holds untouched, so its value wins over the
      // extracted one.
      for (auto& [key, value] : extraction.exportData(doc, kBridgePage, &grid, prediction.get()))
        prediction->keyValues.emplace(key, value);
    }
    // Called whether or not initialize succeeded.
    grid.uninitialize();
    prediction->level = raiseLevelByKeyCoverage(prediction->level, prediction->keyValues);
  }

  answer->classification = true;
  answer->documentName = prediction->documentName;
  // The level is sent as decimal text.
  answer->confidence = std::to_string(prediction->level);
  answer->subFormName = prediction->subFormName;
  answer->predictedDocs = pairsOf(prediction->predictedDocs);
  answer->keyValue = pairsOf(prediction->keyValues);
  return answer;
}

// Removed from the registry before deletion, so a second DestroyDocument with the same handle
// finds nothing and returns 0.
int DocumentClassifier::DestroyDocument(void* document) {
  clsDocIdentifier* doc = knownDocument(document);
  if (!doc) return 0;
  liveDocuments().erase(doc);
  doc->destroyPage(kBridgePage);
  delete doc;
  return 0;
}

int DocumentClassifier::UninitClassification(void* configSet) {
  if (!isConfigurationSet(configSet)) return 22;
  auto* config = static_cast<_DocumentClassifierStructure*>(configSet);
  // Deleted first because the classifier borrows the entities and records freed below.
  delete config->classifier;
  config->classifier = nullptr;

  uninitialize_other_information(config);
  uninitialize_global_expression(config);
  uninitialize_entity_expression(config);
  free_entity_config(&config->entities);
  free_document_config(&config->docConfigs);
  free_extractor_config(&config->extractionMappings);
  // Pointers and counts are reset together, so nothing later iterates over freed records.
  config->docConfigs = nullptr;
  config->docConfigCount = 0;
  config->entities = nullptr;
  config->entityCount = 0;
  config->extractionMappings = nullptr;
  config->extractionMappingCount = 0;

  if (dictionaryReferenceHeld) SpellCheckerUnInitialize();
  dictionaryReferenceHeld = false;
  return 0;
}

}  // namespace veltrio
