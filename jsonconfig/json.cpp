/*
 * Implements the JSON value tree, with every record, string copy and item array allocated and
 * released through the json_ctx hooks. Arrays and objects share a json_set whose items grow in
 * multiples of eight and stay packed, so removal shifts the tail down. Containers own their
 * children, and object members own their names. json_free_value releases a whole tree without
 * recursion by borrowing each set's capacity field as a parent link. Conversions read scalars into
 * C types, setters rewrite scalars in place, and json_depth measures nesting with an explicit
 * stack.
 */
#include "jsonconfig/json.h"

#include <cstring>

namespace {

bool is_container(const _jsonvalue* v) {
  return v != nullptr && (v->type == JSON_ARRAY || v->type == JSON_OBJECT);
}

// Objects store json_member pairs inline and arrays store bare value pointers; every set routine
// sizes its slots with this.
size_t slot_size(uint32_t type) {
  return type == JSON_OBJECT ? sizeof(json_member) : sizeof(_jsonvalue*);
}

// Capacity for `needed` items: 8 below 8, else rounded up to a multiple of 8.
// 0 when the count cannot be represented.
uint64_t round_capacity(uint64_t needed) {
  // Examples: 3 gives 8, 9 gives 16, and 16 stays 16. A count within 7 of UINT64_MAX returns 0,
  // which set_resize refuses.
  if (needed < 8) return 8;
  if (needed > UINT64_MAX - 7) return 0;
  return (needed + 7) & ~uint64_t{7};
}

// Resizes the item array of `set` to `capacity` slots, zeroing the new ones.
bool set_resize(struct json_ctx* ctx, json_set* set, uint64_t capacity, size_t slot) {
  // Also refuses a byte size that would overflow size_t. capacity must not be below the current
  // one, because the zero-fill below subtracts the old capacity.
  if (capacity == 0 || capacity > SIZE_MAX / slot) return false;
  const size_t bytes = static_cast<size_t>(capacity) * slot;
  void* items = set->items == nullptr ? ctx->malloc(ctx, bytes) : ctx->realloc(ctx, set->items, bytes);
  if (items == nullptr) return false;
  // An absent items array counts as zero slots, so the whole new array is zeroed.
  const uint64_t old = set->items == nullptr ? 0 : set->capacity;
  std::memset(static_cast<char*>(items) + old * slot, 0, static_cast<size_t>(capacity - old) * slot);
  set->items = items;
  set->capacity = capacity;
  return true;
}

// Ensures room for n more items. Example: count 8, capacity 8 and n 1 need 9 slots, so the array
// is resized to 16; count 5 with capacity 8 returns at once.
bool set_reserve(struct json_ctx* ctx, _jsonvalue* v, uint64_t n) {
  json_set* set = v->value.set;
  if (n > UINT64_MAX - set->count) return false;
  const uint64_t needed = set->count + n;
  if (set->items != nullptr && needed <= set->capacity) return true;
  const uint64_t capacity = round_capacity(needed);
  return set_resize(ctx, set, capacity, slot_size(v->type));
}

// Allocates the value record and its json_set separately. A positive capacity is rounded as in
// round_capacity; otherwise items stay null until the first add. Any failure frees whatever was
// already allocated.
_jsonvalue* new_container(struct json_ctx* ctx, uint32_t type, int64_t capacity) {
  if (ctx == nullptr) return nullptr;
  auto* v = static_cast<_jsonvalue*>(ctx->malloc(ctx, sizeof(_jsonvalue)));
  if (v == nullptr) return nullptr;
  auto* set = static_cast<json_set*>(ctx->malloc(ctx, sizeof(json_set)));
  if (set == nullptr) {
    ctx->free(ctx, v);
    return nullptr;
  }
  set->capacity = 0;
  set->count = 0;
  set->items = nullptr;
  v->type = type;
  v->value.set = set;
  if (capacity > 0 && !set_resize(ctx, set, round_capacity(static_cast<uint64_t>(capacity)), slot_size(type))) {
    ctx->free(ctx, set);
    ctx->free(ctx, v);
    return nullptr;
  }
  return v;
}

void free_name(struct json_ctx* ctx, jsonstring* s) { json_string_free(ctx, s); }

// Releases a scalar record (with its string payload) or an empty container.
void free_leaf(struct json_ctx* ctx, _jsonvalue* v) {
  if (v->type == JSON_STRING) {
    json_string_free(ctx, v->value.string);
  } else if (is_container(v) && v->value.set != nullptr) {
    json_set_free(ctx, v->value.set);
  }
  ctx->free(ctx, v);
}

// Frees items start to start+k-1, with each member's name, then slides the tail down so the set
// stays packed. Example: count 5, start 1 and k 2 free items 1 and 2, move 3 and 4 into their
// slots and leave count 3. Callers keep start+k within count.
int64_t release_run(struct json_ctx* ctx, _jsonvalue* v, uint64_t start, uint64_t k) {
  json_set* set = v->value.set;
  if (v->type == JSON_ARRAY) {
    auto** items = static_cast<_jsonvalue**>(set->items);
    for (uint64_t i = start; i < start + k; ++i) json_free_value(ctx, items[i]);
    std::memmove(items + start, items + start + k, (set->count - start - k) * sizeof(_jsonvalue*));
  } else {
    auto* items = static_cast<json_member*>(set->items);
    for (uint64_t i = start; i < start + k; ++i) {
      free_name(ctx, items[i].name);
      json_free_value(ctx, items[i].value);
    }
    std::memmove(items + start, items + start + k, (set->count - start - k) * sizeof(json_member));
  }
  set->count -= k;
  return static_cast<int64_t>(k);
}

// Returns 22 for a null context or value or the wrong type, 0 for an empty set, and otherwise the
// number of items freed. Capacity and the items array are kept.
int64_t clear_items(struct json_ctx* ctx, _jsonvalue* v, uint32_t type) {
  if (ctx == nullptr || v == nullptr || v->type != type) return 22;
  const uint64_t n = v->value.set->count;
  if (n == 0) return 0;
  return release_run(ctx, v, 0, n);
}

int64_t remove_items(struct json_ctx* ctx, _jsonvalue* v, uint32_t type, uint64_t start, int64_t n) {
  if (ctx == nullptr || v == nullptr || n <= 0 || v->type != type) return 22;
  const uint64_t count = v->value.set->count;
  if (start >= count) return 22;
  const uint64_t rest = count - start;
  // n is clamped to what remains after start. Example: count 5, start 3 and n 10 remove 2 items
  // and return 2.
  const uint64_t k = static_cast<uint64_t>(n) < rest ? static_cast<uint64_t>(n) : rest;
  return release_run(ctx, v, start, k);
}

// Equality without regard to ASCII letter case, whatever the locale.
bool equals_ascii_nocase(const char* a, const char* b) {
  // a's terminator ends the loop only after it is compared with b, so a shorter a meets a nonzero
  // byte in b and fails. Only 'A' to 'Z' are folded.
  for (;; ++a, ++b) {
    const unsigned char ca = static_cast<unsigned char>(*a), cb = static_cast<unsigned char>(*b);
    const unsigned char la = ca >= 'A' && ca <= 'Z' ? ca + 32 : ca;
    const unsigned char lb = cb >= 'A' && cb <= 'Z' ? cb + 32 : cb;
    if (la != lb) return false;
    if (ca == 0) return true;
  }
}

// Linear scan returning the first match; members whose name or text is null are skipped.
int64_t member_index(const _jsonvalue* object, const char* name, bool nocase) {
  if (object == nullptr || object->type != JSON_OBJECT || name == nullptr) return -1;
  const json_set* set = object->value.set;
  const auto* items = static_cast<const json_member*>(set->items);
  for (uint64_t i = 0; i < set->count; ++i) {
    const jsonstring* s = items[i].name;
    if (s == nullptr || s->text == nullptr) continue;
    if (nocase ? equals_ascii_nocase(s->text, name) : std::strcmp(s->text, name) == 0) {
      return static_cast<int64_t>(i);
    }
  }
  return -1;
}

bool is_scalar_target(struct json_ctx* ctx, _jsonvalue* v) {
  return ctx != nullptr && v != nullptr && !is_container(v);
}

// Releases a string payload before a setter overwrites the value.
void drop_payload(struct json_ctx* ctx, _jsonvalue* v) {
  if (v->type == JSON_STRING) {
    json_string_free(ctx, v->value.string);
    v->value.string = nullptr;
  }
}

}  // namespace

