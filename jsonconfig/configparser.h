// Table-driven configuration reader: fills plain fixed-layout records from
// JSON objects, steered by static descriptor tables. Texts and keys come from
// the context's string arena, everything else from its record arena.
//
// Results: 0 success, 22 invalid input or validation failure, 12 an arena
// ran out of memory (12 stops a read at once and is handed up unchanged).
#pragma once

#include <cstddef>
#include <cstdint>

#include "jsonconfig/json.h"
#include "jsonconfig/memcache.h"

// Value types of a member (`ctype`). Field layout, single value / array value:
//   1 text:       char*                  / char** list (null entries for null)
//   2 integer:    int32_t                / int32_t* list
//   3 real:       float                  / float* list
//   4 map:        key_value_map (inline) / key_value_map* list
//   5 record:     nested record (inline) / pointer to a list of records
// An array value stores the list pointer at `offset` and its element count as
// int32_t at `count_offset`.
enum {
  CONFIG_CTYPE_TEXT = 1,
  CONFIG_CTYPE_INT = 2,
  CONFIG_CTYPE_FLOAT = 3,
  CONFIG_CTYPE_KEY_VALUE = 4,
  CONFIG_CTYPE_OBJECT = 5,
};

// Bits of `json_types`: the JSON types a member accepts.
enum : uint16_t {
  CONFIG_JSON_TRUE = 0x0001,
  CONFIG_JSON_FALSE = 0x0002,
  CONFIG_JSON_INTEGER = 0x0004,
  CONFIG_JSON_DOUBLE = 0x0008,
  CONFIG_JSON_STRING = 0x0010,
  CONFIG_JSON_OBJECT = 0x0020,
  CONFIG_JSON_TEXT_OR_LIST = 0x0040,  // marker only; not tested by the reader
  CONFIG_JSON_ARRAY = 0x1000,         // the value must be an array
};

