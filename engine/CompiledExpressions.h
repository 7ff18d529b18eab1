// Derived configuration: compiled entity patterns, the four character-class
// expressions, entity levels and type codes.
#pragma once

#include <cstdint>

#include "engine/DocConfiguration.h"

namespace veltrio {

// Character-class codes, keys of globalExpressions and entity type codes.
enum : int32_t {
  CHAR_CLASS_NONE = 0,
  CHAR_CLASS_ALPHA = 1,    // "[a-zA-Z]"
  CHAR_CLASS_NUMERIC = 2,  // "\d"
  CHAR_CLASS_SPECIAL = 3,  // "[^a-zA-Z\d\s]"
  CHAR_CLASS_SPACE = 4,    // "\s"
};

// Type code of an entity Type name (case-insensitive); 0 when unknown.
int32_t entity_type_code(const char* type_name);
// Level of a Confidence text (case-insensitive): 1 HIGH, 2 MEDIUM, 3 LOW,
// 0 otherwise (also for null).
int32_t entity_confidence_level(const char* confidence);

// All take the configuration structure; a null handle does nothing.
// Initialising again first releases what an earlier initialisation made.
void initialize_entity_expression(_DocumentClassifierStructure* handle);
void initialize_global_expression(_DocumentClassifierStructure* handle);
void initailize_other_information(_DocumentClassifierStructure* handle);
void uninitialize_other_information(_DocumentClassifierStructure* handle);
void uninitialize_global_expression(_DocumentClassifierStructure* handle);
void uninitialize_entity_expression(_DocumentClassifierStructure* handle);

}  // namespace veltrio