// Any type tag, with a zero integer payload.
_jsonvalue* json_new_value(struct json_ctx* ctx, uint32_t type) {
  return json_new_number(ctx, type, 0);
}

// text is always duplicated through ctx->strdup. not_owned is stored as given and only decides
// whether json_string_free releases text. A null text leaves text null.
jsonstring* json_new_jsonstring(struct json_ctx* ctx, const char* text, uint32_t not_owned) {
  if (ctx == nullptr) return nullptr;
  auto* s = static_cast<jsonstring*>(ctx->malloc(ctx, sizeof(jsonstring)));
  if (s == nullptr) return nullptr;
  s->not_owned = not_owned;
  s->text = nullptr;
  if (text != nullptr) {
    s->text = ctx->strdup(ctx, text);
    if (s->text == nullptr) {
      ctx->free(ctx, s);
      return nullptr;
    }
  }
  return s;
}

_jsonvalue* json_new_string(struct json_ctx* ctx, const char* text, uint32_t not_owned) {
  jsonstring* s = json_new_jsonstring(ctx, text, not_owned);
  if (s == nullptr) return nullptr;
  auto* v = static_cast<_jsonvalue*>(ctx->malloc(ctx, sizeof(_jsonvalue)));
  if (v == nullptr) {
    // The copy was made whatever the flag says, so it is ours to release.
    if (s->text != nullptr) ctx->free(ctx, s->text);
    ctx->free(ctx, s);
    return nullptr;
  }
  v->type = JSON_STRING;
  v->value.string = s;
  return v;
}

