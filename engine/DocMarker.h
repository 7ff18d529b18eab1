// Document-kind model built from the document configuration, and the
// classifier object that walks it for every page.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/Classification.h"
#include "engine/DocConfiguration.h"
#include "engine/EntityDetect.h"
#include "engine/KeyMatcher.h"
#include "engine/PageStore.h"

namespace veltrio {

// A sub-form identification ("FI") or key-value ("KV") marker.
class clsMarker {
 public:
  clsMarker(const char* name, const char* direction, const char* kind, const char* subFormName);

  std::string name;
  std::string direction;
  std::string kind;
  std::string subFormName;
  int32_t referenceCount = 0;  // key lists of the kind that hold the marker
};

class clsSubForm {
 public:
  clsSubForm(const char* name, char* const* identification, int32_t identificationCount,
             char* const* patterns, int32_t patternCount);
  clsSubForm(const clsSubForm&) = delete;
  clsSubForm& operator=(const clsSubForm&) = delete;

  // Creates a marker for this sub-form; the sub-form keeps it.
  clsMarker* addMarker(const char* markerName, const char* direction, const char* kind);

  std::string name;
  std::vector<std::string> identification;  // as written
  std::vector<std::unique_ptr<clsMarker>> markers;
  std::vector<std::string> patterns;        // as written
};

// One document kind.
class clsTabularMarker {
 public:
  explicit clsTabularMarker(const char* name);
  clsTabularMarker(const clsTabularMarker&) = delete;
  clsTabularMarker& operator=(const clsTabularMarker&) = delete;

  void addIdentifiers(char* const* list, int32_t count);
  void setGlobalPattern(char* const* list, int32_t count);
  std::vector<std::string> getGlobalPattern() const;
  // A later record with the same data-element name replaces the earlier one.
  void addDataElement(const _DataElement* record);
  // Adds a sub-form, makes it current and adds its "FI" marker.
  void addSubForm(const char* subFormName, char* const* identification, int32_t identificationCount,
                  char* const* patterns, int32_t patternCount);
  // `area` is accepted and not used.
  void addKeyValueMarker(char* const* keys, int32_t count, const char* dataElement,
                         const char* area, const char* direction);
  void addMarker(char* const* keys, int32_t count, const char* markerName, const char* direction,
                 const char* kind);
  void addField(const char* field);
  void addTable(const char* text);
  // Word-wise matcher (mode 4) when `flag` is not 0, else mode 1.
  void initializeMatcher(int32_t flag);

  std::string name;
  std::vector<std::string> identifiers;
  std::vector<std::string> keyPhrases;  // distinct, first-seen order
  std::vector<std::string> fields;      // distinct
  std::map<std::string, const _DataElement*> dataElements;  // borrowed records
  std::map<std::string, std::vector<clsMarker*>> markersByKey;
  std::vector<std::unique_ptr<clsSubForm>> subForms;
  std::vector<std::string> globalPatterns;
  clsSubForm* currentSubForm = nullptr;
  std::unique_ptr<clsKeyMatcher> matcher;
};

// The classifier: every configured kind, the identifier phrases of all kinds
// and sub-forms, and the matcher and entity detection run on each line.
class clsDocMarker {
 public:
  clsDocMarker(const char* name, _Entity* entities, int32_t entityCount);
  ~clsDocMarker();
  clsDocMarker(const clsDocMarker&) = delete;
  clsDocMarker& operator=(const clsDocMarker&) = delete;

  // Kinds of form type "TABULAR" or "UNSTRUCTURED" (any case) that have a
  // non-empty DocName; other records are skipped.
  void addDocConfig(const _DocumentConfiguration* record);
  void addTabularConfig(const _DocumentConfiguration* record);
  void addDocIdentifiers(const char* kindName, char* const* list, int32_t count,
                         int32_t subFormFlag);
  // Builds the matchers (word-wise when `flag` is not 0) and commits the
  // shared dictionary once.
  void initializeForMatch(int32_t flag);
  // Lookups by name, ignoring ASCII case; null when absent.
  clsTabularMarker* GetClassifierObject(const char* kindName) const;
  clsSubForm* GetSubTypeObject(const char* subFormName) const;

  // Classifies a page given its elements in arrival order. The result belongs
  // to the caller and borrows the elements.
  std::unique_ptr<PredictedDocumentResult> predictDocument(
      const std::vector<clsTextDetails*>& elements) const;

  void addDocPrediction(PredictionMap& evidence, const std::string& candidate,
                        const std::string& phrase, int32_t percent) const;
  void computePrediction(PredictionMap& evidence, LevelMap& levels,
                         std::vector<_entity_result>& entityRecords) const;
  _entity_evidence searchglobalpattern(const std::string& kindName,
                                       std::vector<_entity_result>& entityRecords) const;
  std::string detectSubForm(const std::string& kindName,
                            const std::vector<_result_match>& matches,
                            std::vector<_entity_result>& entityRecords,
                            int32_t& subFormLevel) const;
  void computesubtypePrediction(const std::string& kindName, PredictionMap& evidence,
                                LevelMap& levels,
                                std::vector<_entity_result>& entityRecords) const;
  _entity_evidence SubTypeEntitySearch(const std::string& subFormName,
                                       std::vector<_entity_result>& entityRecords) const;

  std::vector<std::string> identifierPhrases;      // upper-cased, duplicates kept
  std::map<std::string, std::string> phraseToKind;  // document-level phrases only
  std::unique_ptr<clsEntityDetect> entityDetect;
  std::unique_ptr<clsKeyMatcher> matcher;
  std::vector<std::unique_ptr<clsTabularMarker>> kinds;  // configuration order
};

}  // namespace veltrio
