// JSON parser on arbitrary bytes: the text is parsed with the standard
// allocator and the tree walked and released; then parsed again with an
// allocator that fails at one allocation chosen from the input, which must
// give up cleanly and leave nothing allocated.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz_support.h"
#include "jsonconfig/json.h"
#include "jsonconfig/jsonctx.h"
#include "jsonconfig/jsonparser.h"
#include "tests/jsonconfig/failing_ctx.h"

namespace {

// Counts calls and live blocks; fails the fail_at-th allocation (1-based).
using CountingCtx = FailingCtx;

// Visits every value and reads every text; answers the number of values.
size_t walk(const _jsonvalue* v, int depth) {
  FUZZ_CHECK(v != nullptr);
  FUZZ_CHECK(depth < 10000);
  size_t n = 1;
  switch (v->type) {
    case JSON_NULL:
    case JSON_TRUE:
    case JSON_FALSE:
    case JSON_INTEGER:
    case JSON_DOUBLE:
      break;
    case JSON_STRING:
      FUZZ_CHECK(v->value.string != nullptr && v->value.string->text != nullptr);
      (void)std::strlen(v->value.string->text);
      break;
    case JSON_ARRAY: {
      const json_set* set = v->value.set;
      const uint64_t count = set != nullptr ? set->count : 0;
      if (set != nullptr) FUZZ_CHECK(set->count <= set->capacity);
      for (uint64_t i = 0; i < count; ++i) n += walk(json_array_element(v, i), depth + 1);
      break;
    }
    case JSON_OBJECT: {
      const json_set* set = v->value.set;
      const uint64_t count = set != nullptr ? set->count : 0;
      if (set != nullptr) FUZZ_CHECK(set->count <= set->capacity);
      for (uint64_t i = 0; i < count; ++i) {
        const json_member* m = json_object_member(v, i);
        FUZZ_CHECK(m != nullptr && m->name != nullptr && m->name->text != nullptr);
        (void)std::strlen(m->name->text);
        // The first member of a name is the one a lookup finds.
        const int64_t first = json_object_member_index(v, m->name->text);
        FUZZ_CHECK(first >= 0 && static_cast<uint64_t>(first) <= i);
        n += walk(m->value, depth + 1);
      }
      break;
    }
    default:
      FUZZ_CHECK(!"unknown value type");
  }
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Exactly the bytes plus the terminator, so any read past it is caught.
  char* text = static_cast<char*>(std::malloc(size + 1));
  std::memcpy(text, data, size);
  text[size] = '\0';

  CountingCtx plain;
  int row = -7;
  int col = -7;
  _jsonvalue* tree = parse_json_string(&plain.ctx, text, &row, &col);
  if (tree != nullptr) {
    FUZZ_CHECK(tree->type == JSON_OBJECT || tree->type == JSON_ARRAY);
    FUZZ_CHECK(row == 0 && col == 0);
    walk(tree, 0);
    FUZZ_CHECK(json_depth(&plain.ctx, tree) >= 1);
    json_free_value(&plain.ctx, tree);
  } else {
    FUZZ_CHECK(row >= 0 && col >= 0);
  }
  FUZZ_CHECK(plain.live == 0);

  // The same text with one allocation failing.
  if (plain.calls > 0) {
    CountingCtx failing;
    const uint8_t pick = size > 0 ? data[size - 1] : 0;
    failing.fail_at = 1 + static_cast<long>((pick * 131u + size) % plain.calls);
    _jsonvalue* partial = parse_json_string(&failing.ctx, text, nullptr, nullptr);
    if (partial != nullptr) {
      walk(partial, 0);
      json_free_value(&failing.ctx, partial);
    }
    FUZZ_CHECK(failing.live == 0);
  }

  std::free(text);
  return 0;
}