json_member* json_new_member(struct json_ctx* ctx) {
  if (ctx == nullptr) return nullptr;
  auto* m = static_cast<json_member*>(ctx->malloc(ctx, sizeof(json_member)));
  if (m == nullptr) return nullptr;
  m->name = nullptr;
  m->value = nullptr;
  return m;
}

_jsonvalue* json_new_object(struct json_ctx* ctx, int64_t capacity) {
  return new_container(ctx, JSON_OBJECT, capacity);
}

_jsonvalue* json_new_array(struct json_ctx* ctx, int64_t capacity) {
  return new_container(ctx, JSON_ARRAY, capacity);
}

_jsonvalue* json_new_number(struct json_ctx* ctx, uint32_t type, int64_t payload) {
  if (ctx == nullptr) return nullptr;
  auto* v = static_cast<_jsonvalue*>(ctx->malloc(ctx, sizeof(_jsonvalue)));
  if (v == nullptr) return nullptr;
  v->type = type;
  v->value.integer = payload;
  return v;
}

_jsonvalue* json_new_double(struct json_ctx* ctx, double value) {
  if (ctx == nullptr) return nullptr;
  auto* v = static_cast<_jsonvalue*>(ctx->malloc(ctx, sizeof(_jsonvalue)));
  if (v == nullptr) return nullptr;
  v->type = JSON_DOUBLE;
  v->value.dbl = value;
  return v;
}

// The pointer itself is stored, so the array takes over value and json_free_value will release it.
// On failure null is returned and value stays with the caller. Null values are allowed and are
// skipped when the array is freed.
_jsonvalue* json_array_add(struct json_ctx* ctx, _jsonvalue* array, _jsonvalue* value) {
  if (ctx == nullptr || array == nullptr || array->type != JSON_ARRAY) return nullptr;
  if (!set_reserve(ctx, array, 1)) return nullptr;
  json_set* set = array->value.set;
  static_cast<_jsonvalue**>(set->items)[set->count++] = value;
  return array;
}

// name and value are stored as given and belong to the object from here on; on failure neither is
// touched.
_jsonvalue* json_object_add(struct json_ctx* ctx, _jsonvalue* object, jsonstring* name,
                            _jsonvalue* value) {
  if (ctx == nullptr || object == nullptr || object->type != JSON_OBJECT) return nullptr;
  if (!set_reserve(ctx, object, 1)) return nullptr;
  json_set* set = object->value.set;
  json_member& m = static_cast<json_member*>(set->items)[set->count++];
  m.name = name;
  m.value = value;
  return object;
}

_jsonvalue* json_object_add_char_name(struct json_ctx* ctx, _jsonvalue* object, const char* name,
                                      _jsonvalue* value) {
  if (ctx == nullptr || object == nullptr || name == nullptr) return nullptr;
  // The name is copied, so the caller keeps its own text; the copy is released again if the add
  // fails.
  jsonstring* s = json_new_jsonstring(ctx, name, 0);
  if (s == nullptr) return nullptr;
  if (json_object_add(ctx, object, s, value) == nullptr) {
    json_string_free(ctx, s);
    return nullptr;
  }
  return object;
}

