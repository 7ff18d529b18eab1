// Key-value extraction: computes the configured keys of the predicted
// document kind from a classified page, rule by rule, through the layout
// grid.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/Classification.h"
#include "engine/DocConfiguration.h"
#include "engine/ElementValues.h"
#include "engine/ImageMatrix.h"
#include "engine/PageStore.h"

namespace veltrio {

class clsDataExtraction {
 public:
  clsDataExtraction() = default;
  clsDataExtraction(const clsDataExtraction&) = delete;
  clsDataExtraction& operator=(const clsDataExtraction&) = delete;

  // Computes every key of the mapping named like the result's kind and
  // answers key name -> value text in byte order of the names. Empty for an
  // absent page, a null argument or a result without candidates. The found
  // key texts set on the way are cleared before it returns.
  std::map<std::string, std::string> exportData(clsDocIdentifier* document, int page,
                                                clsImageMatrix* grid,
                                                PredictedDocumentResult* result);

  // Computes the keys of one mapping: all of them when `keyName` is null,
  // otherwise only the one named so (ignoring case); then answers whether
  // that key has a record.
  bool recursiveGetElementValue(int mappingIndex, const char* keyName);

  // Finds the rule's anchor and reads its value; null when the rule gives
  // none. The record belongs to the caller.
  std::unique_ptr<_KeyValueDetails> getElementValue(int mappingIndex, _ElementConfig* rule);

  // The page line that a fuzzy search for the upper-cased VALUE finds (VALUE
  // longer than 3 bytes), or "".
  std::string FindinOcrLines(const _ElementConfig* rule);

  // The line words that match the words of VALUE in order, joined by spaces,
  // or "" when not every key word matched.
  std::string PerformSymspellMarkerSearch(const _ElementConfig* rule, clsTextDetails*& line);

  // Words split at white space.
  static std::vector<std::string> splitBySpace(const std::string& text);

  // ---- rule steps (ElementValues.cpp) ----

  // Turns an anchor line into the rule's value; null when it gives none.
  std::unique_ptr<_KeyValueDetails> getFilteredString(_ElementConfig* rule, clsTextDetails* line,
                                                      int moveFlag);
  // Applies MOVEMENT from the line: the line reached, the line itself when
  // nothing is to be moved, or null when a step finds nothing.
  clsTextDetails* doMovement(_ElementConfig* rule, clsTextDetails* line);
  // Appends the lines below the anchor until one matches STOP_CRITERIA.
  void getMultiLineTextString(_ElementConfig* rule, clsTextDetails* line, _KeyValueDetails* record);
  // 1 when a STOP_CRITERIA entity matches the line's text.
  int checkStopCriteria(const _ElementConfig* rule, const clsTextDetails* line);
  // Checks the values against the VPATTERN entities (and narrows them to the
  // matched substrings with FILT_VPATTERN); the result is also stored in the
  // record's valid field.
  int getValidated(const _ElementConfig* rule, _KeyValueDetails* record);

  // Borrowed by exportData; set directly to run single steps.
  clsPageIdentifier* page = nullptr;
  PredictedDocumentResult* result = nullptr;
  clsImageMatrix* grid = nullptr;
  // Key name -> record; null while the key is being computed and when none
  // of its rules gave a value.
  std::map<std::string, std::unique_ptr<_KeyValueDetails>> keyMap;

 private:
  // The anchor candidates of a TEXT key search, after the fuzzy lookup.
  std::vector<clsTextDetails*> keySearch(_ElementConfig* rule);
  std::unique_ptr<_KeyValueDetails> firstRecord(_ElementConfig* rule,
                                                const std::vector<clsTextDetails*>& lines,
                                                int moveFlag);
  std::unique_ptr<_KeyValueDetails> patternAnchor(_ElementConfig* rule);
  clsTextDetails* keyReferenceAnchor(int mappingIndex, const _ElementConfig* rule);

  std::vector<_ElementConfig*> touchedRules_;  // rules whose found key text was set
};

}  // namespace veltrio
