// Page classification: phrase and entity evidence per candidate kind, levels,
// the choice of kind and of sub-form.
#include "engine/TextHelpers.h"
#include "engine/Classification.h"

#include <cmath>
#include <limits>

#include "engine/DocMarker.h"

namespace veltrio {

namespace {

// Level codes, where a smaller number is a stronger level; kUndecided marks a candidate with no
// level yet.
constexpr int32_t kUndecided = -1;
constexpr int32_t kHigh = 1;
constexpr int32_t kMedium = 2;
constexpr int32_t kLow = 3;

// Truncation toward zero, kept within the 32-bit range.
int32_t wholePercent(double value) {
  // NaN gives 0 and values beyond the int32 range are clamped; otherwise the cast truncates, so
  // 87.9 gives 87 and -3.7 gives -3.
  if (std::isnan(value)) return 0;
  if (value >= static_cast<double>(std::numeric_limits<int32_t>::max()))
    return std::numeric_limits<int32_t>::max();
  if (value <= static_cast<double>(std::numeric_limits<int32_t>::min()))
    return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

// Counts the phrases of a candidate and gives its level from the table of
// strong, medium and weak phrases (`level` when the table says nothing).
int32_t phraseLevel(_Prediction& prediction, int32_t level) {
  // Percent bands: 76 and up is strong, 41 to 75 medium, 21 to 40 weak; a lower phrase adds only
  // to count and total. The counters accumulate in prediction, so each candidate must pass through
  // here once.
  for (const auto& [phrase, p] : prediction.phrases) {
    if (p >= 76)
      ++prediction.strong;
    else if (p >= 41)
      ++prediction.medium;
    else if (p >= 21)
      ++prediction.weak;
    ++prediction.count;
    prediction.total += p;
  }
  // With strong=1 and medium=2 the result is kMedium; strong=1 and weak=1 gives kLow; strong=0
  // with medium=2 gives kLow; strong=0 with weak=2 keeps the given level.
  const bool many = prediction.weak > 3 || prediction.medium >= 2;
  if (prediction.strong >= 2) return kHigh;
  if (prediction.strong == 1) {
    if (many) return kMedium;
    if (prediction.weak >= 1 || prediction.medium == 1) return kLow;
    return level;
  }
  return many ? kLow : level;
}

// Applies entity evidence to a candidate's level; false when the candidate
// must leave the level map.
bool applyEntityEvidence(const _entity_evidence& entities, int32_t& level) {
  // With no entity hits the level stands, and only a still undecided candidate is dropped.
  if (entities.hits.empty()) return level != kUndecided;
  // Any high entity lifts to kHigh; a medium entity lifts to kMedium unless already high; low hits
  // alone give kLow to an undecided or low candidate.
  if (entities.high >= 1)
    level = kHigh;
  else if (entities.medium >= 1) {
    if (level != kHigh) level = kMedium;
  } else if (level != kHigh && level != kMedium) {
    level = kLow;
  }
  return true;
}

// Counts the entity records named by `patterns` into `evidence`.
void countEntityHits(const std::vector<std::string>& patterns,
                     std::vector<_entity_result>& entityRecords, _entity_evidence& evidence) {
  for (_entity_result& record : entityRecords) {
    bool named = false;
    for (const std::string& pattern : patterns)
      if (record.name == pattern) {
        named = true;
        break;
      }
    if (!named) continue;
    switch (record.level) {
      case kHigh: ++evidence.high; break;
      case kMedium: ++evidence.medium; break;
      case kLow: ++evidence.low; break;
      default: break;
    }
    // The use count rises once for each search that names the record, so one record can count
    // toward several kinds; the stored pointers stay valid only while entityRecords is not
    // resized.
    ++record.useCount;
    evidence.hits.push_back(&record);
  }
}

// Fallback when no candidate got a level: entity hits alone.
void entityOnlyLevels(const _entity_evidence& entities, const std::string& key, LevelMap& levels) {
  // A high entity sets kHigh even over an existing entry; a medium one adds kLow only when the key
  // has no level yet.
  if (entities.high >= 1)
    levels[key] = kHigh;
  else if (entities.medium >= 1)
    levels.emplace(key, kLow);
}

}  // namespace

// Picks the strongest level held by exactly one candidate; two at that level give an empty name.
// Among low candidates a later one replaces the kept one only when its average is more than 10
// above: kept 50 and later 65 replaces it, later 58 marks the low choice ambiguous.
std::string choosePrediction(const LevelMap& levels, const PredictionMap& evidence,
                             int32_t& chosenLevel) {
  const std::string* high = nullptr;
  const std::string* medium = nullptr;
  const std::string* low = nullptr;
  bool highDoubled = false, mediumDoubled = false, lowAmbiguous = false;
  int32_t lowAverage = 0;

  for (const auto& [name, level] : levels) {
    int32_t average = 0;
    if (auto it = evidence.find(name); it != evidence.end())
      average = wholePercent(it->second.average);
    if (level == kHigh) {
      if (high)
        highDoubled = true;
      else
        high = &name;
    } else if (level == kMedium) {
      if (medium)
        mediumDoubled = true;
      else
        medium = &name;
    } else if (level == kLow) {
      if (!low) {
        low = &name;
        lowAverage = average;
      } else if (static_cast<int64_t>(lowAverage) < static_cast<int64_t>(average) - 10) {
        low = &name;
        lowAverage = average;
      } else {
        lowAmbiguous = true;
      }
    }
  }

  // An empty return always leaves chosenLevel at 0.
  chosenLevel = 0;
  if (high) {
    if (highDoubled) return std::string();
    chosenLevel = kHigh;
    return *high;
  }
  if (medium) {
    if (mediumDoubled) return std::string();
    chosenLevel = kMedium;
    return *medium;
  }
  if (low && !lowAmbiguous) {
    chosenLevel = kLow;
    return *low;
  }
  return std::string();
}

void clsDocMarker::addDocPrediction(PredictionMap& evidence, const std::string& candidate,
                                    const std::string& phrase, int32_t percent) const {
  _Prediction& prediction = evidence[candidate];
  // A repeated phrase keeps only its best percent and adds no second entry, so repeats do not
  // raise the phrase count.
  auto [it, inserted] = prediction.phrases.emplace(phrase, percent);
  if (!inserted && percent > it->second) it->second = percent;
}

_entity_evidence clsDocMarker::searchglobalpattern(
    const std::string& kindName, std::vector<_entity_result>& entityRecords) const {
  _entity_evidence evidence;
  evidence.name = kindName;
  // The name is set even when nothing is found, and an empty or unknown kind gives no hits, which
  // applyEntityEvidence treats as no entity evidence.
  if (kindName.empty()) return evidence;
  const clsTabularMarker* kind = GetClassifierObject(kindName.c_str());
  if (!kind) return evidence;
  countEntityHits(kind->getGlobalPattern(), entityRecords, evidence);
  return evidence;
}

_entity_evidence clsDocMarker::SubTypeEntitySearch(
    const std::string& subFormName, std::vector<_entity_result>& entityRecords) const {
  _entity_evidence evidence;
  if (subFormName.empty()) return evidence;
  const clsSubForm* form = GetSubTypeObject(subFormName.c_str());
  if (!form) return evidence;
  // The name is set only for a known sub-form; unknown ones return zero counts, so
  // entityOnlyLevels adds no entry for them.
  evidence.name = form->name;
  countEntityHits(form->patterns, entityRecords, evidence);
  return evidence;
}

void clsDocMarker::computePrediction(PredictionMap& evidence, LevelMap& levels,
                                     std::vector<_entity_result>& entityRecords) const {
  for (auto& [kindName, prediction] : evidence) {
    // The slot starts undecided and is the level phraseLevel falls back to when the phrases decide
    // nothing.
    int32_t& slot = levels.emplace(kindName, kUndecided).first->second;
    int32_t level = phraseLevel(prediction, slot);
    prediction.average =
        prediction.count > 0 ? static_cast<double>(prediction.total / prediction.count) : 0.0;
    // Example: phrases at 30 and 70 give weak=1 and medium=1, which leave the level undecided, but
    // their average 50 is over 45 with two phrases, so the kind gets kLow.
    if (level == kUndecided && prediction.average > 45.0 && prediction.count >= 2) level = kLow;
    if (applyEntityEvidence(searchglobalpattern(kindName, entityRecords), level))
      slot = level;
    else
      levels.erase(kindName);
  }
}

void clsDocMarker::computesubtypePrediction(const std::string& /*kindName*/,
                                            PredictionMap& evidence, LevelMap& levels,
                                            std::vector<_entity_result>& entityRecords) const {
  for (auto& [formName, prediction] : evidence) {
    int32_t& slot = levels.emplace(formName, kUndecided).first->second;
    int32_t level = phraseLevel(prediction, slot);
    prediction.average =
        prediction.count > 0 ? static_cast<double>(prediction.total) / prediction.count : 0.0;
    if (level == kUndecided && prediction.average > 45.0 && prediction.count >= 2) level = kLow;
    if (applyEntityEvidence(SubTypeEntitySearch(formName, entityRecords), level))
      slot = level;
    else
      levels.erase(formName);
  }
}

std::string clsDocMarker::detectSubForm(const std::string& kindName,
                                        const std::vector<_result_match>& matches,
                                        std::vector<_entity_result>& entityRecords,
                                        int32_t& subFormLevel) const {
  if (kindName.empty()) return std::string();
  const clsTabularMarker* kind = GetClassifierObject(kindName.c_str());
  if (!kind) return std::string();

  PredictionMap evidence;
  // A match counts toward a sub-form when its best phrase is one of that form's identification
  // phrases, at most once per form and match.
  for (const auto& form : kind->subForms)
    for (const _result_match& match : matches)
      for (const std::string& phrase : form->identification)
        if (match.bestPhrase == phrase) {
          addDocPrediction(evidence, form->name, match.bestPhrase,
                           wholePercent(match.bestPercent));
          break;
        }

  LevelMap levels;
  computesubtypePrediction(kindName, evidence, levels, entityRecords);

  // Entity hits decide the sub-form only when no sub-form got a level from phrases.
  if (levels.empty() && !entityRecords.empty() && !kind->subForms.empty())
    for (const auto& form : kind->subForms) {
      _entity_evidence entities = SubTypeEntitySearch(form->name, entityRecords);
      entityOnlyLevels(entities, entities.name, levels);
    }

  int32_t level = 0;
  std::string chosen = choosePrediction(levels, evidence, level);
  // When no sub-form is chosen, subFormLevel keeps whatever the caller set.
  if (!chosen.empty()) subFormLevel = level;
  return chosen;
}

std::unique_ptr<PredictedDocumentResult> clsDocMarker::predictDocument(
    const std::vector<clsTextDetails*>& elements) const {
  auto result = std::make_unique<PredictedDocumentResult>();
  std::vector<_result_match> matches;
  std::vector<_entity_result> entityRecords;

  // Gather phrase matches and entity hits line by line.
  for (clsTextDetails* element : elements) {
    // Null elements are skipped; every hit recorded below keeps a pointer to its element.
    if (!element) continue;
    const char* text = element->text.c_str();
    if (matcher) {
      _result_match match;
      matcher->getMatch(text, match);
      if (match.found) {
        result->identifierHits.emplace_back(match.bestPhrase, element);
        matches.push_back(std::move(match));
      }
    }
    if (entityDetect) {
      std::vector<_entity_result> hits;
      entityDetect->PerformMatch(text, hits);
      for (_entity_result& hit : hits) {
        // Each hit takes its line's box and text, and starts with a use count of 0 that the later
        // kind and sub-form searches raise.
        hit.left = element->left;
        hit.top = element->top;
        hit.right = element->right;
        hit.bottom = element->bottom;
        hit.text = text;
        hit.useCount = 0;
        result->entityHits.emplace_back(hit.name, element);
        entityRecords.push_back(std::move(hit));
      }
    }
  }

  // Phrase evidence of kinds: per line and kind, one phrase.
  PredictionMap evidence;
  for (const _result_match& match : matches) {
    // Per line, each kind keeps only its highest-scoring phrase: a line scoring two phrases of one
    // kind at 80 and 60 adds only the 80 one, so a line counts once per kind.
    std::map<std::string, std::pair<std::string, int32_t>> lineKinds;
    for (const auto& [phrase, info] : match.phraseScores) {
      auto owner = phraseToKind.find(phrase);
      if (owner == phraseToKind.end()) continue;
      const int32_t whole = wholePercent(info.percent);
      auto [kept, inserted] = lineKinds.emplace(owner->second, std::make_pair(phrase, whole));
      if (!inserted && info.percent > kept->second.second) kept->second = {phrase, whole};
    }
    for (const auto& [kindName, kept] : lineKinds)
      addDocPrediction(evidence, kindName, kept.first, kept.second);
  }

  LevelMap levels;
  computePrediction(evidence, levels, entityRecords);

  // Entity hits decide the kind only when no kind got a level from phrases.
  if (levels.empty() && !entityRecords.empty() && !kinds.empty())
    for (const auto& kind : kinds)
      entityOnlyLevels(searchglobalpattern(kind->name, entityRecords), kind->name, levels);

  int32_t level = 0;
  std::string chosen = choosePrediction(levels, evidence, level);
  if (!chosen.empty()) {
    result->documentName = chosen;
    result->found = 1;
    result->level = level;
    int32_t subFormLevel = 0;
    result->subFormName = detectSubForm(chosen, matches, entityRecords, subFormLevel);
    result->subFormLevel = subFormLevel;
    // With no sub-form detected, the default sub-type of the configuration record whose name
    // matches the kind ignoring case is used; a later matching record overrides an earlier one,
    // and a null default gives an empty name.
    if (result->subFormName.empty() && objDocumentClassifier && objDocumentClassifier->docConfigs) {
      const _DocumentClassifierStructure& config = *objDocumentClassifier;
      for (int32_t i = 0; i < config.docConfigCount; ++i) {
        const _DocumentConfiguration& record = config.docConfigs[i];
        if (equalsIgnoreCase(record.DocName, chosen.c_str()))
          result->subFormName = record.DEFAULTSUBTYPE ? record.DEFAULTSUBTYPE : "";
      }
    }
  }
  // All levels are returned, even when no kind was chosen.
  result->predictedDocs = levels;
  return result;
}

}  // namespace veltrio