_jsonvalue* json_object_grow(struct json_ctx* ctx, _jsonvalue* object, int64_t n) {
  if (ctx == nullptr || object == nullptr || object->type != JSON_OBJECT) return nullptr;
  // An n of zero or below succeeds without allocating.
  if (n > 0 && !set_reserve(ctx, object, static_cast<uint64_t>(n))) return nullptr;
  return object;
}

_jsonvalue* json_array_grow(struct json_ctx* ctx, _jsonvalue* array, int64_t n) {
  if (ctx == nullptr || array == nullptr || array->type != JSON_ARRAY) return nullptr;
  if (n > 0 && !set_reserve(ctx, array, static_cast<uint64_t>(n))) return nullptr;
  return array;
}

// The result points into the items array, so a later add that grows the array or a removal that
// shifts it invalidates the pointer.
json_member* json_object_member(const _jsonvalue* object, uint64_t index) {
  if (object == nullptr || object->type != JSON_OBJECT) return nullptr;
  const json_set* set = object->value.set;
  if (index >= set->count) return nullptr;
  return static_cast<json_member*>(set->items) + index;
}

_jsonvalue* json_array_element(const _jsonvalue* array, uint64_t index) {
  if (array == nullptr || array->type != JSON_ARRAY) return nullptr;
  const json_set* set = array->value.set;
  if (index >= set->count) return nullptr;
  return static_cast<_jsonvalue**>(set->items)[index];
}

int64_t json_object_member_index(const _jsonvalue* object, const char* name) {
  return member_index(object, name, false);
}

int64_t json_object_member_index_nocase(const _jsonvalue* object, const char* name) {
  return member_index(object, name, true);
}

json_member* json_object_namedmember(const _jsonvalue* object, const char* name) {
  const int64_t i = member_index(object, name, false);
  return i < 0 ? nullptr : json_object_member(object, static_cast<uint64_t>(i));
}

json_member* json_object_namedmember_nocase(const _jsonvalue* object, const char* name) {
  const int64_t i = member_index(object, name, true);
  return i < 0 ? nullptr : json_object_member(object, static_cast<uint64_t>(i));
}

int64_t json_array_clear(struct json_ctx* ctx, _jsonvalue* array) {
  return clear_items(ctx, array, JSON_ARRAY);
}

int64_t json_object_clear(struct json_ctx* ctx, _jsonvalue* object) {
  return clear_items(ctx, object, JSON_OBJECT);
}

int64_t json_array_remove(struct json_ctx* ctx, _jsonvalue* array, uint64_t start, int64_t n) {
  return remove_items(ctx, array, JSON_ARRAY, start, n);
}

int64_t json_object_remove(struct json_ctx* ctx, _jsonvalue* object, uint64_t start, int64_t n) {
  return remove_items(ctx, object, JSON_OBJECT, start, n);
}

// Takes the value out without freeing it and closes the gap; the caller owns the result, and ctx
// is not used.
_jsonvalue* json_array_unlink_element(struct json_ctx*, _jsonvalue* array, uint64_t index) {
  if (array == nullptr || array->type != JSON_ARRAY) return nullptr;
  json_set* set = array->value.set;
  if (index >= set->count) return nullptr;
  auto** items = static_cast<_jsonvalue**>(set->items);
  _jsonvalue* v = items[index];
  std::memmove(items + index, items + index + 1, (set->count - index - 1) * sizeof(_jsonvalue*));
  --set->count;
  return v;
}

// Needs ctx, unlike the array version, because the member's name is freed here while its value
// goes to the caller.
_jsonvalue* json_object_unlink_member(struct json_ctx* ctx, _jsonvalue* object, uint64_t index) {
  if (ctx == nullptr || object == nullptr || object->type != JSON_OBJECT) return nullptr;
  json_set* set = object->value.set;
  if (index >= set->count) return nullptr;
  auto* items = static_cast<json_member*>(set->items);
  _jsonvalue* v = items[index].value;
  free_name(ctx, items[index].name);
  std::memmove(items + index, items + index + 1, (set->count - index - 1) * sizeof(json_member));
  --set->count;
  return v;
}

void json_string_free(struct json_ctx* ctx, jsonstring* s) {
  if (ctx == nullptr || s == nullptr) return;
  // With not_owned nonzero only the record is freed, and the text stays with whoever supplied it.
  if (s->not_owned == 0 && s->text != nullptr) ctx->free(ctx, s->text);
  ctx->free(ctx, s);
}

void json_set_free(struct json_ctx* ctx, json_set* set) {
  if (ctx == nullptr || set == nullptr) return;
  // Frees the items array and the set, not the children the items point to.
  if (set->items != nullptr) ctx->free(ctx, set->items);
  ctx->free(ctx, set);
}

