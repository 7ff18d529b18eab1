// The engine's bridge: load the configuration, build the classifier, feed a
// document its recognised lines and predict its kind, sub-form and keys.
// Everything crosses as opaque handles, numbers and texts; nothing throws.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace veltrio {

// One key with its value (a kind name with its level, or an answer key with
// its value text).
struct KeyValues {
  KeyValues() = default;
  KeyValues(std::optional<std::string> key, std::optional<std::string> value)
      : key(std::move(key)), value(std::move(value)) {}

  std::optional<std::string> key;
  std::optional<std::string> value;
};

// The bridge's answer. A default-constructed one is bare: every text and
// list absent and the flag false; a prediction sets what it knows.
struct ResultDoc {
  // The initialised form: empty texts, empty lists, flag false.
  static ResultDoc withDefaults();

  bool classification = false;
  std::optional<std::string> documentName;
  std::optional<std::string> confidence;
  std::optional<std::vector<KeyValues>> predictedDocs;
  std::optional<std::vector<KeyValues>> keyValue;
  std::optional<std::string> ocrQuality;  // never set by the engine
  std::optional<std::string> subFormName;
};

// Raises a LOW level (3) by the share of keys with a non-empty value: at
// least 90 per cent gives 1, at least 70 per cent 2. Other levels, an empty
// map and a map without values leave the level as it is.
int32_t raiseLevelByKeyCoverage(int32_t level, const std::map<std::string, std::string>& keys);

class DocumentClassifier {
 public:
  // Reads the document, entity and extraction configuration files (a UTF-8
  // byte-order mark at a file's start skipped) into the process-wide
  // configuration structure; its address, or null at the first file that
  // cannot be read or parsed (earlier files stay loaded), after one line on
  // standard error naming the file and the reason. While a
  // classifier exists the configuration in force is kept and its address
  // answered without reading anything.
  void* getDocConfigsFromFiles(const char* docConfigPath, const char* entityConfigPath,
                               const char* extractionConfigPath);

  // Builds the classifier over the loaded configuration. Only the
  // structure's own address is accepted (null otherwise); a classifier that
  // already exists is answered again without building anything. Null when
  // memory runs out.
  void* InitClassification(void* configSet);

  // A new document with one page of the given number and size; null when
  // memory runs out.
  void* CreateNewDocument(int pageNumber, int pageWidth, int pageHeight);

  // Adds one recognised line to page 1 (cleaned and upper-cased on the way
  // in, swapped corners put in order). 0 (unknown documents and null texts
  // add nothing); 22 when a coordinate is not finite and 12 when memory ran
  // out: the line was not kept.
  int AddTextToDocument(void* document, const char* text, double left, double top, double right,
                        double bottom, const char* font, const char* direction);

  // Classifies page 1, extracts the keys of the predicted kind and answers
  // the result. A bare ResultDoc (classification false) for a null or
  // unknown document or classifier, a document without page 1, or when
  // memory runs out (null if not even that can be made).
  std::unique_ptr<ResultDoc> Predict(void* document, void* classifier);

  // Releases a document made by CreateNewDocument; unknown handles are
  // ignored. Always 0.
  int DestroyDocument(void* document);

  // Releases the classifier, the compiled expressions, the configuration
  // records and the shared dictionary reference, and clears the structure's
  // lists. 0; 22 for a handle other than the structure's address.
  int UninitClassification(void* configSet);

 private:
  std::unique_ptr<ResultDoc> predict(void* document, void* classifier);
};

}  // namespace veltrio
