/*
 * Reads a parsed JSON tree into flat C records described by parser tables, where each named parser
 * gives a record size, an optional default image and elements that map member names to byte
 * offsets, C types, allowed JSON types and optional converters. parse_json_config checks the
 * request, prefills the record and passes the object to read_members, which uses MemberReader to
 * check each member's type and array bounds and store it at its offset. Copied texts go into the
 * string arena and lists into the other arena, so nothing is freed here one by one. Results are 0,
 * 22 for invalid input or 12 for a failed allocation.
 */
#include "jsonconfig/configparser.h"

#include <locale.h>
#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

// Base path of the read in progress; parse_json_config sets it for the length of one read and puts
// the outer value back afterwards.
const char* base_path_for_config = nullptr;

// Messages go through the logger with literal formats only; texts taken from
// the configuration are always arguments of "%s".
#define CP_REPORT(logger, ...)                                         \
  do {                                                                 \
    config_parser_logger* cp_lg_ = (logger);                           \
    if (cp_lg_ != nullptr && cp_lg_->print != nullptr) cp_lg_->print(cp_lg_, __VA_ARGS__); \
  } while (0)

namespace {

// Result codes shared with the callers: a failed allocation (kNoMemory) stops a read at once,
// while kInvalid lets the remaining members be read and reported first.
constexpr int kOk = 0;
constexpr int kInvalid = 22;
constexpr int kNoMemory = 12;
// Most characters of member names in one "missing element(s)" message; a longer list is split over
// several messages.
constexpr size_t kMissingLineLimit = 511;

// Turns a null text into an empty one, so messages and copies never pass null on to "%s" or
// strdup.
const char* txt(const char* s) { return s != nullptr ? s : ""; }

// A null pointer counts as a JSON null, so every caller can treat an absent value and a null value
// the same way.
uint32_t type_of(const _jsonvalue* v) { return v != nullptr ? v->type : uint32_t{JSON_NULL}; }

bool is_null(const _jsonvalue* v) { return type_of(v) == JSON_NULL; }

// Member or element count of an object or array; 0 for any other type and for a container with no
// set.
uint64_t item_count(const _jsonvalue* v) {
  if (v == nullptr || (v->type != JSON_ARRAY && v->type != JSON_OBJECT)) return 0;
  return v->value.set != nullptr ? v->value.set->count : 0;
}

// n * each bytes from the arena, in checked arithmetic; null on overflow.
void* alloc_array(mem_cache* arena, size_t n, size_t each, size_t* bytes_out = nullptr) {
  // On overflow the size becomes SIZE_MAX, which is refused below and also reported to the caller
  // through bytes_out.
  size_t bytes = 0;
  if (__builtin_mul_overflow(n, each, &bytes)) bytes = SIZE_MAX;
  if (bytes_out != nullptr) *bytes_out = bytes;
  // A request of zero bytes also gives null, so callers only ask for non-empty lists.
  if (bytes == SIZE_MAX || bytes == 0) return nullptr;
  return mem_cache_alloc(arena, bytes);
}

// Writes through memcpy, so a field at any offset can be written whatever the alignment of the
// record and of T.
template <class T>
void put(void* record, int32_t offset, T value) {
  std::memcpy(static_cast<char*>(record) + offset, &value, sizeof value);
}

// Linear search by name; the first parser with a matching name wins, and null entries or names are
// skipped.
const config_parser* find_parser(const _config_parser_context* ctx, const char* name) {
  if (ctx->parsers == nullptr || name == nullptr) return nullptr;
  for (int32_t i = 0; i < ctx->num_parsers; ++i) {
    const config_parser* p = ctx->parsers[i];
    if (p != nullptr && p->name != nullptr && std::strcmp(p->name, name) == 0) return p;
  }
  return nullptr;
}

// A parser with no element table counts as having no elements.
int32_t element_count(const config_parser* p) {
  return p->elements != nullptr && p->num_elements > 0 ? p->num_elements : 0;
}

// Index of the first element with that name, or -1; member lookup in read_members depends on this.
int32_t find_element(const config_parser* p, const char* name) {
  const int32_t n = element_count(p);
  for (int32_t i = 0; i < n; ++i) {
    const char* en = p->elements[i].name;
    if (en != nullptr && std::strcmp(en, name) == 0) return i;
  }
  return -1;
}

// Whether `size` bytes at `offset` lie inside a record of the kind.
bool fits(const config_parser* p, int32_t offset, size_t size) {
  // Done in 64 bits so a large offset plus size cannot wrap; e.g. offset 8 and size 8 fit a
  // 16-byte record (16 <= 16), offset 12 does not.
  return offset >= 0 && static_cast<int64_t>(offset) + static_cast<int64_t>(size) <=
                            static_cast<int64_t>(p->record_size);
}

// Bytes one value of the element occupies in its record; a nested record takes its parser's record
// size, and an unknown nested parser or ctype counts as 1 byte.
size_t single_field_size(const _config_parser_context* ctx, const config_parser_element* el) {
  switch (el->ctype) {
    case CONFIG_CTYPE_TEXT: return sizeof(char*);
    case CONFIG_CTYPE_INT: return sizeof(int32_t);
    case CONFIG_CTYPE_FLOAT: return sizeof(float);
    case CONFIG_CTYPE_KEY_VALUE: return sizeof(key_value_map);
    case CONFIG_CTYPE_OBJECT: {
      const config_parser* nested = find_parser(ctx, el->object_validator);
      return nested != nullptr && nested->record_size > 0 ? static_cast<size_t>(nested->record_size)
                                                          : 1;
    }
    default: return 1;
  }
}

// The C locale: text and number conversions never follow the process locale
// (a decimal comma, other blanks). Null only when it could not be made.
locale_t c_locale() {
  // Made once on first use and kept for the process.
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c;
}

// Leading decimal integer of a text as atoi reads it; false when it does not
// fit in 32 bits.
bool text_to_int32(const char* s, int32_t* out) {
  // errno is cleared first so an ERANGE left over from earlier calls is not taken for this one.
  errno = 0;
  char* end = nullptr;
  const locale_t c = c_locale();
  // Like atoi, leading blanks are skipped and trailing characters ignored ("12abc" gives 12); a
  // text with no digits gives 0 and still succeeds.
  const long long v = c ? strtoll_l(s, &end, 10, c) : std::strtoll(s, &end, 10);
  // Values that fit in long long but not in 32 bits are refused as well, e.g. "3000000000".
  if (errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

// Pairs for one object's members into `pairs` (room for all of them).
int fill_pairs(const _jsonvalue* object, key_value_pair* pairs, mem_cache* string_mem,
               config_parser_logger* logger, const char* kind) {
  // Keys and texts go into the string arena; a missing member name becomes an empty key and a null
  // value stays a null pointer.
  const uint64_t n = item_count(object);
  for (uint64_t i = 0; i < n; ++i) {
    const json_member* m = json_object_member(object, i);
    const char* key = m != nullptr && m->name != nullptr ? txt(m->name->text) : "";
    pairs[i].key = mem_cache_strdup(string_mem, key);
    if (pairs[i].key == nullptr) {
      CP_REPORT(logger, "objectmembers_to_key_value_pairs request %s error allocating key", txt(kind));
      return kNoMemory;
    }
    const _jsonvalue* v = m != nullptr ? m->value : nullptr;
    if (is_null(v)) {
      pairs[i].value = nullptr;
      continue;
    }
    pairs[i].value = get_string_from_json(v, string_mem);
    if (pairs[i].value == nullptr) {
      CP_REPORT(logger, "objectmembers_to_key_value_pairs request %s error allocating value",
                txt(kind));
      return kNoMemory;
    }
  }
  return kOk;
}

// Stores one JSON member into a record at the element's offset; kind_ is the parser name used in
// messages and rec_ the base of the record being filled.
class MemberReader {
 public:
  MemberReader(_config_parser_context* ctx, const config_parser* p, void* record)
      : ctx_(ctx), p_(p), kind_(p->name), lg_(ctx->logger), rec_(record) {}

  int read(const config_parser_element* el, const _jsonvalue* v);

 private:
  int store_array(const config_parser_element* el, const _jsonvalue* v, uint64_t n);
  int store_single(const config_parser_element* el, const _jsonvalue* v);
  int array_layout_ok(const config_parser_element* el);
  template <class T, class Plain>
  int scalars(const config_parser_element* el, const _jsonvalue* v, uint64_t n, const char* what,
              Plain plain);
  int texts(const config_parser_element* el, const _jsonvalue* v, uint64_t n);
  int ints(const config_parser_element* el, const _jsonvalue* v, uint64_t n);
  int floats(const config_parser_element* el, const _jsonvalue* v, uint64_t n);
  int maps(const config_parser_element* el, const _jsonvalue* v, uint64_t n);
  int records(const config_parser_element* el, const _jsonvalue* v);
  int outside(const config_parser_element* el) {
    CP_REPORT(lg_, "parse_json_request request %s member %s field lies outside the record", kind_,
              el->name);
    return kInvalid;
  }
  // A converter's own codes pass through only as 12; any other non-zero answer becomes 22.
  int convert(const config_parser_element* el, const _jsonvalue* v, void* slot) {
    const int rc = el->converter(kind_, el->name, v, slot, ctx_->string_mem, ctx_->other_mem, lg_);
    if (rc == kNoMemory) return kNoMemory;
    return rc != 0 ? kInvalid : kOk;
  }

  _config_parser_context* ctx_;
  const config_parser* p_;
  const char* kind_;
  config_parser_logger* lg_;
  void* rec_;
};

int MemberReader::read(const config_parser_element* el, const _jsonvalue* v) {
  // Type and array-bound checks come before the validator, and nothing is stored when either
  // fails.
  if (validate_jsontype(kind_, v, el, lg_) != 0) return kInvalid;
  const bool is_array = type_of(v) == JSON_ARRAY;
  const uint64_t n = is_array ? item_count(v) : 0;
  if (is_array) {
    // The count is clamped before the signed compare, so a huge count cannot turn negative; a
    // negative max means no upper bound.
    const bool below = static_cast<int64_t>(n < INT64_MAX ? n : INT64_MAX) < el->min;
    const bool above = el->max >= 0 && n > static_cast<uint64_t>(el->max);
    if (below || above || n > INT32_MAX) {
      CP_REPORT(lg_,
                "parse_json_request request %s member %s array size %llu not within bounds min %d "
                "max %d",
                kind_, el->name, static_cast<unsigned long long>(n), el->min, el->max);
      return kInvalid;
    }
  }
  if (el->validator != nullptr &&
      el->validator(kind_, el->name, v, ctx_->string_mem, ctx_->other_mem, lg_) != 0) {
    return kInvalid;
  }
  // A null that passed validation leaves the field as the default image or zeroing made it.
  if (is_null(v)) return kOk;
  // An empty array stores nothing at all, not even a count of 0.
  if (is_array) return n == 0 ? kOk : store_array(el, v, n);
  return store_single(el, v);
}

// An array needs a list pointer at `offset` and a separate count field; a
// member declared as a single 32-bit value has no room for the pointer.
int MemberReader::array_layout_ok(const config_parser_element* el) {
  // A member declared as an array always gets a list; others may take an array only when they also
  // have a count field and room for a pointer.
  const bool declared_array = (el->json_types & CONFIG_JSON_ARRAY) != 0;
  const int64_t po = el->offset, co = el->count_offset;
  // The 8-byte pointer and 4-byte count must not share bytes; e.g. pointer at 0 and count at 4
  // overlap, because 4 < 8 and 0 < 8.
  const bool overlap = co < po + static_cast<int64_t>(sizeof(void*)) &&
                       po < co + static_cast<int64_t>(sizeof(int32_t));
  const bool no_count = !declared_array && el->count_offset == 0;
  if (!no_count && !declared_array && single_field_size(ctx_, el) < sizeof(void*)) {
    CP_REPORT(lg_, "parse_json_request request %s member %s array given but the field cannot hold "
                   "a list", kind_, el->name);
    return kInvalid;
  }
  if (no_count || overlap) {
    CP_REPORT(lg_, "parse_json_request request %s member %s array given but the member has no count "
                   "field", kind_, el->name);
    return kInvalid;
  }
  if (!fits(p_, el->offset, sizeof(void*)) || !fits(p_, el->count_offset, sizeof(int32_t))) {
    return outside(el);
  }
  return kOk;
}

int MemberReader::store_array(const config_parser_element* el, const _jsonvalue* v, uint64_t n) {
  if (el->ctype < CONFIG_CTYPE_TEXT || el->ctype > CONFIG_CTYPE_OBJECT) {
    CP_REPORT(lg_, "parse_json_request request %s member %s unknown ctype %d", kind_, el->name,
              el->ctype);
    return kInvalid;
  }
  if (const int rc = array_layout_ok(el); rc != kOk) return rc;
  // The count is written before the elements are read, so it stays in place when a later element
  // fails.
  put<int32_t>(rec_, el->count_offset, static_cast<int32_t>(n));
  switch (el->ctype) {
    case CONFIG_CTYPE_TEXT: return texts(el, v, n);
    case CONFIG_CTYPE_INT: return ints(el, v, n);
    case CONFIG_CTYPE_FLOAT: return floats(el, v, n);
    case CONFIG_CTYPE_KEY_VALUE: return maps(el, v, n);
    default: return records(el, v);
  }
}

// Fills a new list of n scalars: each element through the member's
// converter when it has one, otherwise through `plain`(element, index, slot),
// which answers kOk, kInvalid or kNoMemory.
template <class T, class Plain>
int MemberReader::scalars(const config_parser_element* el, const _jsonvalue* v, uint64_t n,
                          const char* what, Plain plain) {
  // The list is allocated with one slot per element and stored in the record before filling, so a
  // partial list is still reachable.
  auto* list = static_cast<T*>(alloc_array(ctx_->other_mem, n, sizeof(T)));
  if (list == nullptr) {
    CP_REPORT(lg_, "parse_json_request request %s member %s error allocating %s array of size %d",
              kind_, el->name, what, static_cast<int>(n));
    return kNoMemory;
  }
  put(rec_, el->offset, list);
  int result = kOk;
  for (uint64_t i = 0; i < n; ++i) {
    const _jsonvalue* e = json_array_element(v, i);
    // A converter, when present, takes the place of the plain reading for every element.
    const int rc = el->converter != nullptr ? convert(el, e, &list[i]) : plain(e, i, &list[i]);
    // Any other error is remembered while the loop goes on, so all faulty elements are reported in
    // one read.
    if (rc == kNoMemory) return kNoMemory;
    if (rc != kOk) result = kInvalid;
  }
  return result;
}

int MemberReader::texts(const config_parser_element* el, const _jsonvalue* v, uint64_t n) {
  return scalars<char*>(el, v, n, "char pointer",
                        [&](const _jsonvalue* e, uint64_t i, char** slot) {
                          // Null elements leave their slot as the arena gave it.
                          if (is_null(e)) return kOk;
                          *slot = get_string_from_json(e, ctx_->string_mem);
                          if (*slot != nullptr) return kOk;
                          CP_REPORT(lg_,
                                    "parse_json_request request %s member %s error copying string "
                                    "at index %d",
                                    kind_, el->name, static_cast<int>(i));
                          return kNoMemory;
                        });
}

int MemberReader::ints(const config_parser_element* el, const _jsonvalue* v, uint64_t n) {
  return scalars<int32_t>(el, v, n, "int", [&](const _jsonvalue* e, uint64_t i, int32_t* slot) {
    if (get_int_from_json_checked(e, 0, slot) == 0) return kOk;
    CP_REPORT(lg_,
              "parse_json_request request %s member %s value at index %d out of range for a "
              "32-bit integer",
              kind_, el->name, static_cast<int>(i));
    return kInvalid;
  });
}

int MemberReader::floats(const config_parser_element* el, const _jsonvalue* v, uint64_t n) {
  // Floats never fail; anything not numeric reads as 0 (see get_float_from_json).
  return scalars<float>(el, v, n, "float", [](const _jsonvalue* e, uint64_t, float* slot) {
    *slot = get_float_from_json(e);
    return kOk;
  });
}

// One map per array element, all sharing a single pairs block; e.g. [{a,b}, null, {c}] gives three
// maps, with map 0 using pairs 0 and 1 and map 2 using pair 2.
int MemberReader::maps(const config_parser_element* el, const _jsonvalue* v, uint64_t n) {
  int result = kOk;
  size_t total = 0;
  // First pass: check that every non-null element is an object and add up the member counts, which
  // saturate at SIZE_MAX when too large.
  for (uint64_t i = 0; i < n; ++i) {
    const _jsonvalue* e = json_array_element(v, i);
    if (is_null(e)) continue;
    if (e->type != JSON_OBJECT) {
      CP_REPORT(lg_, "objectarray_to_key_value_pairs request %s %d element is not an object", kind_,
                static_cast<int>(i + 1));
      result = kInvalid;
      continue;
    }
    const uint64_t members = item_count(e);
    if (members > INT32_MAX || __builtin_add_overflow(total, members, &total)) total = SIZE_MAX;
  }
  // Nothing is allocated unless every element is an object.
  if (result != kOk) return result;
  // When all objects are empty or null, the list pointer and count are both set back to empty.
  if (total == 0) {
    put<key_value_map*>(rec_, el->offset, nullptr);
    put<int32_t>(rec_, el->count_offset, 0);
    return kOk;
  }
  auto* list = static_cast<key_value_map*>(alloc_array(ctx_->other_mem, n, sizeof(key_value_map)));
  if (list == nullptr) {
    CP_REPORT(lg_, "objectarray_to_key_value_pairs request %s could not allocate memory for %d "
                   "key_value_map", kind_, static_cast<int>(n));
    return kNoMemory;
  }
  // A saturated total always fails here, as an allocation failure.
  auto* pairs = total == SIZE_MAX ? nullptr
                                  : static_cast<key_value_pair*>(alloc_array(
                                        ctx_->other_mem, total, sizeof(key_value_pair)));
  if (pairs == nullptr) {
    CP_REPORT(lg_, "objectarray_to_key_value_pairs request %s could not allocate memory for keyvalue "
                   "pairs", kind_);
    return kNoMemory;
  }
  put(rec_, el->offset, list);
  for (uint64_t i = 0; i < n; ++i) {
    const _jsonvalue* e = json_array_element(v, i);
    if (is_null(e)) continue;
    const uint64_t members = item_count(e);
    // Null and empty elements keep their map slot but take no pairs.
    if (members == 0) continue;
    list[i].count = static_cast<int32_t>(members);
    list[i].pairs = pairs;
    if (fill_pairs(e, pairs, ctx_->string_mem, lg_, kind_) != kOk) return kNoMemory;
    // The shared block advances by the members just filled, so the next object's pairs start right
    // after them.
    pairs += members;
  }
  return kOk;
}

int MemberReader::records(const config_parser_element* el, const _jsonvalue* v) {
  if (el->object_validator == nullptr) {
    CP_REPORT(lg_, "parse_json_request request %s member %s object validator name is null", kind_,
              el->name);
    return kInvalid;
  }
  void* list = nullptr;
  int32_t count = 0;
  // parse_json_array_config fills list and count even when it fails, and both are stored so the
  // record shows what was read.
  const int rc = parse_json_array_config(ctx_, el->object_validator, v, &list, &count);
  put(rec_, el->offset, list);
  put(rec_, el->count_offset, count);
  if (rc == kNoMemory) return kNoMemory;
  return rc != 0 ? kInvalid : kOk;
}

int MemberReader::store_single(const config_parser_element* el, const _jsonvalue* v) {
  // A converter bypasses the ctype checks and receives the slot address directly, after only a
  // bounds check.
  if (el->converter != nullptr) {
    if (!fits(p_, el->offset, single_field_size(ctx_, el))) return outside(el);
    return convert(el, v, static_cast<char*>(rec_) + el->offset);
  }
  if (el->ctype < CONFIG_CTYPE_TEXT || el->ctype > CONFIG_CTYPE_OBJECT) {
    CP_REPORT(lg_, "parse_json_request request %s member %s unknown ctype %d", kind_, el->name,
              el->ctype);
    return kInvalid;
  }
  if (el->ctype == CONFIG_CTYPE_OBJECT && el->object_validator == nullptr) {
    CP_REPORT(lg_, "parse_json_request request %s member %s object validator name is null", kind_,
              el->name);
    return kInvalid;
  }
  // Checked only after the ctype is known, because single_field_size depends on it.
  if (!fits(p_, el->offset, single_field_size(ctx_, el))) return outside(el);
  switch (el->ctype) {
    case CONFIG_CTYPE_TEXT: {
      char* s = get_string_from_json(v, ctx_->string_mem);
      if (s == nullptr) {
        CP_REPORT(lg_, "parse_json_request request %s member %s error copying string", kind_,
                  el->name);
        return kNoMemory;
      }
      put(rec_, el->offset, s);
      return kOk;
    }
    case CONFIG_CTYPE_INT: {
      int32_t n = 0;
      if (get_int_from_json_checked(v, 0, &n) != 0) {
        CP_REPORT(lg_, "parse_json_request request %s member %s value out of range for a 32-bit "
                       "integer", kind_, el->name);
        return kInvalid;
      }
      put(rec_, el->offset, n);
      return kOk;
    }
    case CONFIG_CTYPE_FLOAT:
      put(rec_, el->offset, get_float_from_json(v));
      return kOk;
    case CONFIG_CTYPE_KEY_VALUE: {
      // A non-object value allowed by the type mask leaves the map field untouched.
      if (v->type != JSON_OBJECT) return kOk;
      key_value_map map;
      // The map is copied out and back in, so an unaligned field is never accessed through a
      // key_value_map pointer.
      std::memcpy(&map, static_cast<char*>(rec_) + el->offset, sizeof map);
      const int rc = object_to_key_value_pairs(v, &map, ctx_->string_mem, ctx_->other_mem, lg_,
                                               kind_, el->name);
      std::memcpy(static_cast<char*>(rec_) + el->offset, &map, sizeof map);
      return rc;
    }
    default: {
      // A single nested object is read in place, inside the record, by the nested parser; the
      // nested call prefills that region itself.
      const int rc = parse_json_config(ctx_, el->object_validator, v,
                                       static_cast<char*>(rec_) + el->offset);
      if (rc == kNoMemory) return kNoMemory;
      return rc != 0 ? kInvalid : kOk;
    }
  }
}

// Reports the required members that were not seen, in lines of at most 511
// characters of names.
int report_missing(const config_parser* p, const int32_t* seen, config_parser_logger* logger) {
  // String growth can throw; bad_alloc becomes 12 instead of escaping through the C interface.
  try {
    std::string list;
    bool missing = false;
    const int32_t n = element_count(p);
    for (int32_t i = 0; i < n; ++i) {
      const config_parser_element& el = p->elements[i];
      if (el.required == 0 || seen[i] != 0) continue;
      missing = true;
      const char* name = txt(el.name);
      const size_t len = std::strlen(name);
      // Before a name that would push the line past 511 characters (two for the ", "), the list so
      // far is logged and a new line begun; e.g. at 505 characters, a 5-character name gives 512.
      if (!list.empty() && list.size() + 2 + len > kMissingLineLimit) {
        CP_REPORT(logger, "parse_json_request request %s missing element(s) : %s", p->name,
                  list.c_str());
        list.clear();
      }
      if (!list.empty()) list += ", ";
      // A single name longer than the limit is cut to 511 characters.
      list.append(name, len < kMissingLineLimit ? len : kMissingLineLimit);
    }
    if (!missing) return kOk;
    CP_REPORT(logger, "parse_json_request request %s missing element(s) : %s", p->name, list.c_str());
    return kInvalid;
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
}

int read_members(_config_parser_context* ctx, const config_parser* p, const _jsonvalue* object,
                 void* record) {
  config_parser_logger* lg = ctx->logger;
  const int32_t nel = element_count(p);
  // One flag per element marks it as seen; it comes from the arena, so nothing frees it here, and
  // a parser without elements still gets one slot.
  auto* seen = static_cast<int32_t*>(
      alloc_array(ctx->other_mem, nel > 0 ? static_cast<size_t>(nel) : 1, sizeof(int32_t)));
  if (seen == nullptr) {
    CP_REPORT(lg, "parse_json_request request %s error allocating int array of size %d", p->name,
              nel);
    return kNoMemory;
  }
  MemberReader reader(ctx, p, record);
  bool failed = false;
  const uint64_t members = item_count(object);
  // Members are read in object order; each duplicate or unknown name is reported and the loop goes
  // on, so one read reports every fault.
  for (uint64_t i = 0; i < members; ++i) {
    const json_member* m = json_object_member(object, i);
    const char* name = m != nullptr && m->name != nullptr ? txt(m->name->text) : "";
    const int32_t idx = find_element(p, name);
    if (idx < 0) {
      // Unknown names are skipped quietly only when the context allows undeclared members.
      if (ctx->allow_undeclared_members == 0) {
        CP_REPORT(lg, "parse_json_request request %s invalid member name %s", p->name, name);
        failed = true;
      }
      continue;
    }
    // Only the first occurrence of a name is stored; a repeat fails the read without overwriting
    // it.
    if (seen[idx] != 0) {
      CP_REPORT(lg, "parse_json_request request %s  member name %s specified more than once",
                p->name, name);
      failed = true;
      continue;
    }
    seen[idx] = 1;
    const int rc = reader.read(&p->elements[idx], m->value);
    if (rc == kNoMemory) return kNoMemory;
    if (rc != kOk) failed = true;
  }
  // Missing members and the post-check are looked at only once every member present was read
  // without error.
  if (failed) return kInvalid;
  if (const int rc = report_missing(p, seen, lg); rc != kOk) return rc;
  // The post-check sees the finished record and its answer is the result.
  if (p->post_check != nullptr) return p->post_check(p->name, object, record, nullptr, lg);
  return kOk;
}

// Checks shared by the two entry points: a named request and a parser table.
bool check_request(_config_parser_context* ctx, const char* fn, const char* name) {
  config_parser_logger* lg = ctx->logger;
  if (name == nullptr || *name == '\0') {
    CP_REPORT(lg, "%s name is null or blank", fn);
    return false;
  }
  if (ctx->parsers == nullptr) {
    CP_REPORT(lg, "%s parsers is null", fn);
    return false;
  }
  if (ctx->num_parsers <= 0) {
    CP_REPORT(lg, "%s num_parsers <= 0", fn);
    return false;
  }
  return true;
}

}  // namespace

int parse_json_config(_config_parser_context* ctx, const char* name, const _jsonvalue* json,
                      void* config) {
  // Without a logger there is nowhere to report, so the request is refused silently.
  if (ctx == nullptr || ctx->logger == nullptr) return kInvalid;
  config_parser_logger* lg = ctx->logger;
  if (!check_request(ctx, "parse_json_config", name)) return kInvalid;
  const config_parser* p = find_parser(ctx, name);
  if (p == nullptr) {
    CP_REPORT(lg, "parse_json_config no parser for %s", name);
    return kInvalid;
  }
  if (json == nullptr) {
    CP_REPORT(lg, "parse_json_config json_config is null");
    return kInvalid;
  }
  if (json->type != JSON_OBJECT) {
    CP_REPORT(lg, "parse_json_config request %s json_config is not an object", name);
    return kInvalid;
  }
  if (config == nullptr) {
    CP_REPORT(lg, "parse_json_config config is null");
    return kInvalid;
  }
  if (p->record_size <= 0) {
    CP_REPORT(lg, "parse_json_config request %s invalid record size %d", name, p->record_size);
    return kInvalid;
  }
  // The record is zeroed, and overlaid with the default image when there is one, before the arena
  // and base-path checks, so it holds that state even when they fail.
  std::memset(config, 0, static_cast<size_t>(p->record_size));
  if (p->default_image != nullptr) {
    std::memcpy(config, p->default_image, static_cast<size_t>(p->record_size));
  }
  if (ctx->string_mem == nullptr || ctx->other_mem == nullptr) {
    CP_REPORT(lg, "parse_json_config string_mem == NULL || other_mem == NULL");
    return kInvalid;
  }
  if (ctx->base_path == nullptr || *ctx->base_path == '\0') {
    CP_REPORT(lg, "parse_json_config base_path is null or blank");
    return kInvalid;
  }
  struct stat st;
  // Only an existing path that is not a directory is refused; a failed stat lets the read go on.
  if (::stat(ctx->base_path, &st) == 0 && !S_ISDIR(st.st_mode)) {
    CP_REPORT(lg, "parse_json_config base_path %s is not a directory", ctx->base_path);
    return kInvalid;
  }
  // A nested read keeps the outer read's setting; the outermost one clears it.
  const char* outer = base_path_for_config;
  // Nested records read through parse_json_config see the same path, and the value in place before
  // the outermost read comes back afterwards.
  base_path_for_config = ctx->base_path;
  const int rc = read_members(ctx, p, json, config);
  base_path_for_config = outer;
  return rc;
}

int do_parse_json_config(_config_parser_context* ctx, const char* name, const _jsonvalue* json,
                         void* config) {
  // Checks only what the read needs: there is no base-path check, no zeroing or default image, and
  // base_path_for_config is left as it is, so the caller's record contents are kept.
  if (ctx == nullptr || ctx->logger == nullptr || config == nullptr) return kInvalid;
  if (type_of(json) != JSON_OBJECT) return kInvalid;
  if (ctx->num_parsers <= 0) return kInvalid;
  const config_parser* p = find_parser(ctx, name);
  if (p == nullptr || p->record_size <= 0) return kInvalid;
  if (ctx->string_mem == nullptr || ctx->other_mem == nullptr) return kInvalid;
  return read_members(ctx, p, json, config);
}

int parse_json_array_config(_config_parser_context* ctx, const char* name, const _jsonvalue* json,
                            void** config, int32_t* num_config) {
  if (ctx == nullptr || ctx->logger == nullptr) return kInvalid;
  config_parser_logger* lg = ctx->logger;
  if (!check_request(ctx, "parse_json_array_config", name)) return kInvalid;
  const config_parser* p = find_parser(ctx, name);
  if (p == nullptr) {
    CP_REPORT(lg, "parse_json_array_config element %s : no parser available", name);
    return kInvalid;
  }
  if (json == nullptr) {
    CP_REPORT(lg, "parse_json_array_config json_config is null");
    return kInvalid;
  }
  if (json->type != JSON_ARRAY) {
    CP_REPORT(lg, "parse_json_array_config json_config is not an array");
    return kInvalid;
  }
  if (config == nullptr || num_config == nullptr) {
    CP_REPORT(lg, "parse_json_array_config config is null or num_config is null");
    return kInvalid;
  }
  *num_config = 0;
  *config = nullptr;
  const uint64_t n = item_count(json);
  // Every element is checked before anything is allocated; only a one-element [null] is accepted,
  // as an empty list.
  for (uint64_t i = 0; i < n; ++i) {
    const _jsonvalue* e = json_array_element(json, i);
    if (is_null(e)) {
      if (n == 1) return kOk;
      CP_REPORT(lg, "parse_json_array_config request %s %d element is null", name,
                static_cast<int>(i + 1));
      return kInvalid;
    }
    if (e->type != JSON_OBJECT) {
      CP_REPORT(lg, "parse_json_array_config request %s %d element is not an object", name,
                static_cast<int>(i + 1));
      return kInvalid;
    }
  }
  if (n == 0) return kOk;
  if (p->record_size <= 0) {
    CP_REPORT(lg, "parse_json_config request %s invalid record size %d", name, p->record_size);
    return kInvalid;
  }
  if (ctx->string_mem == nullptr || ctx->other_mem == nullptr) {
    CP_REPORT(lg, "parse_json_array_config string_mem == NULL || other_mem == NULL");
    return kInvalid;
  }
  size_t bytes = 0;
  // Records lie back to back, record_size bytes apart; a count above INT32_MAX fails like an
  // allocation.
  char* list = n > INT32_MAX ? nullptr
                             : static_cast<char*>(alloc_array(
                                   ctx->other_mem, n, static_cast<size_t>(p->record_size), &bytes));
  if (list == nullptr) {
    CP_REPORT(lg, "parse_json_array_config element %s error allocating %zu bytes", name, bytes);
    return kNoMemory;
  }
  *num_config = static_cast<int32_t>(n);
  *config = list;
  bool failed = false;
  // Each element is read even after an earlier one failed, so all messages appear; only an
  // allocation failure stops the loop.
  for (uint64_t i = 0; i < n; ++i) {
    const int rc = parse_json_config(ctx, name, json_array_element(json, i),
                                     list + i * static_cast<size_t>(p->record_size));
    if (rc == kNoMemory) return kNoMemory;
    if (rc != kOk) failed = true;
  }
  return failed ? kInvalid : kOk;
}

int validate_jsontype_value(const char* name, uint32_t type, const config_parser_element* element,
                            config_parser_logger* logger) {
  // Checks a single value's JSON type against the element's mask; null depends only on the
  // required flag, so a required member can never be null.
  if (element == nullptr) return kInvalid;
  const char* kind = txt(name);
  const char* member = txt(element->name);
  const uint16_t mask = element->json_types;
  const char* label = nullptr;
  switch (type) {
    case JSON_NULL:
      if (element->required == 0) return kOk;
      label = "null";
      break;
    case JSON_TRUE:
      if (mask & CONFIG_JSON_TRUE) return kOk;
      label = "true";
      break;
    case JSON_FALSE:
      if (mask & CONFIG_JSON_FALSE) return kOk;
      label = "false";
      break;
    case JSON_INTEGER:
      if (mask & CONFIG_JSON_INTEGER) return kOk;
      label = "number";
      break;
    case JSON_DOUBLE:
      if (mask & CONFIG_JSON_DOUBLE) return kOk;
      label = "double";
      break;
    case JSON_STRING:
      if (mask & CONFIG_JSON_STRING) return kOk;
      label = "string";
      break;
    case JSON_OBJECT:
      if (mask & CONFIG_JSON_OBJECT) return kOk;
      label = "object";
      break;
    // This includes an array inside an array, since arrays have no case here.
    default:
      CP_REPORT(logger, "request %s member %s unknown json type %d", kind, member,
                static_cast<int>(type));
      return kInvalid;
  }
  CP_REPORT(logger, "request %s member %s json type %s not allowed", kind, member, label);
  return kInvalid;
}

int validate_jsontype(const char* name, const _jsonvalue* value,
                      const config_parser_element* element, config_parser_logger* logger) {
  if (element == nullptr) return kInvalid;
  // An absent or null optional member passes whatever its declared type.
  if (is_null(value) && element->required == 0) return kOk;
  const bool is_array = type_of(value) == JSON_ARRAY;
  // A member declared as an array must be one; a member not declared as one may still be an array,
  // and then each element is checked on its own.
  if ((element->json_types & CONFIG_JSON_ARRAY) != 0 && !is_array) {
    CP_REPORT(logger, "request %s member %s must be an array", txt(name), txt(element->name));
    return kInvalid;
  }
  if (!is_array) return validate_jsontype_value(name, type_of(value), element, logger);
  const uint64_t n = item_count(value);
  for (uint64_t i = 0; i < n; ++i) {
    const int rc = validate_jsontype_value(name, type_of(json_array_element(value, i)), element,
                                           logger);
    if (rc != kOk) return rc;
  }
  return kOk;
}

char* get_string_from_json(const _jsonvalue* value, mem_cache* arena) {
  // Null, arrays and objects give a copy of the empty text; integers print with "%lld".
  if (arena == nullptr) return nullptr;
  char buf[32];
  const char* text = "";
  switch (type_of(value)) {
    case JSON_TRUE: text = "true"; break;
    case JSON_FALSE: text = "false"; break;
    case JSON_INTEGER:
      std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(value->value.integer));
      text = buf;
      break;
    case JSON_DOUBLE: {
      // "%f" in the C locale: six decimals after a point.
      char digits[400];
      // to_chars is independent of the locale; e.g. 1.5 gives "1.500000". The buffer holds the
      // longest fixed-format double and keeps one byte for the terminator.
      const std::to_chars_result r = std::to_chars(digits, digits + sizeof digits - 1,
                                                   value->value.dbl, std::chars_format::fixed, 6);
      if (r.ec != std::errc()) return nullptr;
      *r.ptr = '\0';
      return mem_cache_strdup(arena, digits);
    }
    case JSON_STRING:
      if (value->value.string != nullptr) text = txt(value->value.string->text);
      break;
    default: break;
  }
  return mem_cache_strdup(arena, text);
}

// Reads booleans as 1 and 0, and numbers or texts only when they fit in 32 bits; null, arrays,
// objects and empty texts give the default value and still succeed.
int get_int_from_json_checked(const _jsonvalue* value, int32_t default_value, int32_t* out) {
  if (out == nullptr) return kInvalid;
  switch (type_of(value)) {
    case JSON_TRUE: *out = 1; return kOk;
    case JSON_FALSE: *out = 0; return kOk;
    case JSON_INTEGER: {
      const int64_t n = value->value.integer;
      if (n < INT32_MIN || n > INT32_MAX) return kInvalid;
      *out = static_cast<int32_t>(n);
      return kOk;
    }
    case JSON_DOUBLE: {
      const double d = value->value.dbl;
      // Truncation toward zero must land inside the 32-bit range.
      if (!(d > -2147483649.0 && d < 2147483648.0)) return kInvalid;
      *out = static_cast<int32_t>(d);
      return kOk;
    }
    case JSON_STRING: {
      const char* s = value->value.string != nullptr ? value->value.string->text : nullptr;
      if (s == nullptr || *s == '\0') break;
      return text_to_int32(s, out) ? kOk : kInvalid;
    }
    default: break;
  }
  *out = default_value;
  return kOk;
}

// Any value that cannot be read falls back to the default instead of reporting an error.
int32_t get_int_from_json(const _jsonvalue* value, int32_t default_value) {
  int32_t n = default_value;
  return get_int_from_json_checked(value, default_value, &n) == kOk ? n : default_value;
}

// false, null, arrays, objects and empty texts read as 0; texts are read in the C locale when it
// exists.
float get_float_from_json(const _jsonvalue* value) {
  switch (type_of(value)) {
    case JSON_TRUE: return 1.0f;
    case JSON_INTEGER: return static_cast<float>(value->value.integer);
    case JSON_DOUBLE: return static_cast<float>(value->value.dbl);
    case JSON_STRING: {
      const char* s = value->value.string != nullptr ? value->value.string->text : nullptr;
      if (s == nullptr || *s == '\0') return 0.0f;
      const locale_t c = c_locale();
      return static_cast<float>(c ? strtod_l(s, nullptr, c) : std::atof(s));
    }
    default: return 0.0f;
  }
}

int object_to_key_value_pairs(const _jsonvalue* object, key_value_map* map, mem_cache* string_mem,
                              mem_cache* other_mem, config_parser_logger* logger, const char* name,
                              const char* member) {
  // A non-object or empty object, or a null map, leaves the map unchanged and succeeds.
  const uint64_t n = type_of(object) == JSON_OBJECT ? item_count(object) : 0;
  if (n == 0 || map == nullptr) return kOk;
  auto* pairs = n > INT32_MAX ? nullptr
                              : static_cast<key_value_pair*>(
                                    alloc_array(other_mem, n, sizeof(key_value_pair)));
  if (pairs == nullptr) {
    CP_REPORT(logger, "object_to_key_value_pairs request %s member %s error allocating %d key-value "
                      "pairs", txt(name), txt(member), static_cast<int>(n));
    return kNoMemory;
  }
  if (const int rc = fill_pairs(object, pairs, string_mem, logger, name); rc != kOk) return rc;
  // Count and pairs are set only after every pair is filled, so a failure leaves the map as it
  // was.
  map->count = static_cast<int32_t>(n);
  map->pairs = pairs;
  return kOk;
}