// Releases without recursion: each container being emptied records its parent
// in its set's capacity field (no longer needed once release has started) and
// gives up its items from the end.
void json_free_value(struct json_ctx* ctx, _jsonvalue* value) {
  if (ctx == nullptr || value == nullptr) return;
  if (!is_container(value) || value->value.set == nullptr) {
    free_leaf(ctx, value);
    return;
  }
  // Trace for [1, [2]]: the root's capacity becomes 0, its null parent link. Taking item 1 finds
  // the non-empty [2], which stores the root as its parent and becomes cur. Its 2 is freed, and at
  // count 0 it frees itself and returns to the root. Item 0 is then freed, the root reaches count
  // 0, follows the 0 link, and the loop ends.
  _jsonvalue* cur = value;
  cur->value.set->capacity = 0;
  while (cur != nullptr) {
    json_set* set = cur->value.set;
    if (set->count == 0) {
      auto* parent = reinterpret_cast<_jsonvalue*>(static_cast<uintptr_t>(set->capacity));
      json_set_free(ctx, set);
      ctx->free(ctx, cur);
      cur = parent;
      continue;
    }
    // count is decremented before the item is used, so a container revisited after its child
    // finishes resumes at the next item down.
    const uint64_t i = --set->count;
    _jsonvalue* child;
    if (cur->type == JSON_ARRAY) {
      child = static_cast<_jsonvalue**>(set->items)[i];
    } else {
      json_member& m = static_cast<json_member*>(set->items)[i];
      free_name(ctx, m.name);
      child = m.value;
    }
    if (child == nullptr) continue;
    // Empty containers and scalars are freed at once; only a non-empty container needs a parent
    // link.
    if (is_container(child) && child->value.set != nullptr && child->value.set->count > 0) {
      child->value.set->capacity = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(cur));
      cur = child;
    } else {
      free_leaf(ctx, child);
    }
  }
}

int json_value_to_bool(struct json_ctx*, const _jsonvalue* value, int32_t* out) {
  if (value == nullptr || out == nullptr) return 0;
  if (value->type == JSON_TRUE) { *out = 1; return 1; }
  if (value->type == JSON_FALSE) { *out = 0; return 1; }
  return 0;
}

int json_value_to_int(struct json_ctx*, const _jsonvalue* value, int32_t* out) {
  if (value == nullptr || out == nullptr) return 0;
  switch (value->type) {
    case JSON_TRUE: *out = 1; return 1;
    case JSON_FALSE: *out = 0; return 1;
    case JSON_INTEGER:
      *out = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value->value.integer)));
      return 1;
    default: return 0;
  }
}

int json_value_to_long(struct json_ctx*, const _jsonvalue* value, int64_t* out) {
  if (value == nullptr || out == nullptr) return 0;
  switch (value->type) {
    case JSON_TRUE: *out = 1; return 1;
    case JSON_FALSE: *out = 0; return 1;
    case JSON_INTEGER: *out = value->value.integer; return 1;
    default: return 0;
  }
}

int json_value_to_longlong(struct json_ctx* ctx, const _jsonvalue* value, long long* out) {
  if (out == nullptr) return 0;
  int64_t n = 0;
  if (json_value_to_long(ctx, value, &n) == 0) return 0;
  *out = n;
  return 1;
}

int json_value_to_double(struct json_ctx*, const _jsonvalue* value, double* out) {
  if (value == nullptr || out == nullptr) return 0;
  switch (value->type) {
    case JSON_TRUE: *out = 1.0; return 1;
    case JSON_FALSE: *out = 0.0; return 1;
    // Only this conversion accepts both integers and doubles; large integers may lose precision in
    // the cast.
    case JSON_INTEGER: *out = static_cast<double>(value->value.integer); return 1;
    case JSON_DOUBLE: *out = value->value.dbl; return 1;
    default: return 0;
  }
}

int json_value_to_byte(struct json_ctx*, const _jsonvalue* value, char* out) {
  if (value == nullptr || out == nullptr) return 0;
  // JSON null reads as byte 0. A string gives its first byte, which is 0 for an empty string.
  if (value->type == JSON_NULL) { *out = 0; return 1; }
  if (value->type == JSON_STRING && value->value.string != nullptr &&
      value->value.string->text != nullptr) {
    *out = value->value.string->text[0];
    return 1;
  }
  return 0;
}

