/*
 * Sorts a cleaned line into a character class using the classifier's global expressions, then runs
 * the patterns of each identification entity that the class and the line length admit.
 * PerformMatch runs the two steps in order. matchPattern reads the entities from the process-wide
 * classifier object. Without a classifier, the line is class 4 and gets no hits.
 */
#include "engine/EntityDetect.h"

#include <climits>
#include <cstring>

#include "engine/CompiledExpressions.h"
#include "engine/TextHelpers.h"

namespace veltrio {

namespace {

// False when there is no classifier or no expression under the code, so every class test then
// fails.
bool expressionPresent(int32_t code, const char* line) {
  if (!objDocumentClassifier) return false;
  const auto& expressions = objDocumentClassifier->globalExpressions;
  auto it = expressions.find(code);
  return it != expressions.end() && pcre_exec(it->second, nullptr, line) >= 0;
}

// Type codes are bit masks tested against the class code. Class 3 holds bits 1 and 2, so a type
// code of 2 admits digit-only and mixed lines (2 & 3 = 2), while 4 admits only class 4 (4 & 3 =
// 0).
bool typeFits(const _Entity& entity, int32_t classCode) {
  if (!entity.typeCodes) return false;
  for (int32_t i = 0; i < entity.TypeCount; ++i)
    if ((entity.typeCodes[i] & classCode) != 0) return true;
  return false;
}

}  // namespace

clsEntityDetect::clsEntityDetect(const char* name, _Entity* entities, int32_t entityCount)
    : name_(name), entities_(entities), entityCount_(entityCount) {}

void clsEntityDetect::PerformMatch(const char* line, std::vector<_entity_result>& hits) const {
  _char_type_summary summary;
  countCharTypes(line, summary);
  matchPattern(line, summary, hits);
}

void clsEntityDetect::countCharTypes(const char* line, _char_type_summary& summary) const {
  if (!line) line = "";
  summary.hasLetters = expressionPresent(CHAR_CLASS_ALPHA, line) ? 1 : 0;
  summary.hasDigits = expressionPresent(CHAR_CLASS_NUMERIC, line) ? 1 : 0;
  summary.hasOthers = expressionPresent(CHAR_CLASS_SPECIAL, line) ? 1 : 0;
  summary.hasSpace = expressionPresent(CHAR_CLASS_SPACE, line) ? 1 : 0;

  // The space flag takes no part in the class; a line that none of the other three expressions
  // match is class 4.
  if (summary.hasLetters && !summary.hasDigits && !summary.hasOthers)
    summary.classCode = 1;
  else if (!summary.hasLetters && summary.hasDigits && !summary.hasOthers)
    summary.classCode = 2;
  else if (summary.hasLetters || summary.hasDigits || summary.hasOthers)
    summary.classCode = 3;
  else
    summary.classCode = 4;

  const size_t length = std::strlen(line);
  summary.length = length > static_cast<size_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(length);
}

void clsEntityDetect::matchPattern(const char* line, const _char_type_summary& summary,
                                   std::vector<_entity_result>& hits) const {
  if (!line || !objDocumentClassifier || !objDocumentClassifier->entities) return;
  const _Entity* entities = objDocumentClassifier->entities;
  const int32_t count = objDocumentClassifier->entityCount;
  for (int32_t e = 0; e < count; ++e) {
    const _Entity& entity = entities[e];
    // USAGE need only contain IDENTIFICATION as a substring, compared with case.
    if (!entity.USAGE || !std::strstr(entity.USAGE, "IDENTIFICATION")) continue;
    if (summary.length < entity.MinLength) continue;
    if (!typeFits(entity, summary.classCode)) continue;
    if (!entity.compiledPatterns) continue;
    // Each matching pattern adds its own hit, so an entity with two matching patterns appears
    // twice; the box fields and text keep their defaults.
    for (int32_t p = 0; p < entity.PatternCount; ++p) {
      if (pcre_exec(entity.compiledPatterns[p], nullptr, line) < 0) continue;
      _entity_result hit;
      hit.name = _strupr(entity.Name);
      hit.level = entity.level;
      hits.push_back(std::move(hit));
    }
  }
}

}  // namespace veltrio
