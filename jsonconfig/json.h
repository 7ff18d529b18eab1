// JSON value model: trees of _jsonvalue built, edited and released through a
// json_ctx.
#pragma once

#include <cstddef>
#include <cstdint>

#include "jsonconfig/jsonctx.h"

// Tags kept in _jsonvalue::type. JSON_NONE also marks a value whose string setter failed to
// allocate.
enum {
  JSON_NONE = 0,
  JSON_NULL = 1,
  JSON_TRUE = 2,
  JSON_FALSE = 3,
  JSON_INTEGER = 4,
  JSON_DOUBLE = 5,
  JSON_STRING = 6,
  JSON_ARRAY = 7,
  JSON_OBJECT = 8,
};

// A text pointer plus the flag json_string_free checks before releasing the text.
struct jsonstring {
  uint32_t not_owned;  // 0: text is released with the record
  char* text;
};

struct _jsonvalue;

// One object entry. Removing or unlinking it frees name, and json_free_value frees both name and
// value.
struct json_member {
  jsonstring* name;
  _jsonvalue* value;
};

struct json_set {
  // Slots allocated in items, a multiple of 8 once allocated. While json_free_value is releasing
  // the set, it holds the parent container's address instead.
  uint64_t capacity;
  // Slots in use; items 0 to count-1 are packed with no gaps.
  uint64_t count;
  void* items;  // _jsonvalue*[] for arrays, json_member[] for objects
};

// The member to read is chosen by type: integer for JSON_INTEGER, dbl for JSON_DOUBLE, string for
// JSON_STRING, and set for arrays and objects.
union json_payload {
  int64_t integer;
  double dbl;
  jsonstring* string;
  json_set* set;
};

struct _jsonvalue {
  uint32_t type;
  json_payload value;
};

typedef _jsonvalue json_value;

// Constructors: null on allocation failure, nothing left allocated.
_jsonvalue* json_new_value(struct json_ctx* ctx, uint32_t type);
jsonstring* json_new_jsonstring(struct json_ctx* ctx, const char* text, uint32_t not_owned);
_jsonvalue* json_new_string(struct json_ctx* ctx, const char* text, uint32_t not_owned);
json_member* json_new_member(struct json_ctx* ctx);
// A capacity of zero or below defers allocating items until the first add.
_jsonvalue* json_new_object(struct json_ctx* ctx, int64_t capacity);
_jsonvalue* json_new_array(struct json_ctx* ctx, int64_t capacity);
_jsonvalue* json_new_number(struct json_ctx* ctx, uint32_t type, int64_t payload);
_jsonvalue* json_new_double(struct json_ctx* ctx, double value);

// Adding and reserving.
_jsonvalue* json_array_add(struct json_ctx* ctx, _jsonvalue* array, _jsonvalue* value);
// On success the object owns name and value; on a null return the caller still owns both.
_jsonvalue* json_object_add(struct json_ctx* ctx, _jsonvalue* object, jsonstring* name,
                            _jsonvalue* value);
_jsonvalue* json_object_add_char_name(struct json_ctx* ctx, _jsonvalue* object, const char* name,
                                      _jsonvalue* value);
// Reserves room for n more entries so later adds do not reallocate; an n of zero or below does
// nothing.
_jsonvalue* json_object_grow(struct json_ctx* ctx, _jsonvalue* object, int64_t n);
_jsonvalue* json_array_grow(struct json_ctx* ctx, _jsonvalue* array, int64_t n);

// Lookups.
json_member* json_object_member(const _jsonvalue* object, uint64_t index);
_jsonvalue* json_array_element(const _jsonvalue* array, uint64_t index);
// Returns -1 when name is null or absent, or when the value is not an object; the first match
// wins.
int64_t json_object_member_index(const _jsonvalue* object, const char* name);
// Folds only the letters A to Z.
int64_t json_object_member_index_nocase(const _jsonvalue* object, const char* name);
// The returned pointer stays valid only until the object is next added to or removed from.
json_member* json_object_namedmember(const _jsonvalue* object, const char* name);
json_member* json_object_namedmember_nocase(const _jsonvalue* object, const char* name);

// Removal and release.
int64_t json_array_clear(struct json_ctx* ctx, _jsonvalue* array);
int64_t json_object_clear(struct json_ctx* ctx, _jsonvalue* object);
// Frees up to n items from start and returns how many were freed. Bad arguments return 22,
// including a start at or past the end and an n that is not positive.
int64_t json_array_remove(struct json_ctx* ctx, _jsonvalue* array, uint64_t start, int64_t n);
int64_t json_object_remove(struct json_ctx* ctx, _jsonvalue* object, uint64_t start, int64_t n);
// Detaches without freeing; the caller owns the returned value.
_jsonvalue* json_array_unlink_element(struct json_ctx* ctx, _jsonvalue* array, uint64_t index);
_jsonvalue* json_object_unlink_member(struct json_ctx* ctx, _jsonvalue* object, uint64_t index);
void json_string_free(struct json_ctx* ctx, jsonstring* s);
void json_set_free(struct json_ctx* ctx, json_set* set);
// A null value is ignored, and null children inside containers are skipped.
void json_free_value(struct json_ctx* ctx, _jsonvalue* value);

// Conversions: 1 when the output was written, 0 otherwise.
int json_value_to_bool(struct json_ctx* ctx, const _jsonvalue* value, int32_t* out);
int json_value_to_int(struct json_ctx* ctx, const _jsonvalue* value, int32_t* out);
int json_value_to_long(struct json_ctx* ctx, const _jsonvalue* value, int64_t* out);
// Same rules as json_value_to_long.
int json_value_to_longlong(struct json_ctx* ctx, const _jsonvalue* value, long long* out);
int json_value_to_double(struct json_ctx* ctx, const _jsonvalue* value, double* out);
int json_value_to_byte(struct json_ctx* ctx, const _jsonvalue* value, char* out);
// On a return of 1 the caller owns the string copy.
int json_value_to_string(struct json_ctx* ctx, const _jsonvalue* value, char** out);

// Setters: refuse arrays and objects; 1 on success.
int json_value_set_string(struct json_ctx* ctx, _jsonvalue* value, const char* text);
int json_value_set_bool(struct json_ctx* ctx, _jsonvalue* value, int flag);
// Widens to int64_t and stores a JSON_INTEGER.
int json_value_set_int(struct json_ctx* ctx, _jsonvalue* value, int32_t n);
int json_value_set_long(struct json_ctx* ctx, _jsonvalue* value, int64_t n);
int json_value_set_double(struct json_ctx* ctx, _jsonvalue* value, double d);

// Container nesting depth: 0 for a scalar.
int32_t json_depth(struct json_ctx* ctx, const _jsonvalue* value);
