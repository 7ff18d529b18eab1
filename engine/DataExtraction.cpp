// Key-value extraction: mapping lookup, key recursion and the anchor search
// of each rule kind.
#include "engine/DataExtraction.h"

#include <algorithm>
#include <cstdlib>

#include "engine/TextHelpers.h"
#include "spelling/SpellChecker.h"

namespace veltrio {

namespace {

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// Bounds-checked access to the configuration's extraction mappings; null for -1, for any index out
// of range, or when there is no configuration.
DocumentMapping* mappingAt(int index) {
  _DocumentClassifierStructure* config = objDocumentClassifier;
  if (!config || !config->extractionMappings || index < 0 ||
      index >= config->extractionMappingCount)
    return nullptr;
  return &config->extractionMappings[index];
}

// Index of the first mapping whose NAME equals the kind name ignoring case, or -1.
int findMapping(const std::string& kindName) {
  const _DocumentClassifierStructure* config = objDocumentClassifier;
  if (!config || !config->extractionMappings) return -1;
  for (int32_t i = 0; i < config->extractionMappingCount; ++i)
    if (equalsIgnoreCase(config->extractionMappings[i].NAME, kindName.c_str())) return i;
  return -1;
}

// Joins the pieces of a value: one piece as it is, several each followed by
// one space.
std::string joinValues(const std::vector<std::string>& values) {
  // For example, {"12","MAIN"} gives "12 MAIN " with a trailing space, and no pieces give "".
  if (values.size() == 1) return values.front();
  std::string out;
  for (const std::string& v : values) {
    out += v;
    out += ' ';
  }
  return out;
}

std::string withoutSpaces(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (!isAsciiSpace(c)) out += c;
  return out;
}

// Shows a line with another text for as long as it lives.
class TextOverride {
 public:
  // The original text is parked in saved_ and swapped back when the object leaves scope, on every
  // return path.
  TextOverride(clsTextDetails* line, std::string text) : line_(line) {
    saved_.swap(line_->text);
    line_->text = std::move(text);
  }
  ~TextOverride() { line_->text.swap(saved_); }
  TextOverride(const TextOverride&) = delete;
  TextOverride& operator=(const TextOverride&) = delete;

