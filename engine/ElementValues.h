// Result of one extraction rule and the pieces of the rule steps that do not
// need an extraction object: movement parsing and entity lookup. The steps
// themselves (getFilteredString, doMovement, ...) are operations of
// clsDataExtraction (DataExtraction.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/DocConfiguration.h"
#include "engine/PageStore.h"

namespace veltrio {

// One rule's result: the value pieces in order, the line they were read
// from (after movement; null when an expression produced the value) and
// whether the record passed validation.
struct _KeyValueDetails {
  std::vector<std::string> values;
  clsTextDetails* anchor = nullptr;  // borrowed from the page or the grid
  int32_t valid = 0;
};

// Direction codes of a MOVEMENT text.
enum : int32_t {
  MOVE_UP = 0,
  MOVE_DOWN = 1,
  MOVE_LEFT = 2,
  MOVE_RIGHT = 3,
  MOVE_DOWN_STRICT = 4,
  MOVE_INVALID = 255,
};

// Reads a MOVEMENT text: the whole text as a decimal count (standard
// conversion) and everything after its first character as the direction.
// A count that cannot be read, or does not fit in 32 bits, writes
// "Invalid argument: ..." and gives direction 0 with the count -1; an unknown
// direction writes "Invalid movement string:[ ... ]" and gives 255.
int32_t getDirectionFromString(std::string movement, int* count);

// The first entity of the configuration whose Name equals `name` ignoring
// ASCII case, or null.
const _Entity* findEntityByName(const char* name);

}  // namespace veltrio