int json_value_to_string(struct json_ctx* ctx, const _jsonvalue* value, char** out) {
  if (ctx == nullptr || value == nullptr || out == nullptr) return 0;
  // A null value writes a null pointer to out, yet returns 0.
  if (value->type == JSON_NULL) {
    *out = nullptr;
    return 0;
  }
  if (value->type == JSON_STRING && value->value.string != nullptr &&
      value->value.string->text != nullptr) {
    *out = ctx->strdup(ctx, value->value.string->text);
    return *out != nullptr ? 1 : 0;
  }
  return 0;
}

int json_value_set_string(struct json_ctx* ctx, _jsonvalue* value, const char* text) {
  if (!is_scalar_target(ctx, value)) return 0;
  // The old string is freed before the new one is built. On allocation failure the value is
  // therefore left without a payload and marked JSON_NONE.
  drop_payload(ctx, value);
  jsonstring* s = json_new_jsonstring(ctx, text, 0);
  if (s == nullptr) {
    value->type = JSON_NONE;
    return 0;
  }
  value->type = JSON_STRING;
  value->value.string = s;
  return 1;
}

int json_value_set_bool(struct json_ctx* ctx, _jsonvalue* value, int flag) {
  if (!is_scalar_target(ctx, value)) return 0;
  drop_payload(ctx, value);
  value->type = flag != 0 ? JSON_TRUE : JSON_FALSE;
  // The integer payload is set to 1 or 0 as well, so code reading value.integer sees the flag.
  value->value.integer = flag != 0 ? 1 : 0;
  return 1;
}

int json_value_set_int(struct json_ctx* ctx, _jsonvalue* value, int32_t n) {
  return json_value_set_long(ctx, value, n);
}

int json_value_set_long(struct json_ctx* ctx, _jsonvalue* value, int64_t n) {
  if (!is_scalar_target(ctx, value)) return 0;
  drop_payload(ctx, value);
  value->type = JSON_INTEGER;
  value->value.integer = n;
  return 1;
}

int json_value_set_double(struct json_ctx* ctx, _jsonvalue* value, double d) {
  if (!is_scalar_target(ctx, value)) return 0;
  drop_payload(ctx, value);
  value->type = JSON_DOUBLE;
  value->value.dbl = d;
  return 1;
}

// Counts container levels: a scalar gives 0, an array of scalars 1, and an array holding an empty
// array 2. An allocation failure also returns 0.
int32_t json_depth(struct json_ctx* ctx, const _jsonvalue* value) {
  if (!is_container(value)) return 0;
  if (ctx == nullptr) return 0;
  struct Frame {
    const _jsonvalue* container;
    uint64_t next;
  };
  size_t room = 8;
  auto* stack = static_cast<Frame*>(ctx->malloc(ctx, room * sizeof(Frame)));
  if (stack == nullptr) return 0;
  size_t top = 0;
  // Each frame holds a container and the index of the next item to scan; the height of the stack
  // is the current depth.
  stack[top++] = {value, 0};
  int32_t max_depth = 1;
  while (top > 0) {
    Frame& f = stack[top - 1];
    const json_set* set = f.container->value.set;
    const _jsonvalue* child = nullptr;
    // Scalars are skipped. The scan stops at the first nested container, and next already points
    // past it for when the frame is resumed.
    while (set != nullptr && f.next < set->count && child == nullptr) {
      const uint64_t i = f.next++;
      const _jsonvalue* c = f.container->type == JSON_ARRAY
                                ? static_cast<_jsonvalue**>(set->items)[i]
                                : static_cast<json_member*>(set->items)[i].value;
      if (is_container(c)) child = c;
    }
    if (child == nullptr) {
      --top;
      continue;
    }
    // The stack starts at 8 frames and doubles when full; the size check keeps room * 2 *
    // sizeof(Frame) from overflowing.
    if (top == room) {
      if (room > SIZE_MAX / (2 * sizeof(Frame))) {
        ctx->free(ctx, stack);
        return 0;
      }
      auto* grown = static_cast<Frame*>(ctx->realloc(ctx, stack, room * 2 * sizeof(Frame)));
      if (grown == nullptr) {
        ctx->free(ctx, stack);
        return 0;
      }
      stack = grown;
      room *= 2;
    }
    stack[top++] = {child, 0};
    if (static_cast<int32_t>(top) > max_depth) max_depth = static_cast<int32_t>(top);
  }
  ctx->free(ctx, stack);
  return max_depth;
}
