/*
 * Builds the document classifier from loaded document-configuration records. clsDocMarker keeps
 * one clsTabularMarker for each TABULAR or UNSTRUCTURED kind. Each of these holds its sub-forms
 * and their markers, data elements keyed by name, and the key phrases that map back to markers.
 * Identification phrases of kinds and sub-forms are upper-cased into one shared list, and only the
 * kind-level phrases are mapped back to a kind name. Records must be added before
 * initializeForMatch, which builds key matchers over the collected phrases for the classifier and
 * for each kind, then commits the shared spell checker.
 */
#include "engine/DocMarker.h"

#include <algorithm>

#include "engine/TextHelpers.h"
#include "spelling/SpellChecker.h"

namespace veltrio {

namespace {

// Each entry is copied through orEmpty into a new string. A null list or a count of zero or less
// adds nothing.
void appendCopies(std::vector<std::string>& out, char* const* list, int32_t count) {
  if (!list) return;
  for (int32_t i = 0; i < count; ++i) out.emplace_back(orEmpty(list[i]));
}

}  // namespace

// ---- clsMarker, clsSubForm -------------------------------------------------

clsMarker::clsMarker(const char* name, const char* direction, const char* kind,
                     const char* subFormName)
    : name(orEmpty(name)),
      direction(orEmpty(direction)),
      kind(orEmpty(kind)),
      subFormName(orEmpty(subFormName)) {}

clsSubForm::clsSubForm(const char* name, char* const* identification, int32_t identificationCount,
                       char* const* patterns, int32_t patternCount)
    : name(orEmpty(name)) {
  appendCopies(this->identification, identification, identificationCount);
  appendCopies(this->patterns, patterns, patternCount);
}

// The marker records its owning sub-form's name. The returned raw pointer stays valid while the
// sub-form lives, because a unique_ptr in markers owns it.
clsMarker* clsSubForm::addMarker(const char* markerName, const char* direction, const char* kind) {
  markers.push_back(std::make_unique<clsMarker>(markerName, direction, kind, name.c_str()));
  return markers.back().get();
}

// ---- clsTabularMarker ------------------------------------------------------

clsTabularMarker::clsTabularMarker(const char* name) : name(orEmpty(name)) {}

// Appends rather than replaces, so repeated calls pile up entries.
void clsTabularMarker::addIdentifiers(char* const* list, int32_t count) {
  appendCopies(identifiers, list, count);
}

void clsTabularMarker::setGlobalPattern(char* const* list, int32_t count) {
  appendCopies(globalPatterns, list, count);
}

// Returns a copy, so callers cannot change the stored patterns.
std::vector<std::string> clsTabularMarker::getGlobalPattern() const { return globalPatterns; }

// Only the record's address is stored, so the record must outlive this marker; it lives in the
// arenas released by the free_*_config calls. A later record with the same name replaces the
// earlier pointer.
void clsTabularMarker::addDataElement(const _DataElement* record) {
  if (!record) return;
  dataElements[orEmpty(record->DataElement)] = record;
}

// The new sub-form becomes current, so key-value markers added afterwards attach to it. Its
// identification phrases are also registered as an "FI" marker named after the sub-form.
void clsTabularMarker::addSubForm(const char* subFormName, char* const* identification,
                                  int32_t identificationCount, char* const* patterns,
                                  int32_t patternCount) {
  subForms.push_back(std::make_unique<clsSubForm>(subFormName, identification,
                                                  identificationCount, patterns, patternCount));
  currentSubForm = subForms.back().get();
  addMarker(identification, identificationCount, orEmpty(subFormName), "", "FI");
}

// area is not used, and the data element name becomes the marker name.
void clsTabularMarker::addKeyValueMarker(char* const* keys, int32_t count, const char* dataElement,
                                         const char* /*area*/, const char* direction) {
  addMarker(keys, count, dataElement, direction, "KV");
}

void clsTabularMarker::addMarker(char* const* keys, int32_t count, const char* markerName,
                                 const char* direction, const char* kind) {
  // A marker needs a sub-form to live in; without one only the field is kept.
  if (count <= 0 || !keys || !currentSubForm) {
    addField(markerName);
    return;
  }
  clsMarker* marker = currentSubForm->addMarker(markerName, direction, kind);
  addField(markerName);
  // Each key phrase enters keyPhrases once, in first-seen order, while markersByKey collects every
  // marker that uses it. For example, two sub-forms both keyed by "TOTAL" give one phrase that
  // maps to two markers; referenceCount rises by one for each key of the marker.
  for (int32_t i = 0; i < count; ++i) {
    std::string key = orEmpty(keys[i]);
    auto it = markersByKey.find(key);
    if (it == markersByKey.end()) {
      keyPhrases.push_back(key);
      markersByKey.emplace(std::move(key), std::vector<clsMarker*>{marker});
    } else {
      it->second.push_back(marker);
    }
    ++marker->referenceCount;
  }
}

// A linear search keeps fields unique and in insertion order.
void clsTabularMarker::addField(const char* field) {
  std::string text = orEmpty(field);
  if (std::find(fields.begin(), fields.end(), text) == fields.end()) fields.push_back(std::move(text));
}

void clsTabularMarker::addTable(const char* /*text*/) {}

// A nonzero flag picks word matching and zero picks whole-phrase matching. The matcher is built
// from keyPhrases at this point, so it sees only markers added before the call.
void clsTabularMarker::initializeMatcher(int32_t flag) {
  matcher = std::make_unique<clsKeyMatcher>(flag != 0 ? clsKeyMatcher::MODE_WORDS
                                                      : clsKeyMatcher::MODE_WHOLE);
  matcher->initializeMatcher(keyPhrases);
}

// ---- clsDocMarker ----------------------------------------------------------

clsDocMarker::clsDocMarker(const char* name, _Entity* entities, int32_t entityCount)
    : entityDetect(std::make_unique<clsEntityDetect>(name, entities, entityCount)) {}

clsDocMarker::~clsDocMarker() = default;

// Kinds with any other FORMType are dropped without notice.
void clsDocMarker::addDocConfig(const _DocumentConfiguration* record) {
  if (!record) return;
  if (equalsIgnoreCase(record->FORMType, "TABULAR") ||
      equalsIgnoreCase(record->FORMType, "UNSTRUCTURED"))
    addTabularConfig(record);
}

void clsDocMarker::addTabularConfig(const _DocumentConfiguration* record) {
  // A kind without a name could never be told apart from "no kind".
  if (!record || !record->DocName || record->DocName[0] == '\0') return;
  auto kind = std::make_unique<clsTabularMarker>(record->DocName);
  kind->addIdentifiers(record->IDENTIFICATION, record->IDENTIFICATIONCount);
  // Kind-level phrases go to the kind itself and to the shared list with flag 0, which maps them
  // to this kind's name.
  addDocIdentifiers(record->DocName, record->IDENTIFICATION, record->IDENTIFICATIONCount, 0);
  kind->setGlobalPattern(record->PATTERNS, record->PATTERNSCount);
  if (record->DATAELEMENTS)
    for (int32_t i = 0; i < record->DATAELEMENTSCount; ++i)
      kind->addDataElement(&record->DATAELEMENTS[i]);
  if (record->FormTypes) {
    for (int32_t f = 0; f < record->FormTypesCount; ++f) {
      const FormTypes& form = record->FormTypes[f];
      kind->addSubForm(form.NAME, form.IDENTIFICATION, form.IDENTIFICATIONCount, form.PATTERNS,
                       form.PATTERNSCount);
      // Sub-form phrases use flag 1: they join the shared phrase list but map to no kind in
      // phraseToKind.
      addDocIdentifiers(record->DocName, form.IDENTIFICATION, form.IDENTIFICATIONCount, 1);
      if (form.KEYVALMARKERS)
        for (int32_t m = 0; m < form.KEYVALMARKERSCount; ++m) {
          const KeyValMarkers& marker = form.KEYVALMARKERS[m];
          kind->addKeyValueMarker(marker.Key, marker.KeyCount, marker.DataElement, marker.AREA,
                                  marker.Dir);
        }
      if (form.TABLEMARKERS)
        for (int32_t t = 0; t < form.TABLEMARKERSCount; ++t) kind->addTable(form.TABLEMARKERS[t]);
    }
  }
  kinds.push_back(std::move(kind));
}

void clsDocMarker::addDocIdentifiers(const char* kindName, char* const* list, int32_t count,
                                     int32_t subFormFlag) {
  if (!list) return;
  for (int32_t i = 0; i < count; ++i) {
    // Phrases are stored upper-cased. emplace keeps the first kind for a phrase that several kinds
    // share.
    std::string phrase = _strupr(list[i]);
    if (subFormFlag == 0) phraseToKind.emplace(phrase, orEmpty(kindName));
    identifierPhrases.push_back(std::move(phrase));
  }
}

// A nonzero flag selects word matching, while zero selects MODE_NO_BLANKS for the classifier,
// unlike the kinds' MODE_WHOLE. Each kind's matcher is rebuilt with the same flag.
void clsDocMarker::initializeForMatch(int32_t flag) {
  matcher = std::make_unique<clsKeyMatcher>(flag != 0 ? clsKeyMatcher::MODE_WORDS
                                                      : clsKeyMatcher::MODE_NO_BLANKS);
  matcher->initializeMatcher(identifierPhrases);
  for (auto& kind : kinds) kind->initializeMatcher(flag);
  // The shared spell checker is committed only when one exists and has a commit hook.
  if (_SpellChecker* shared = GetSpellCheckerHandle(); shared && shared->commit)
    shared->commit(shared);
}

// The first kind whose name matches without regard to case is returned, in insertion order. Null
// means no kind matched.
clsTabularMarker* clsDocMarker::GetClassifierObject(const char* kindName) const {
  for (const auto& kind : kinds)
    if (equalsIgnoreCase(kind->name.c_str(), kindName)) return kind.get();
  return nullptr;
}

// Searches every kind's sub-forms in order, so when names repeat, the sub-form of the earliest
// kind wins.
clsSubForm* clsDocMarker::GetSubTypeObject(const char* subFormName) const {
  for (const auto& kind : kinds)
    for (const auto& form : kind->subForms)
      if (equalsIgnoreCase(form->name.c_str(), subFormName)) return form.get();
  return nullptr;
}

}  // namespace veltrio