// Logger: the reader calls only `print`, with the logger first and a
// printf-style format. Messages carry no line end of their own. A null
// `print` drops every message.
struct config_parser_logger;
typedef void (*config_parser_print_fn)(config_parser_logger* logger, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

struct config_parser_logger {
  config_parser_print_fn print;
  void* user_data;  // the owner's; never read by the reader
};

// A JSON object as a list of pairs: `count` pairs at `pairs` (null when 0).
struct key_value_pair {
  char* key;
  char* value;  // null for JSON null
};

struct key_value_map {
  int32_t count;
  key_value_pair* pairs;
};

// Hooks. `field` is the address of the member's field, or of the list slot
// when the member is given as an array. Return 0 to accept; a converter
// returning 12 stops the read.
typedef int (*config_validator_fn)(const char* kind, const char* member, const _jsonvalue* value,
                                   mem_cache* string_mem, mem_cache* other_mem,
                                   config_parser_logger* logger);
typedef int (*config_converter_fn)(const char* kind, const char* member, const _jsonvalue* value,
                                   void* field, mem_cache* string_mem, mem_cache* other_mem,
                                   config_parser_logger* logger);
// Runs after a record was read without error; `reserved` is always null.
typedef int (*config_post_check_fn)(const char* kind, const _jsonvalue* object, void* record,
                                    void* reserved, config_parser_logger* logger);

// One JSON member of a record kind.
struct config_parser_element {
  const char* name;              // JSON member name, exact and case-sensitive
  int32_t offset;                // field (or list pointer) offset in the record
  int32_t count_offset;          // int32_t element count, written for arrays
  int32_t ctype;                 // CONFIG_CTYPE_*
  int32_t required;              // non-zero: the member must be present
  uint16_t json_types;           // CONFIG_JSON_* mask
  int32_t min;                   // array bounds; max < 0 means unbounded
  int32_t max;
  const char* object_validator;  // kind name of nested records (ctype 5)
  config_validator_fn validator;
  config_converter_fn converter;  // replaces the built-in conversion
};

// One record kind.
struct config_parser {
  const char* name;  // looked up by exact comparison
  int32_t record_size;
  int32_t num_elements;
  const config_parser_element* elements;
  config_post_check_fn post_check;  // optional
  const void* default_image;        // optional, record_size bytes
};

struct _config_parser_context {
  uintptr_t reserved;     // 0, never read
  mem_cache* string_mem;  // texts and keys
  mem_cache* other_mem;   // records, lists, seen-flags, maps and pairs
  config_parser_logger* logger;  // required
  const char* base_path;  // directory for file and directory members
  const config_parser* const* parsers;
  int32_t num_parsers;
  int32_t allow_undeclared_members;  // non-zero: unknown members pass silently
};

// The context's base path while a record read is in progress, else null.
extern const char* base_path_for_config;

// Fills one record of kind `name` from a JSON object.
int parse_json_config(_config_parser_context* ctx, const char* name, const _jsonvalue* json,
                      void* config);
// Member loop behind parse_json_config (the record is not cleared first).
int do_parse_json_config(_config_parser_context* ctx, const char* name, const _jsonvalue* json,
                         void* config);
// Makes a list of records, one per element of a JSON array of objects. The
// list comes from the record arena; *num_config is its length.
int parse_json_array_config(_config_parser_context* ctx, const char* name, const _jsonvalue* json,
                            void** config, int32_t* num_config);

// Type checks of a member value against the descriptor's mask: 0 or 22.
int validate_jsontype(const char* name, const _jsonvalue* value,
                      const config_parser_element* element, config_parser_logger* logger);
int validate_jsontype_value(const char* name, uint32_t type, const config_parser_element* element,
                            config_parser_logger* logger);

// Text of a scalar in the arena: "true", "false", the full 64-bit integer,
// "%f" of a double, a copy of a string, "" otherwise; null when out of memory.
char* get_string_from_json(const _jsonvalue* value, mem_cache* arena);
// 32-bit integer of a scalar; the default for null, empty strings,
// containers and numbers outside the 32-bit range.
int32_t get_int_from_json(const _jsonvalue* value, int32_t default_value);
// As get_int_from_json, but 22 (and *out untouched) for a number outside the
// 32-bit range; otherwise 0 with *out set.
int get_int_from_json_checked(const _jsonvalue* value, int32_t default_value, int32_t* out);
float get_float_from_json(const _jsonvalue* value);

// Pairs of an object's members, in order; an empty object leaves the map
// unchanged. 0 or 12.
int object_to_key_value_pairs(const _jsonvalue* object, key_value_map* map, mem_cache* string_mem,
                              mem_cache* other_mem, config_parser_logger* logger, const char* name,
                              const char* member);

// Auxiliary functions for descriptor tables and callers.

// Drops leading and trailing spaces in place; returns the first non-space.
char* lr_trim(char* text);
// Validator: null, or a string of ASCII letters, digits and '_'.
int simple_string_checker(const char* kind, const char* member, const _jsonvalue* value,
                          mem_cache* string_mem, mem_cache* other_mem,
                          config_parser_logger* logger);
// First member descriptor of that name and its index, or null and -1.
const config_parser_element* get_element_validator(const config_parser* parser,
                                                   const char* name, int32_t* index);
// Joins `name` to `base` with "/" and checks the result; null on failure.
// Absolute names and names whose ".." components leave `base` are refused.
// A directory must allow creating, writing, reading back and deleting a file;
// its result ends with "/". A file must exist.
char* resolve_config_path(mem_cache* arena, const char* name, const char* base, int is_directory,
                          config_parser_logger* logger);
// Converters: resolve the member's text against base_path_for_config.
int resolve_directory(const char* kind, const char* member, const _jsonvalue* value, void* field,
                      mem_cache* string_mem, mem_cache* other_mem, config_parser_logger* logger);
int resolve_filename(const char* kind, const char* member, const _jsonvalue* value, void* field,
                     mem_cache* string_mem, mem_cache* other_mem, config_parser_logger* logger);
