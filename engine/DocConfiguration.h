// Engine configuration: the records read from the document, entity and
// extraction configuration files, the process-wide structure holding them,
// and their loaders.
//
// Records are plain zero-initialised layouts filled by the table-driven
// configuration reader; their field names follow the JSON member names. An
// absent member leaves a null text, a null list with count 0 or an integer 0.
// Lists of texts never hold null entries (a JSON null reads as ""), except an
// entity's Pattern list, where a null entry stands for a pattern that never
// matches.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "engine/TextHelpers.h"
#include "jsonconfig/configparser.h"

namespace veltrio {

class clsDocMarker;

// Data element of a document kind.
struct _DataElement {
  char* DataElement;
  char* DataType;
  char* Pattern;
};

// Key-value marker of a sub-form.
struct KeyValMarkers {
  char* Name;
  char** Key;
  int32_t KeyCount;
  char* Dir;
  char* AREA;
  char* DataElement;
};

// Sub-form of a document kind.
struct FormTypes {
  char* NAME;
  char** IDENTIFICATION;
  int32_t IDENTIFICATIONCount;
  char** PATTERNS;
  int32_t PATTERNSCount;
  KeyValMarkers* KEYVALMARKERS;
  int32_t KEYVALMARKERSCount;
  char** TABLEMARKERS;
  int32_t TABLEMARKERSCount;
};

// One document kind of the document configuration.
struct _DocumentConfiguration {
  char* DocName;
  char* DEFAULTSUBTYPE;
  char* FORMType;
  char** IDENTIFICATION;
  int32_t IDENTIFICATIONCount;
  char** PATTERNS;
  int32_t PATTERNSCount;
  _DataElement* DATAELEMENTS;
  int32_t DATAELEMENTSCount;
  veltrio::FormTypes* FormTypes;
  int32_t FormTypesCount;
};

// One named pattern of the entity configuration. The last three fields are
// derived at initialisation (CompiledExpressions.h).
struct _Entity {
  char* Name;
  char** Pattern;
  int32_t PatternCount;
  int32_t WordCheck;
  char** Type;
  int32_t TypeCount;
  int32_t MinLength;
  char* Validation;
  char* USAGE;
  char* Confidence;
  pcre** compiledPatterns;  // PatternCount entries, null where none compiled
  int32_t* typeCodes;       // TypeCount entries
  int32_t level;            // 1 high, 2 medium, 3 low, 0 none
};

// One extraction rule of a key.
//
// SUPPORTED_SUBFORMAT, VPATTERN and STOP_CRITERIA may be given as a single
// string: the field then holds that text itself (not a list) and the count
// is 0, so only the count tells how many list entries there are.
struct _ElementConfig {
  char* ITYPE;
  char* STYPE;
  char* VALUE;
  int32_t FILT_TXT;
  char* FILT_FUNC;
  char* MOVEMENT;
  char** VPATTERN;
  int32_t VPATTERNCount;
  int32_t FILT_VPATTERN;
  int32_t MULTILINE;
  char** STOP_CRITERIA;
  int32_t STOP_CRITERIACount;
  // Page line found in place of VALUE by the last key search; null when none.
  // Owned by the record: set it only through element_set_found_text.
  char* foundText;
};

// One key to extract.
struct KeyElements {
  char* NAME;
  char** SUPPORTED_SUBFORMAT;
  int32_t SUPPORTED_SUBFORMATCount;
  _ElementConfig* ELEMENTS;
  int32_t ELEMENTSCount;
};

// Extraction mapping of one document kind.
struct DocumentMapping {
  char* NAME;
  KeyElements* KEYS;
  int32_t KEYSCount;
};

// Process-wide configuration: the records of the three files, the classifier
// built over them and the compiled character-class expressions.
struct _DocumentClassifierStructure {
  int32_t reserved;
  _DocumentConfiguration* docConfigs;
  int32_t docConfigCount;
  _Entity* entities;
  int32_t entityCount;
  DocumentMapping* extractionMappings;
  int32_t extractionMappingCount;
  clsDocMarker* classifier;
  std::map<int32_t, pcre*> globalExpressions;

  // Releases the compiled expressions still held: the process-wide structure
  // is usually never uninitialised, and its map goes at exit.
  ~_DocumentClassifierStructure();
};

extern _DocumentClassifierStructure gblDocumentClassifier;
extern _DocumentClassifierStructure* objDocumentClassifier;

// Root descriptor of one configuration file: which top-level member holds the
// records, their kind, and where the list pointer and count go in the output.
struct _config_root_element {
  int32_t kind;  // 0 entity file, 1 the others
  const char* root_name;
  const char* record_kind;
  int32_t list_offset;
  int32_t count_offset;
  // Optional: run after the root member was read (result replaces 0).
  int (*check)(_config_parser_context* ctx, _jsonvalue* value, void* output);
  // Optional: reads the root member instead of the built-in array reading.
  int (*handler)(_config_parser_context* ctx, _jsonvalue* value, void* output,
                 const _config_root_element* root);
  // Optional: called by the free operations before the arenas go.
  void (*release)(void* output);
};

// Record-kind descriptors of each file.
extern const config_parser* const config_parser_set_for_document[];  // 5 kinds
extern const int32_t num_config_parser_set_for_document;
extern const config_parser* const config_parser_set[];  // 1 kind
extern const int32_t num_config_parser_set;
extern const config_parser* const config_parser_set_for_ExtractorMAP[];  // 3 kinds
extern const int32_t num_config_parser_set_for_ExtractorMAP;
// Member table of a list of CONFIG records; no descriptor uses it.
extern const config_parser_element EXTRACTORMAP_elements[];

extern const _config_root_element config_elements1;           // document
extern const _config_root_element config_elements;            // entity
extern const _config_root_element ExtractorMapping_elements;  // extraction

// Loaders: `output` is the address of the list-pointer field of a
// pointer/count pair (e.g. &objDocumentClassifier->docConfigs); the count is
// the 32-bit field after it. Results: 0, 12 (out of memory) or 22.
int parse_document_config(void* output, const char* text, const char* base_path);
int parse_entity_config(void* output, const char* text, const char* base_path);
int parse_extractor_config(void* output, const char* text, const char* base_path);

// Why the last loader call failed, in words: the JSON error with its 1-based
// line and column, or the reader's first complaint (naming the record kind
// and member); empty after a load that succeeded.
const std::string& config_load_problem();

// Reads the root member of a parsed configuration tree into `output`.
int process_config_members(_config_parser_context* ctx, _jsonvalue* tree, void* output,
                           const _config_root_element* root, int32_t root_kind);

// First descriptor whose root member name equals `name`, or null.
const _config_root_element* find_root_config_element(const char* name,
                                                     const _config_root_element* list,
                                                     int32_t count);

// Release the records of all three files (they share two arenas); the first
// call frees everything, later ones find nothing to free. Always 0. The
// structure's list pointers are left as they are and must not be used after.
int free_entity_config(void* output);
int free_document_config(void* output);
int free_extractor_config(void* output);

// Found key text of a rule: replaces the rule's own copy (null or "" clears
// it). Read it through element_found_text, which gives "" when none is set.
// Copies on loaded rules are released with the records; a rule that lives
// elsewhere must be cleared (null) before it goes away.
void element_set_found_text(_ElementConfig* rule, const char* text);
const char* element_found_text(const _ElementConfig* rule);

}  // namespace veltrio