 private:
  clsTextDetails* line_;
  std::string saved_;
};

}  // namespace

std::map<std::string, std::string> clsDataExtraction::exportData(
    clsDocIdentifier* document, int pageNumber, clsImageMatrix* matrix,
    PredictedDocumentResult* prediction) {
  std::map<std::string, std::string> answer;
  if (!document || !prediction) return answer;
  clsPageIdentifier* found = document->getPage(pageNumber);
  if (!found || prediction->predictedDocs.empty()) return answer;

  // These members stay set after return; getElementValue and the anchor searches read them.
  page = found;
  result = prediction;
  grid = matrix;

  const int mappingIndex = findMapping(prediction->documentName);
  // keyMap is not emptied first, so a key already in it from an earlier call keeps its record and
  // is not computed again; with no mapping, only those keys are answered.
  if (mappingIndex >= 0) recursiveGetElementValue(mappingIndex, nullptr);

  // A key whose record is null or not valid still appears, with an empty value.
  for (const auto& [name, record] : keyMap)
    answer.emplace(name, record && record->valid ? joinValues(record->values) : std::string());

  // Keys that belong to other sub-forms lose their values.
  if (!prediction->documentName.empty() && !prediction->subFormName.empty()) {
    if (const DocumentMapping* mapping = mappingAt(mappingIndex); mapping && mapping->KEYS) {
      for (int32_t k = 0; k < mapping->KEYSCount; ++k) {
        const KeyElements& key = mapping->KEYS[k];
        auto it = answer.find(orEmpty(key.NAME));
        if (it == answer.end() || it->second.empty()) continue;
        if (!key.SUPPORTED_SUBFORMAT || key.SUPPORTED_SUBFORMATCount <= 0) continue;
        bool supported = false;
        for (int32_t s = 0; s < key.SUPPORTED_SUBFORMATCount && !supported; ++s)
          supported = equalsIgnoreCase(key.SUPPORTED_SUBFORMAT[s], prediction->subFormName.c_str());
        if (!supported) it->second.clear();
      }
    }
  }

  // The found key texts served this page only.
  for (_ElementConfig* rule : touchedRules_) element_set_found_text(rule, nullptr);
  touchedRules_.clear();
  return answer;
}

bool clsDataExtraction::recursiveGetElementValue(int mappingIndex, const char* keyName) {
  DocumentMapping* mapping = mappingAt(mappingIndex);
  if (!mapping || !mapping->KEYS || mapping->KEYSCount <= 0) return false;

  for (int32_t k = 0; k < mapping->KEYSCount; ++k) {
    KeyElements& key = mapping->KEYS[k];
    const std::string name = orEmpty(key.NAME);
    if (keyName && !equalsIgnoreCase(name.c_str(), keyName)) continue;

    // A key already in keyMap is not computed again; for a targeted call, a null entry (in
    // progress or without value) answers false.
    if (auto it = keyMap.find(name); it != keyMap.end()) {
      if (keyName) return it->second != nullptr;
      continue;
    }

    // The null placeholder stops a cycle of KEY references, such as A relying on B relying on A,
    // from recursing forever: the inner lookup finds A present and gets no anchor.
    keyMap.emplace(name, nullptr);  // in progress
    std::unique_ptr<_KeyValueDetails> record;
    // Rules are tried in order, and the first one that gives a record wins.
    if (key.ELEMENTS)
      for (int32_t e = 0; e < key.ELEMENTSCount && !record; ++e)
        record = getElementValue(mappingIndex, &key.ELEMENTS[e]);
    const bool has = record != nullptr;
    keyMap[name] = std::move(record);
    if (keyName) return has;
  }
  return false;
}

std::unique_ptr<_KeyValueDetails> clsDataExtraction::getElementValue(int mappingIndex,
                                                                     _ElementConfig* rule) {
  if (!rule || !page) return nullptr;
  const char* itype = rule->ITYPE;
  const char* stype = rule->STYPE;
  const std::string value = orEmpty(rule->VALUE);
  // Without a result, both hit lists read as empty.
  static const std::vector<template_identifier> kNoHits;
  const auto& identifierHits = result ? result->identifierHits : kNoHits;
  const auto& entityHits = result ? result->entityHits : kNoHits;

  if (equalsIgnoreCase(itype, "PATTERN")) return patternAnchor(rule);
  if (equalsIgnoreCase(itype, "TEXT")) return firstRecord(rule, keySearch(rule), 0);

  if (equalsIgnoreCase(itype, "RELATIVE")) {
    if (equalsIgnoreCase(stype, "IDENTIFIER")) {
      // The first hit whose text holds VALUE or lies within it decides, e.g. VALUE "INVOICE" and
      // hit "TAX INVOICE"; a null record from it is not followed by later hits.
      for (const template_identifier& hit : identifierHits)
        if (contains(value, hit.text) || contains(hit.text, value))
          return getFilteredString(rule, hit.line, 1);
      return nullptr;
    }
    if (equalsIgnoreCase(stype, "PATTERN")) {
      for (const template_identifier& hit : entityHits)
        if (equalsIgnoreCase(hit.text.c_str(), value.c_str()))
          return getFilteredString(rule, hit.line, 1);
      return nullptr;
    }
    if (equalsIgnoreCase(stype, "TEXT")) return firstRecord(rule, keySearch(rule), 1);
    if (equalsIgnoreCase(stype, "KEY")) {
      clsTextDetails* anchor = keyReferenceAnchor(mappingIndex, rule);
      return anchor ? getFilteredString(rule, anchor, 1) : nullptr;
    }
    return nullptr;
  }

  if (equalsIgnoreCase(itype, "CFUNCTION")) {
    if (equalsIgnoreCase(stype, "PATTERN")) {
      // Unlike the RELATIVE case, a hit whose record is null lets the next containing hit be
      // tried.
      for (const template_identifier& hit : entityHits)
        if (contains(value, hit.text))
          if (auto record = getFilteredString(rule, hit.line, 0)) return record;
      return nullptr;
    }
    if (equalsIgnoreCase(stype, "TEXT")) {
      // The containment test is case-sensitive, so the line text must hold the upper-cased VALUE
      // as it is.
      const std::string key = _strupr(value);
      for (clsTextDetails* line : page->elements)
        if (line && contains(line->text, key)) return getFilteredString(rule, line, 0);
      return nullptr;
    }
  }
  return nullptr;
}

std::unique_ptr<_KeyValueDetails> clsDataExtraction::patternAnchor(_ElementConfig* rule) {
  const char* value = orEmpty(rule->VALUE);
  // An entity hit whose name equals VALUE is preferred, and only the first such hit is used.
  if (result)
    for (const template_identifier& hit : result->entityHits)
      if (equalsIgnoreCase(hit.text.c_str(), value)) return getFilteredString(rule, hit.line, 0);

  // No hit: look for the pattern in the lines read without their spaces.
  const _DocumentClassifierStructure* config = objDocumentClassifier;
  if (!config || !config->entities) return nullptr;
  std::vector<std::string> compact;
  for (int32_t i = 0; i < config->entityCount; ++i) {
    const _Entity& entity = config->entities[i];
    if (!equalsIgnoreCase(entity.Name, value) || !entity.compiledPatterns) continue;
    // The space-less lines are built once, at the first entity named VALUE, and stay index-aligned
    // with page->elements; a null line becomes "".
    if (compact.empty())
      for (const clsTextDetails* line : page->elements)
        compact.push_back(line ? withoutSpaces(line->text) : std::string());
    // Patterns are the outer loop, so an earlier pattern matching a later line wins over a later
    // pattern matching an earlier line; the first match ends the search even when it gives no
    // record.
    for (int32_t p = 0; p < entity.PatternCount; ++p) {
      const pcre* pattern = entity.compiledPatterns[p];
      if (!pattern) continue;
      for (size_t l = 0; l < page->elements.size(); ++l) {
        clsTextDetails* line = page->elements[l];
        if (!line || pcre_exec(pattern, nullptr, compact[l].c_str()) < 0) continue;
        // The rule reads the line without its spaces, the form the pattern matched.
        TextOverride spaceless(line, compact[l]);
        return getFilteredString(rule, line, 0);
      }
    }
  }
  return nullptr;
}

clsTextDetails* clsDataExtraction::keyReferenceAnchor(int mappingIndex,
                                                      const _ElementConfig* rule) {
  const DocumentMapping* mapping = mappingAt(mappingIndex);
  if (!mapping || !mapping->KEYS) return nullptr;
  const char* target = orEmpty(rule->VALUE);
  const KeyElements* referenced = nullptr;
  for (int32_t k = 0; k < mapping->KEYSCount && !referenced; ++k)
    if (equalsIgnoreCase(mapping->KEYS[k].NAME, target)) referenced = &mapping->KEYS[k];
  if (!referenced) return nullptr;

  const std::string name = orEmpty(referenced->NAME);
  auto it = keyMap.find(name);
  if (it == keyMap.end()) {
    // The referenced key is computed on demand, which may in turn compute the keys it refers to.
    recursiveGetElementValue(mappingIndex, target);
    it = keyMap.find(name);
  }
  if (it == keyMap.end() || !it->second) return nullptr;  // in progress or no record
  return it->second->anchor;
}

std::vector<clsTextDetails*> clsDataExtraction::keySearch(_ElementConfig* rule) {
  std::string key = _strupr(rule->VALUE);
  std::string suggestion = FindinOcrLines(rule);
  // The found text is cleared first so that a suggestion from an earlier search of this rule does
  // not linger when the new one agrees with VALUE or is empty.
  element_set_found_text(rule, nullptr);
  // A suggestion that differs from VALUE other than by case replaces it as the key, and the rule
  // is remembered so exportData can clear its found text.
  if (!suggestion.empty() && !equalsIgnoreCase(suggestion.c_str(), key.c_str())) {
    key = suggestion;
    element_set_found_text(rule, suggestion.c_str());
    if (std::find(touchedRules_.begin(), touchedRules_.end(), rule) == touchedRules_.end())
      touchedRules_.push_back(rule);
  }
  std::vector<clsTextDetails*> lines;
  // Every line holding the key, compared case-sensitively and taken in page order, is an anchor
  // candidate.
  for (clsTextDetails* line : page->elements)
    if (line && contains(line->text, key)) lines.push_back(line);
  return lines;
}

std::unique_ptr<_KeyValueDetails> clsDataExtraction::firstRecord(
    _ElementConfig* rule, const std::vector<clsTextDetails*>& lines, int moveFlag) {
  for (clsTextDetails* line : lines)
    if (auto record = getFilteredString(rule, line, moveFlag)) return record;
  return nullptr;
}

std::string clsDataExtraction::FindinOcrLines(const _ElementConfig* rule) {
  if (!rule || !page || !page->spellChecker) return std::string();
  const std::string value = _strupr(rule->VALUE);
  // Keys of three bytes or fewer are not looked up fuzzily.
  if (value.size() <= 3) return std::string();
  _SpellChecker* checker = page->spellChecker;
  int32_t count = 0;
  _search_result** suggestions = checker->search(checker, value.c_str(), &count);
  std::string term;
  // The last suggestion with distance below 2 wins, since later ones overwrite term.
  for (int32_t i = 0; suggestions && i < count; ++i)
    if (suggestions[i] && suggestions[i]->distance < 2 && suggestions[i]->term)
      term = suggestions[i]->term;
  if (suggestions) checker->free_result(checker, suggestions, count);
  return term;
}

std::string clsDataExtraction::PerformSymspellMarkerSearch(const _ElementConfig* rule,
                                                           clsTextDetails*& line) {
  if (!rule || !line) return std::string();
  const std::vector<std::string> keyWords = splitBySpace(_strupr(rule->VALUE));
  const std::vector<std::string> lineWords = splitBySpace(line->text);
  std::string joined;
  int start = -1;
  size_t matches = 0;
  for (const std::string& keyWord : keyWords) {
    // A fresh checker holding only this key word is built for each key word and freed after it.
    _SpellChecker* checker = CreateNewSpellCheckerHandle(0, 1, 0);
    if (checker) {
      checker->add(checker, keyWord.c_str());
      checker->commit(checker);
      for (size_t i = 0; i < lineWords.size(); ++i) {
        // Once a word has matched, later key words only look at that word and the ones after it.
        if (static_cast<int64_t>(i) < start) continue;
        const std::string& word = lineWords[i];
        // Words of three or more bytes accept distance below 2, shorter words only distance below
        // 1.
        const int32_t limit = word.size() >= 3 ? 2 : 1;
        int32_t count = 0;
        _search_result** suggestions = checker->search(checker, word.c_str(), &count);
        bool matched = false;
        for (int32_t s = 0; suggestions && s < count && !matched; ++s)
          matched = suggestions[s] && suggestions[s]->distance < limit;
        if (suggestions) checker->free_result(checker, suggestions, count);
        if (!matched) continue;
        if (matches > 0) joined += ' ';
        joined += word;
        // start is set only by the very first match, so it marks where the phrase begins.
        if (matches == 0) start = static_cast<int>(i);
        ++matches;
      }
      checker->clear(checker);
      std::free(checker);
    }
    // Only the first key word can leave matches at 0, so a first key word with no match ends the
    // search.
    if (matches == 0) break;
  }
  // Every matching line word is counted, so the answer is kept only when the count equals the
  // number of key words; for key "TOTAL DUE", the line "TOTAL TOTAL DUE" counts 3 matches against
  // 2 key words and gives "".
  return matches == keyWords.size() ? joined : std::string();
}

std::vector<std::string> clsDataExtraction::splitBySpace(const std::string& text) {
  return splitWords(text);
}

}  // namespace veltrio
