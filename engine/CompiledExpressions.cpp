/*
 * Derives working data inside the configuration structure. Each entity's Pattern texts are
 * compiled into a calloc'd pcre array, and the four character-class expressions are compiled into
 * globalExpressions keyed by class code. Each entity's Confidence and Type texts become a level
 * and an array of type codes. The two entity initialisers release what they made earlier, and each
 * initialiser has an uninitialize counterpart. The destructor frees only the global expressions,
 * so compiled entity patterns and type codes need their own uninitialize calls.
 */
#include "engine/CompiledExpressions.h"

#include <cstdlib>

#include "engine/TextHelpers.h"

namespace veltrio {

namespace {

struct NamedCode {
  const char* name;
  int32_t code;
};

// Every mixed class name collapses to CHAR_CLASS_SPECIAL, so "alpha_numeric" and "SPECIAL" both
// give 3; only ALPHA, NUMERIC and SPACE keep classes of their own.
constexpr NamedCode kTypeCodes[] = {
    {"ALPHA", CHAR_CLASS_ALPHA},
    {"NUMERIC", CHAR_CLASS_NUMERIC},
    {"ALPHA_NUMERIC", CHAR_CLASS_SPECIAL},
    {"ALPHA_SPECIAL", CHAR_CLASS_SPECIAL},
    {"ALPHA_NUMERIC_SPECIAL", CHAR_CLASS_SPECIAL},
    {"NUMERIC_SPECIAL", CHAR_CLASS_SPECIAL},
    {"SPECIAL", CHAR_CLASS_SPECIAL},
    {"SPACE", CHAR_CLASS_SPACE},
};

constexpr NamedCode kLevels[] = {
    {"HIGH", 1},
    {"MEDIUM", 2},
    {"LOW", 3},
};

// The names here are regular-expression sources, compiled as they stand by
// initialize_global_expression.
constexpr NamedCode kCharClassExpressions[] = {
    {"[a-zA-Z]", CHAR_CLASS_ALPHA},
    {"\\d", CHAR_CLASS_NUMERIC},
    {"[^a-zA-Z\\d\\s]", CHAR_CLASS_SPECIAL},
    {"\\s", CHAR_CLASS_SPACE},
};

// Linear scan in table order; the first case-insensitive match wins, and null text or no match
// gives 0.
template <size_t N>
int32_t lookup_nocase(const NamedCode (&table)[N], const char* text) {
  if (text == nullptr) return 0;
  for (const NamedCode& entry : table) {
    if (equalsIgnoreCase(entry.name, text)) return entry.code;
  }
  return 0;
}

// Entity lists count as present only with a list pointer and a positive
// count (a list whose allocation failed during loading has a count but no
// pointer).
bool has_list(char** list, int32_t count) { return list != nullptr && count > 0; }

// Frees PatternCount entries, so PatternCount must not change between compiling and releasing; the
// array pointer is nulled, so a second release does nothing.
void release_patterns(_Entity& entity) {
  if (entity.compiledPatterns != nullptr) {
    for (int32_t i = 0; i < entity.PatternCount; ++i) pcre_free(entity.compiledPatterns[i]);
    std::free(entity.compiledPatterns);
    entity.compiledPatterns = nullptr;
  }
}

bool has_entities(const _DocumentClassifierStructure* handle) {
  return handle != nullptr && handle->entities != nullptr && handle->entityCount > 0;
}

}  // namespace

int32_t entity_type_code(const char* type_name) { return lookup_nocase(kTypeCodes, type_name); }

int32_t entity_confidence_level(const char* confidence) {
  return lookup_nocase(kLevels, confidence);
}

void initialize_entity_expression(_DocumentClassifierStructure* handle) {
  if (!has_entities(handle)) return;
  for (int32_t e = 0; e < handle->entityCount; ++e) {
    _Entity& entity = handle->entities[e];
    // Releasing first lets an entity be initialised again without leaking its earlier patterns.
    release_patterns(entity);
    if (!has_list(entity.Pattern, entity.PatternCount)) continue;
    // calloc starts every slot at null, so entries that are skipped or fail to compile stay null
    // and are passed over by the matching code.
    entity.compiledPatterns =
        static_cast<pcre**>(std::calloc(static_cast<size_t>(entity.PatternCount), sizeof(pcre*)));
    if (entity.compiledPatterns == nullptr) continue;  // no patterns: the entity never matches
    for (int32_t i = 0; i < entity.PatternCount; ++i) {
      // A null entry (JSON null in the list) stays without a pattern.
      if (entity.Pattern[i] != nullptr)
        entity.compiledPatterns[i] = pcre_compile(entity.Pattern[i], 1);
    }
  }
}

void initialize_global_expression(_DocumentClassifierStructure* handle) {
  if (handle == nullptr) return;
  for (const NamedCode& entry : kCharClassExpressions) {
    pcre* compiled = pcre_compile(entry.name, 1);
    if (compiled == nullptr) continue;
    // When the code already has an expression, the earlier one is kept and the new compilation is
    // freed.
    if (!handle->globalExpressions.emplace(entry.code, compiled).second) pcre_free(compiled);
  }
}

void initailize_other_information(_DocumentClassifierStructure* handle) {
  if (!has_entities(handle)) return;
  for (int32_t e = 0; e < handle->entityCount; ++e) {
    _Entity& entity = handle->entities[e];
    // The level is set even for entities that have no Type list.
    entity.level = entity_confidence_level(entity.Confidence);
    std::free(entity.typeCodes);
    entity.typeCodes = nullptr;
    if (!has_list(entity.Type, entity.TypeCount)) continue;
    entity.typeCodes =
        static_cast<int32_t*>(std::calloc(static_cast<size_t>(entity.TypeCount), sizeof(int32_t)));
    if (entity.typeCodes == nullptr) continue;
    for (int32_t i = 0; i < entity.TypeCount; ++i) {
      entity.typeCodes[i] = entity_type_code(entity.Type[i]);
    }
  }
}

void uninitialize_other_information(_DocumentClassifierStructure* handle) {
  if (!has_entities(handle)) return;
  for (int32_t e = 0; e < handle->entityCount; ++e) {
    std::free(handle->entities[e].typeCodes);
    handle->entities[e].typeCodes = nullptr;
  }
}

void uninitialize_global_expression(_DocumentClassifierStructure* handle) {
  if (handle == nullptr) return;
  for (auto& [code, compiled] : handle->globalExpressions) pcre_free(compiled);
  handle->globalExpressions.clear();
}

_DocumentClassifierStructure::~_DocumentClassifierStructure() {
  uninitialize_global_expression(this);
}

void uninitialize_entity_expression(_DocumentClassifierStructure* handle) {
  if (!has_entities(handle)) return;
  for (int32_t e = 0; e < handle->entityCount; ++e) release_patterns(handle->entities[e]);
}

}  // namespace veltrio
