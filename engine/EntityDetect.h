// Entity detection: finds the configured entities whose patterns match one
// cleaned text line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/DocConfiguration.h"

namespace veltrio {

// One entity hit. `text` borrows the line's text.
struct _entity_result {
  std::string name;      // upper-cased entity name
  int32_t level = 0;     // 1 high, 2 medium, 3 low, 0 none
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;
  const char* text = "";
  int32_t useCount = 0;  // kinds and sub-forms that counted the hit
};

// Character-class summary of a line.
struct _char_type_summary {
  int32_t hasLetters = 0;
  int32_t hasDigits = 0;
  int32_t hasOthers = 0;
  int32_t hasSpace = 0;
  int32_t classCode = 4;  // 1 letters only, 2 digits only, 3 mixed or others, 4 none
  int32_t length = 0;
};

class clsEntityDetect {
 public:
  // Stores its arguments; detection reads the entities of the process-wide
  // configuration structure, which are the ones handed in here.
  clsEntityDetect(const char* name, _Entity* entities, int32_t entityCount);

  // Appends the hits of the line (name and level only), in entity order and
  // within an entity in pattern order.
  void PerformMatch(const char* line, std::vector<_entity_result>& hits) const;
  void countCharTypes(const char* line, _char_type_summary& summary) const;
  void matchPattern(const char* line, const _char_type_summary& summary,
                    std::vector<_entity_result>& hits) const;

  const char* name() const { return name_; }
  _Entity* entities() const { return entities_; }
  int32_t entityCount() const { return entityCount_; }

 private:
  const char* name_;
  _Entity* entities_;
  int32_t entityCount_;
};

}  // namespace veltrio
