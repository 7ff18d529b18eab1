// Rule steps of the extraction: movement from the anchor, the inline cut,
// the expression, multi-line values and validation against entity patterns.
#include "engine/ElementValues.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <stdexcept>

#include "engine/CustomFunctions.h"
#include "engine/DataExtraction.h"
#include "engine/TextHelpers.h"

namespace veltrio {

namespace {

// An invalid direction leaves the line where it is, so repeating it changes
// nothing but the number of messages; this bounds a huge count.
constexpr int kMaxIdleSteps = 100;

// INLINE, in any case, means the value is cut from the anchor's own line; otherwise the whole line
// is the value.
bool isInline(const _ElementConfig* rule) { return equalsIgnoreCase(rule->STYPE, "INLINE"); }

// Compiled patterns of an entity, or an empty range.
struct PatternRange {
  // An empty range has both ends null, so loops over it do nothing.
  pcre* const* begin = nullptr;
  pcre* const* end = nullptr;
};

// A null entity, absent compiled patterns or a count of zero or less all give the empty range.
PatternRange patternsOf(const _Entity* entity) {
  PatternRange range;
  if (!entity || !entity->compiledPatterns || entity->PatternCount <= 0) return range;
  range.begin = entity->compiledPatterns;
  range.end = entity->compiledPatterns + entity->PatternCount;
  return range;
}

}  // namespace

// Linear search ignoring case; when names repeat, the first entity wins.
const _Entity* findEntityByName(const char* name) {
  const _DocumentClassifierStructure* config = objDocumentClassifier;
  if (!config || !config->entities) return nullptr;
  for (int32_t i = 0; i < config->entityCount; ++i)
    if (equalsIgnoreCase(config->entities[i].Name, name)) return &config->entities[i];
  return nullptr;
}

// Example: "2D" gives a count of 2 and MOVE_DOWN, and "1DS" a count of 1 and MOVE_DOWN_STRICT;
// exactly one character is dropped before the direction is compared.
int32_t getDirectionFromString(std::string movement, int* count) {
  int ignored = 0;
  if (!count) count = &ignored;
  *count = -1;
  int value = 0;
  if (readLeadingInt(movement, value) != IntRead::ok) {  // no digit, or beyond 32 bits
    std::cerr << "Invalid argument: stoi\n";
    // With count left at -1, doMovement keeps the anchor unchanged.
    return MOVE_UP;
  }
  *count = value;
  const std::string direction = movement.substr(1);
  const char* d = direction.c_str();
  if (equalsIgnoreCase(d, "U")) return MOVE_UP;
  if (equalsIgnoreCase(d, "D")) return MOVE_DOWN;
  if (equalsIgnoreCase(d, "DS")) return MOVE_DOWN_STRICT;
  if (equalsIgnoreCase(d, "L")) return MOVE_LEFT;
  if (equalsIgnoreCase(d, "R")) return MOVE_RIGHT;
  std::cerr << "Invalid movement string:[ " << movement << " ]\n";
  return MOVE_INVALID;
}

// A count of zero or less leaves the anchor. Otherwise each step moves to one neighbouring line; a
// missing grid or a missing neighbour at any step gives null, so the rule finds no value.
clsTextDetails* clsDataExtraction::doMovement(_ElementConfig* rule, clsTextDetails* line) {
  if (!rule || !rule->MOVEMENT) return line;
  int count = -1;
  const int32_t direction = getDirectionFromString(rule->MOVEMENT, &count);
  if (count <= 0) return line;

  clsTextDetails* current = line;
  for (int step = 0; step < count; ++step) {
    switch (direction) {
      case MOVE_UP:
        current = grid ? grid->MoveUp(current, 50, 1) : nullptr;
        break;
      case MOVE_DOWN:
        current = grid ? grid->MoveDown(current, 50, 1) : nullptr;
        break;
      case MOVE_LEFT:
        current = grid ? grid->MoveLeft(current, 50, 1) : nullptr;
        break;
      case MOVE_RIGHT:
        current = grid ? grid->MoveRight(current, 50, 1) : nullptr;
        break;
      case MOVE_DOWN_STRICT:
        current = grid ? grid->MoveDown_Strict(rule, current, 50, 1) : nullptr;
        break;
      default:
        std::cerr << "Invalid movement direction:[ " << direction << " ]\n";
        // Example: an invalid direction with a count of 150 prints 100 messages and then returns
        // the unmoved line.
        if (step + 1 >= kMaxIdleSteps) return current;
        break;
    }
    if (!current) return nullptr;
  }
  return current;
}

std::unique_ptr<_KeyValueDetails> clsDataExtraction::getFilteredString(_ElementConfig* rule,
                                                                       clsTextDetails* line,
                                                                       int moveFlag) {
  if (!rule || !line) return nullptr;
  auto record = std::make_unique<_KeyValueDetails>();
  // FILT_TXT 1 enables both cutting the key text and the filter function below.
  const bool filterText = rule->FILT_TXT == 1;
  const std::string value = orEmpty(rule->VALUE);

  // Lets VPATTERN validation also match the key text itself.
  if (equalsIgnoreCase(rule->ITYPE, "TEXT") && !isInline(rule) && filterText && rule->VPATTERN)
    record->values.push_back(value);

  // Only when moveFlag is 1 is MOVEMENT applied; otherwise the given line is the anchor.
  if (moveFlag == 1) {
    line = doMovement(rule, line);
    if (!line) return nullptr;
  }
  // The anchor is taken after movement, so multi-line values continue below the moved line.
  record->anchor = line;

  if (!isInline(rule)) {
    record->values.push_back(line->text);
  } else {
    std::string_view s = line->text;
    // Example: line "INVOICE NO 4711" with VALUE "INVOICE NO" leaves " 4711" for filterString;
    // when VALUE is not in the line, the text from element_found_text is cut instead if found.
    if (filterText && !value.empty()) {
      size_t at = s.find(value);
      if (at != std::string_view::npos) {
        s.remove_prefix(at + value.size());
      } else {
        std::string_view found = element_found_text(rule);
        if (!found.empty() && (at = s.find(found)) != std::string_view::npos)
          s.remove_prefix(at + found.size());
      }
    }
    record->values.push_back(filterString(s));
  }

  // The expression runs on the anchor's whole text, not on the values gathered so far; its result
  // replaces the record, which then has no anchor, so the multi-line step below does not run for
  // it.
  if (filterText && rule->FILT_FUNC && rule->FILT_FUNC[0] != '\0') {
    clsCustomFunctions expression(rule->FILT_FUNC, line->text);
    std::string computed = expression.evaluate();
    if (computed.empty()) return nullptr;
    record = std::make_unique<_KeyValueDetails>();
    record->values.push_back(std::move(computed));
  }

  // Appends the lines below the anchor until a stop criterion matches.
  if (rule->MULTILINE == 1 && record->anchor)
    getMultiLineTextString(rule, record->anchor, record.get());

  if (!rule->VPATTERN) {
    record->valid = 1;
  } else if (getValidated(rule, record.get()) == 0) {
    return nullptr;
  }

  // A value made only of empty texts is no value: the next rule may do better.
  if (std::all_of(record->values.begin(), record->values.end(),
                  [](const std::string& v) { return v.empty(); }))
    return nullptr;
  return record;
}

void clsDataExtraction::getMultiLineTextString(_ElementConfig* rule, clsTextDetails* line,
                                               _KeyValueDetails* record) {
  if (!rule || !line || !record) return;
  // An anchor that itself matches stops at once; otherwise each line below is appended before it
  // is checked, so the line that stops is included.
  if (checkStopCriteria(rule, line) == 1) return;
  clsTextDetails* current = line;
  while (grid) {
    current = grid->MoveDown(current, 50, 0);
    if (!current) return;
    record->values.push_back(current->text);
    if (checkStopCriteria(rule, current) == 1) return;
  }
}

// 1 when the text matches any compiled pattern of any named stop entity; unknown names contribute
// nothing.
int clsDataExtraction::checkStopCriteria(const _ElementConfig* rule, const clsTextDetails* line) {
  if (!rule || !line || !rule->STOP_CRITERIA) return 0;
  for (int32_t i = 0; i < rule->STOP_CRITERIACount; ++i) {
    PatternRange patterns = patternsOf(findEntityByName(rule->STOP_CRITERIA[i]));
    for (pcre* const* p = patterns.begin; p != patterns.end; ++p)
      if (pcre_exec(*p, nullptr, line->text.c_str()) >= 0) return 1;
  }
  return 0;
}

// Entities are tried in order until one passes. Without FILT_VPATTERN, any pattern matching any
// value passes; with it, each value's substrings at least MinLength long set the mark, which is
// reset per value, and the substrings of the last value examined become the result.
int clsDataExtraction::getValidated(const _ElementConfig* rule, _KeyValueDetails* record) {
  if (!record) return 0;
  int passed = 0;
  std::vector<std::string> narrowed;  // substrings of the deciding match
  const bool narrow = rule && rule->FILT_VPATTERN == 1;

  if (rule && rule->VPATTERN) {
    for (int32_t i = 0; i < rule->VPATTERNCount && !passed; ++i) {
      const _Entity* entity = findEntityByName(rule->VPATTERN[i]);
      PatternRange patterns = patternsOf(entity);
      if (patterns.begin == patterns.end) continue;
      bool mark = false;
      std::vector<std::string> lastSubstrings;
      for (pcre* const* p = patterns.begin; p != patterns.end; ++p) {
        for (const std::string& value : record->values) {
          if (!narrow) {
            if (pcre_exec(*p, nullptr, value.c_str()) >= 0) mark = true;
            continue;
          }
          const char** list = nullptr;
          if (pcre_get_substring_list(*p, value.c_str(), &list) < 0 || !list) continue;
          mark = false;
          lastSubstrings.clear();
          for (const char** s = list; *s; ++s) {
            // Example: MinLength 3 with substrings "AB" and "ABCD" keeps only "ABCD" and sets the
            // mark.
            if (static_cast<int64_t>(std::strlen(*s)) >= static_cast<int64_t>(entity->MinLength)) {
              lastSubstrings.emplace_back(*s);
              mark = true;
            }
          }
          pcre_free_substring_list(list);
        }
      }
      if (mark) {
        passed = 1;
        if (narrow) narrowed = std::move(lastSubstrings);
      }
    }
  }

  // Narrowed substrings replace the values sorted and without duplicates, not in their order in
  // the text.
  if (passed && !narrowed.empty()) {
    std::sort(narrowed.begin(), narrowed.end());
    narrowed.erase(std::unique(narrowed.begin(), narrowed.end()), narrowed.end());
    record->values = std::move(narrowed);
  }
  record->valid = passed;
  return passed;
}

}  // namespace veltrio
