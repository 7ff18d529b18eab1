/*
 * Loads the document, entity and extraction JSON files into plain records through a table-driven
 * reader. Member tables describe each record's fields by offset. Parsers tie each record kind to
 * its table and record size, and a root descriptor names the top-level member that holds the list.
 * A loader clears the problem text, creates the two shared arenas on first use, parses the text
 * into a JSON tree, hands the root member to process_config_members and then frees the tree. The
 * reader's first complaint that is not an "unknown element" becomes the load problem. Records of
 * all three files share the arenas, so any free call releases all of them, together with the
 * strdup'd found texts tracked in a set.
 */
#include "engine/DocConfiguration.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <set>

#include "jsonconfig/configparser.h"
#include "jsonconfig/json.h"
#include "jsonconfig/jsonctx.h"
#include "jsonconfig/jsonparser.h"
#include "jsonconfig/memcache.h"

namespace veltrio {

_DocumentClassifierStructure gblDocumentClassifier;
// Callers reach the process-wide structure through this pointer, which starts out pointing at the
// global instance.
_DocumentClassifierStructure* objDocumentClassifier = &gblDocumentClassifier;

namespace {

// These result codes are shared by the callbacks, the root reader and the loaders: 0 success, 12
// out of memory, 22 refused input.
constexpr int kOk = 0;
constexpr int kNoMemory = 12;
constexpr int kInvalid = 22;

// Arenas shared by the records of all three files: records aligned to 16,
// texts packed.
mem_cache* string_mem = nullptr;
mem_cache* other_mem = nullptr;

// Rules whose found key text is set; their copies go when the arenas go.
std::set<_ElementConfig*> rules_with_found_text;

// A JSON null inside a list of texts reads as "".
int text_or_empty(const char*, const char*, const _jsonvalue* value, void* field,
                  mem_cache* strings, mem_cache*, config_parser_logger*) {
  // A missing value or a JSON null gets a fresh "" from the string arena. Any other value is
  // converted by get_string_from_json into the same arena.
  char* text = (value == nullptr || value->type == JSON_NULL)
                   ? mem_cache_strdup(strings, "")
                   : get_string_from_json(value, strings);
  // A failed copy on either path reports out of memory, and process_config_members then stops at
  // once.
  if (text == nullptr) return kNoMemory;
  *static_cast<char**>(field) = text;
  return kOk;
}

// Plain texts, flags and integers have no count field: any array given for
// one (an empty one too) is refused.
int not_an_array(const char* kind, const char* member, const _jsonvalue* value, mem_cache*,
                 mem_cache*, config_parser_logger* logger) {
  // A missing value or any non-array type passes. Only an array is refused, and the message names
  // the record kind and member, so note_problem may keep it as the load problem.
  if (value == nullptr || value->type != JSON_ARRAY) return kOk;
  if (logger != nullptr && logger->print != nullptr) {
    logger->print(logger, "request %s member %s must not be an array", kind, member);
  }
  return kInvalid;
}

// Flags accept either JSON boolean, read into an int field.
constexpr uint16_t kFlagTypes = CONFIG_JSON_TRUE | CONFIG_JSON_FALSE;
constexpr uint16_t kTextListTypes = CONFIG_JSON_ARRAY | CONFIG_JSON_STRING;
constexpr uint16_t kTextOrListTypes = CONFIG_JSON_TEXT_OR_LIST | CONFIG_JSON_STRING;
// Record lists take an array of objects or, by this type mask, an object alone.
constexpr uint16_t kRecordListTypes = CONFIG_JSON_ARRAY | CONFIG_JSON_OBJECT;

// A plain text member; the bounds only describe what an array form would
// allow, and arrays are refused.
constexpr config_parser_element text_member(const char* name, size_t offset, int32_t min = 0,
                                            int32_t max = 0) {
  // The member has no count offset, record kind or per-entry callback. not_an_array runs as its
  // array check, so a JSON array given here is refused rather than read.
  return {name,    static_cast<int32_t>(offset),
          0,       CONFIG_CTYPE_TEXT,
          0,       CONFIG_JSON_STRING,
          min,     max,
          nullptr, not_an_array,
          nullptr};
}

constexpr config_parser_element flag_member(const char* name, size_t offset) {
  return {name,    static_cast<int32_t>(offset),
          0,       CONFIG_CTYPE_INT,
          0,       kFlagTypes,
          0,       0,
          nullptr, not_an_array,
          nullptr};
}

constexpr config_parser_element int_member(const char* name, size_t offset) {
  // Only JSON integers fit this type mask; floats and strings do not.
  return {name,    static_cast<int32_t>(offset),
          0,       CONFIG_CTYPE_INT,
          0,       CONFIG_JSON_INTEGER,
          0,       0,
          nullptr, not_an_array,
          nullptr};
}

// An array of strings; JSON nulls in it become "" unless `keep_null`.
constexpr config_parser_element text_list_member(const char* name, size_t offset,
                                                 size_t count_offset, int32_t min, int32_t max,
                                                 bool keep_null = false) {
  // min and max go to the reader as the bounds on the number of entries. The last slot is the
  // per-entry callback, left empty when nulls are kept.
  return {name,
          static_cast<int32_t>(offset),
          static_cast<int32_t>(count_offset),
          CONFIG_CTYPE_TEXT,
          0,
          kTextListTypes,
          min,
          max,
          nullptr,
          nullptr,
          keep_null ? nullptr : text_or_empty};
}

// A string, or an array of up to 100 strings. A single string lands in the
// list field as a plain text with count 0.
constexpr config_parser_element text_or_list_member(const char* name, size_t offset,
                                                    size_t count_offset) {
  // Every such member gets the same 0..100 bounds, and text_or_empty turns null entries into ""
  // just as for plain text lists.
  return {name,
          static_cast<int32_t>(offset),
          static_cast<int32_t>(count_offset),
          CONFIG_CTYPE_TEXT,
          0,
          kTextOrListTypes,
          0,
          100,
          nullptr,
          nullptr,
          text_or_empty};
}

constexpr config_parser_element record_list_member(const char* name, size_t offset,
                                                   size_t count_offset, int32_t min, int32_t max,
                                                   const char* kind) {
  // `kind` names the record kind of each entry and matches the name given to a parser in the same
  // set; for example "KEYS" matches KEYS_parser in the extraction set.
  return {name,
          static_cast<int32_t>(offset),
          static_cast<int32_t>(count_offset),
          CONFIG_CTYPE_OBJECT,
          0,
          kRecordListTypes,
          min,
          max,
          kind,
          nullptr,
          nullptr};
}

// Document configuration.
const config_parser_element DocConfigurations_elements[] = {
    text_member("DocName", offsetof(_DocumentConfiguration, DocName)),
    text_member("DEFAULTSUBTYPE", offsetof(_DocumentConfiguration, DEFAULTSUBTYPE)),
    text_member("FORMType", offsetof(_DocumentConfiguration, FORMType)),
    text_list_member("IDENTIFICATION", offsetof(_DocumentConfiguration, IDENTIFICATION),
                     offsetof(_DocumentConfiguration, IDENTIFICATIONCount), 1, 100),
    text_list_member("PATTERNS", offsetof(_DocumentConfiguration, PATTERNS),
                     offsetof(_DocumentConfiguration, PATTERNSCount), 1, 100),
    record_list_member("DATAELEMENTS", offsetof(_DocumentConfiguration, DATAELEMENTS),
                       offsetof(_DocumentConfiguration, DATAELEMENTSCount), 1, 100, "DATAELEMENTS"),
    record_list_member("FormTypes", offsetof(_DocumentConfiguration, FormTypes),
                       offsetof(_DocumentConfiguration, FormTypesCount), 1, 100, "FormTypes"),
};

// Unlike the document record, a sub-form declares lower bound 0 for IDENTIFICATION, PATTERNS and
// TABLEMARKERS, but 1 for KEYVALMARKERS.
const config_parser_element FormTypes_elements[] = {
    text_member("NAME", offsetof(FormTypes, NAME)),
    text_list_member("IDENTIFICATION", offsetof(FormTypes, IDENTIFICATION),
                     offsetof(FormTypes, IDENTIFICATIONCount), 0, 100),
    text_list_member("PATTERNS", offsetof(FormTypes, PATTERNS), offsetof(FormTypes, PATTERNSCount),
                     0, 100),
    record_list_member("KEYVALMARKERS", offsetof(FormTypes, KEYVALMARKERS),
                       offsetof(FormTypes, KEYVALMARKERSCount), 1, 100, "KEYVALMARKERS"),
    text_list_member("TABLEMARKERS", offsetof(FormTypes, TABLEMARKERS),
                     offsetof(FormTypes, TABLEMARKERSCount), 0, 100),
};

// AREA is read here, but clsTabularMarker::addKeyValueMarker ignores it.
const config_parser_element KEYVALMARKERS_elements[] = {
    text_member("Name", offsetof(KeyValMarkers, Name)),
    text_list_member("Key", offsetof(KeyValMarkers, Key), offsetof(KeyValMarkers, KeyCount), 1,
                     100),
    text_member("Dir", offsetof(KeyValMarkers, Dir)),
    text_member("AREA", offsetof(KeyValMarkers, AREA)),
    text_member("DataElement", offsetof(KeyValMarkers, DataElement)),
};

// clsTabularMarker keys data elements by their DataElement text, so a later record with the same
// name replaces an earlier one there.
const config_parser_element DATAELEMENTS_elements[] = {
    text_member("DataElement", offsetof(_DataElement, DataElement)),
    text_member("DataType", offsetof(_DataElement, DataType)),
    text_member("Pattern", offsetof(_DataElement, Pattern)),
};

// Entity configuration. A null pattern stays null: it compiles to nothing.
const config_parser_element Entities_elements[] = {
    text_member("Name", offsetof(_Entity, Name)),
    text_list_member("Pattern", offsetof(_Entity, Pattern), offsetof(_Entity, PatternCount), 1, 100,
                     /*keep_null=*/true),
    flag_member("WordCheck", offsetof(_Entity, WordCheck)),
    text_list_member("Type", offsetof(_Entity, Type), offsetof(_Entity, TypeCount), 1, 100),
    int_member("MinLength", offsetof(_Entity, MinLength)),
    text_member("Validation", offsetof(_Entity, Validation)),
    text_member("USAGE", offsetof(_Entity, USAGE)),
    text_member("Confidence", offsetof(_Entity, Confidence)),
};

// Extraction configuration.
const config_parser_element CONFIG_elements[] = {
    text_member("NAME", offsetof(DocumentMapping, NAME)),
    record_list_member("KEYS", offsetof(DocumentMapping, KEYS),
                       offsetof(DocumentMapping, KEYSCount), 0, 100, "KEYS"),
};

const config_parser_element KEYS_elements[] = {
    text_member("NAME", offsetof(KeyElements, NAME)),
    text_or_list_member("SUPPORTED_SUBFORMAT", offsetof(KeyElements, SUPPORTED_SUBFORMAT),
                        offsetof(KeyElements, SUPPORTED_SUBFORMATCount)),
    record_list_member("ELEMENTS", offsetof(KeyElements, ELEMENTS),
                       offsetof(KeyElements, ELEMENTSCount), 0, 100, "ELEMENTS"),
};

// foundText has no entry in this table, so JSON never fills it; it is set only through
// element_set_found_text.
const config_parser_element ELEMENTS_elements[] = {
    text_member("ITYPE", offsetof(_ElementConfig, ITYPE), 1, 100),
    text_member("STYPE", offsetof(_ElementConfig, STYPE), 1, 100),
    text_member("VALUE", offsetof(_ElementConfig, VALUE), 1, 100),
    flag_member("FILT_TXT", offsetof(_ElementConfig, FILT_TXT)),
    text_member("FILT_FUNC", offsetof(_ElementConfig, FILT_FUNC), 0, 500),
    text_member("MOVEMENT", offsetof(_ElementConfig, MOVEMENT), 1, 100),
    text_or_list_member("VPATTERN", offsetof(_ElementConfig, VPATTERN),
                        offsetof(_ElementConfig, VPATTERNCount)),
    flag_member("FILT_VPATTERN", offsetof(_ElementConfig, FILT_VPATTERN)),
    flag_member("MULTILINE", offsetof(_ElementConfig, MULTILINE)),
    text_or_list_member("STOP_CRITERIA", offsetof(_ElementConfig, STOP_CRITERIA),
                        offsetof(_ElementConfig, STOP_CRITERIACount)),
};

// The record size and member count both come from the template arguments, so the count always
// matches the table's length. The two trailing pointers stay null.
template <typename Record, size_t N>
constexpr config_parser make_parser(const char* name, const config_parser_element (&elements)[N]) {
  return {name,   static_cast<int32_t>(sizeof(Record)), static_cast<int32_t>(N), elements, nullptr,
          nullptr};
}

const config_parser DocConfigurations_parser =
    make_parser<_DocumentConfiguration>("DocConfigurations", DocConfigurations_elements);
const config_parser KEYVALMARKERS_parser =
    make_parser<KeyValMarkers>("KEYVALMARKERS", KEYVALMARKERS_elements);
const config_parser FormTypes_parser = make_parser<FormTypes>("FormTypes", FormTypes_elements);
const config_parser DATAELEMENTS_parser =
    make_parser<_DataElement>("DATAELEMENTS", DATAELEMENTS_elements);
// Same members as DocConfigurations; no file refers to it.
const config_parser Document_parser =
    make_parser<_DocumentConfiguration>("Document", DocConfigurations_elements);
const config_parser Entities_parser = make_parser<_Entity>("Entities", Entities_elements);
const config_parser CONFIG_parser = make_parser<DocumentMapping>("CONFIG", CONFIG_elements);
const config_parser KEYS_parser = make_parser<KeyElements>("KEYS", KEYS_elements);
const config_parser ELEMENTS_parser = make_parser<_ElementConfig>("ELEMENTS", ELEMENTS_elements);

// Offsets of the list pointer and count within a loader's output.
struct OutputPair {
  void* list;
  int32_t count;
};

// The root name doubles as the record kind, so the top-level member must carry its parser's name,
// e.g. "Entities". check, handler and release are null on every root built here.
constexpr _config_root_element make_root(int32_t kind, const char* name) {
  return {kind,
          name,
          name,
          static_cast<int32_t>(offsetof(OutputPair, list)),
          static_cast<int32_t>(offsetof(OutputPair, count)),
          nullptr,
          nullptr,
          nullptr};
}

// printf-style checking of the format arguments at each call.
void report(_config_parser_context* ctx, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// Formats into a 512-byte buffer, which cuts longer messages short. The result is passed through
// "%s" so that percent signs in it are not read again as format directives.
void report(_config_parser_context* ctx, const char* format, ...) {
  // A missing context, logger or print hook drops the message silently.
  if (ctx == nullptr || ctx->logger == nullptr || ctx->logger->print == nullptr) return;
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  ctx->logger->print(ctx->logger, "%s", line);
}

// Arrays of records are read by the reader; other root values are skipped,
// except an object or a text, which cannot stand for a list and are refused.
int read_root_member(_config_parser_context* ctx, const _jsonvalue* value, void* output,
                     const _config_root_element* root) {
  if (root->handler != nullptr) {
    return root->handler(ctx, const_cast<_jsonvalue*>(value), output, root);
  }
  switch (value->type) {
    // The list pointer and count are written at the descriptor's offsets even when the reader
    // fails, so the output holds whatever the reader produced.
    case JSON_ARRAY: {
      char* base = static_cast<char*>(output);
      void* list = nullptr;
      int32_t count = 0;
      const int rc = parse_json_array_config(ctx, root->record_kind, value, &list, &count);
      std::memcpy(base + root->list_offset, &list, sizeof list);
      std::memcpy(base + root->count_offset, &count, sizeof count);
      return rc;
    }
    case JSON_OBJECT:
    case JSON_STRING:
      report(ctx, "process_config_members %s must be an array", root->root_name);
      return kInvalid;
    // Nulls, numbers and booleans are skipped with success, and output is left untouched.
    default:
      return kOk;
  }
}

// Created on first use, shared by every loader, and read back through config_load_problem.
std::string& load_problem() {
  static std::string problem;
  return problem;
}

// Keeps the reader's first complaint as the load's problem; members that are
// only skipped do not count.
void note_problem(config_parser_logger*, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

void note_problem(config_parser_logger*, const char* format, ...) {
  // Only the first kept complaint survives; later ones are ignored until load_config clears the
  // text again.
  if (!load_problem().empty()) return;
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  // The "unknown element" messages come from process_config_members skipping other top-level
  // members, so they never become the problem.
  if (std::strstr(line, "unknown element") == nullptr) load_problem() = line;
}

// foundText copies come from strdup, not the arenas, so each is freed on its own and its pointer
// is nulled.
void release_found_texts() {
  for (_ElementConfig* rule : rules_with_found_text) {
    std::free(rule->foundText);
    rule->foundText = nullptr;
  }
  rules_with_found_text.clear();
}

// Found texts are released first, while the rule records that point to them still exist in the
// arena. Nulling the arena pointers makes the next load create fresh arenas.
void release_arenas() {
  release_found_texts();
  mem_cache_free(other_mem);
  mem_cache_free(string_mem);
  other_mem = nullptr;
  string_mem = nullptr;
}

// Whichever loader's free is called, the arenas shared by all three files go.
int free_config(void* output, const _config_root_element& root) {
  if (root.release != nullptr) root.release(output);
  release_arenas();
  return kOk;
}

int load_config(void* output, const char* text, const char* base_path,
                const config_parser* const* parsers, int32_t num_parsers,
                const _config_root_element& root, bool print_parse_error) {
  load_problem().clear();
  if (output == nullptr || text == nullptr) {
    load_problem() = "no text";
    return kInvalid;
  }
  // The arenas are created once and reused by later loads until a free call releases them.
  if (other_mem == nullptr) other_mem = mem_cache_create(1024, 512, 16);
  if (string_mem == nullptr) string_mem = mem_cache_create(1024, 512, 0);

  // The reader prints nothing; its first complaint becomes the load problem.
  config_parser_logger logger{};
  logger.print = note_problem;
  _config_parser_context ctx{};
  ctx.reserved = 0;
  ctx.string_mem = string_mem;
  ctx.other_mem = other_mem;
  ctx.logger = &logger;
  ctx.base_path = base_path;
  ctx.parsers = parsers;
  ctx.num_parsers = num_parsers;
  // Undeclared members are allowed, so extra JSON keys do not by themselves fail a load.
  ctx.allow_undeclared_members = 1;

  json_ctx_functions(&json_ctx);
  int row = 0;
  int col = 0;
  _jsonvalue* tree = parse_json_string(&json_ctx, text, &row, &col);
  if (tree == nullptr) {
    // Only the entity loader asks for this console line, printed without a trailing newline.
    if (print_parse_error) {
      std::printf("parse_config error parsing json at row %d col %d", row, col);
      std::fflush(stdout);
    }
    load_problem() = "JSON error at line " + std::to_string(row + 1) + ", column " +
                     std::to_string(col + 1);
    return kInvalid;
  }
  const int rc = process_config_members(&ctx, tree, output, &root, root.kind);
  // The tree is freed whatever the outcome of reading it.
  json_free_value(&json_ctx, tree);
  // Out of memory overrides any earlier complaint. Another failure keeps the first kept complaint,
  // or falls back to the code, e.g. "refused (22)". Success clears anything noted along the way.
  if (rc == kNoMemory) {
    load_problem() = "out of memory";
  } else if (rc != kOk && load_problem().empty()) {
    load_problem() = "refused (" + std::to_string(rc) + ")";
  } else if (rc == kOk) {
    load_problem().clear();
  }
  return rc;
}

}  // namespace

const std::string& config_load_problem() { return load_problem(); }

const config_parser* const config_parser_set_for_document[] = {
    &DocConfigurations_parser, &KEYVALMARKERS_parser, &FormTypes_parser,
    &DATAELEMENTS_parser,      &Document_parser,
};
const config_parser* const config_parser_set[] = {&Entities_parser};
const config_parser* const config_parser_set_for_ExtractorMAP[] = {
    &CONFIG_parser,
    &KEYS_parser,
    &ELEMENTS_parser,
};
const int32_t num_config_parser_set_for_document =
    static_cast<int32_t>(std::size(config_parser_set_for_document));
const int32_t num_config_parser_set = static_cast<int32_t>(std::size(config_parser_set));
const int32_t num_config_parser_set_for_ExtractorMAP =
    static_cast<int32_t>(std::size(config_parser_set_for_ExtractorMAP));

// A list of CONFIG records at the start of an output pair; no descriptor
// refers to it.
const config_parser_element EXTRACTORMAP_elements[] = {
    record_list_member("CONFIG", offsetof(OutputPair, list), offsetof(OutputPair, count), 0, 100,
                       "CONFIG"),
};

// Kind 1 is used for the document and extraction files and 0 for entities. process_config_members
// ignores the root_kind argument it is given.
const _config_root_element config_elements1 = make_root(1, "DocConfigurations");
const _config_root_element config_elements = make_root(0, "Entities");
const _config_root_element ExtractorMapping_elements = make_root(1, "CONFIG");

// The three loaders differ only in parser set, root descriptor and whether a JSON syntax error is
// also printed.
int parse_document_config(void* output, const char* text, const char* base_path) {
  return load_config(output, text, base_path, config_parser_set_for_document,
                     num_config_parser_set_for_document, config_elements1, false);
}

int parse_entity_config(void* output, const char* text, const char* base_path) {
  return load_config(output, text, base_path, config_parser_set, num_config_parser_set,
                     config_elements, true);
}

int parse_extractor_config(void* output, const char* text, const char* base_path) {
  return load_config(output, text, base_path, config_parser_set_for_ExtractorMAP,
                     num_config_parser_set_for_ExtractorMAP, ExtractorMapping_elements, false);
}

int process_config_members(_config_parser_context* ctx, _jsonvalue* tree, void* output,
                           const _config_root_element* root, int32_t /*root_kind*/) {
  if (tree == nullptr || tree->type != JSON_OBJECT) {
    report(ctx, "process_config_members value is not an object");
    return kInvalid;
  }
  if (output == nullptr || root == nullptr || root->root_name == nullptr) return kInvalid;

  bool seen = false;
  int failure = kOk;
  // A null member set counts as an empty object, which then fails with "not in json".
  const uint64_t count = tree->value.set != nullptr ? tree->value.set->count : 0;
  for (uint64_t i = 0; i < count; ++i) {
    const json_member* member = json_object_member(tree, i);
    const char* name =
        (member != nullptr && member->name != nullptr) ? member->name->text : nullptr;
    // A member whose name differs from the root name is skipped with a complaint that note_problem
    // discards.
    if (name == nullptr || std::strcmp(name, root->root_name) != 0) {
      report(ctx, "process_config_members %s unknown element", name != nullptr ? name : "");
      continue;
    }
    // Duplicate root members are each read in turn, and a later array overwrites the list pointer
    // and count left by an earlier one.
    seen = true;
    const _jsonvalue* value = member->value;
    // A member without a value counts as seen but reads nothing.
    if (value == nullptr) continue;
    if (value->type == JSON_ARRAY &&
        (value->value.set == nullptr || value->value.set->count == 0)) {
      // An empty list ends the scan; an earlier failed occurrence still counts.
      return failure;
    }
    int rc = read_root_member(ctx, value, output, root);
    // check runs only after a successful read, and its result replaces the 0.
    if (rc == kOk && root->check != nullptr) rc = root->check(ctx, member->value, output);
    // Out of memory stops the scan at once. Other failures are remembered and the scan goes on.
    if (rc == kNoMemory) return kNoMemory;
    if (rc != kOk) failure = rc;
  }
  if (!seen) {
    report(ctx, "process_config_members %s not in json", root->root_name);
    return kInvalid;
  }
  // Any remembered failure is reported as 22 whatever its code. The early return on an empty list
  // passes the raw code through instead.
  return failure != kOk ? kInvalid : kOk;
}

// Linear scan. Entries with a null name are passed over, and a count of zero or less finds
// nothing.
const _config_root_element* find_root_config_element(const char* name,
                                                     const _config_root_element* list,
                                                     int32_t count) {
  if (name == nullptr || list == nullptr) return nullptr;
  for (int32_t i = 0; i < count; ++i) {
    if (list[i].root_name != nullptr && std::strcmp(list[i].root_name, name) == 0) return &list[i];
  }
  return nullptr;
}

int free_entity_config(void* output) { return free_config(output, config_elements); }
int free_document_config(void* output) { return free_config(output, config_elements1); }
int free_extractor_config(void* output) { return free_config(output, ExtractorMapping_elements); }

// A null or empty text leaves the field null and drops the rule from the tracked set. Otherwise
// the rule is tracked so that release_arenas frees its copy. If strdup fails, the field stays null
// and the rule is untracked.
void element_set_found_text(_ElementConfig* rule, const char* text) {
  if (rule == nullptr) return;
  std::free(rule->foundText);
  rule->foundText = nullptr;
  if (text != nullptr && *text != '\0') rule->foundText = strdup(text);
  if (rule->foundText != nullptr) {
    rules_with_found_text.insert(rule);
  } else {
    rules_with_found_text.erase(rule);
  }
}

// Never returns null, so callers can print or compare the result directly.
const char* element_found_text(const _ElementConfig* rule) {
  return (rule != nullptr && rule->foundText != nullptr) ? rule->foundText : "";
}

}  // namespace veltrio
