/*
 * Exercises the JSON value tree through the global context from C(): how array and object slot
 * storage grows, member lookup with duplicates and case folding, removal, clearing and unlinking,
 * typed conversions and setters, nesting depth, and allocation failure. Values are built with the
 * json_new_* constructors. Each root is released with one json_free_value, because a container
 * frees what it holds, while an unlinked child goes back to the caller. Where an allocation must
 * fail on a chosen call, FailingCtx is used instead of C(), and the test then checks that its live
 * count is back to zero.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "failing_ctx.h"
#include "jsonconfig/json.h"

namespace {

struct json_ctx* C() { return &json_ctx; }

// Builds an array of JSON_INTEGER values in order. The array owns them, so one json_free_value on
// the result releases them all.
_jsonvalue* int_array(std::initializer_list<int64_t> xs) {
  _jsonvalue* a = json_new_array(C(), 0);
  for (int64_t x : xs) json_array_add(C(), a, json_new_number(C(), JSON_INTEGER, x));
  return a;
}

// Reads element i as an integer without checking its type or the index, so callers pass only
// in-range indices of integer arrays.
int64_t at(const _jsonvalue* a, uint64_t i) { return json_array_element(a, i)->value.integer; }

TEST(JsonValues, CapacityGrowsInEights) {
  _jsonvalue* a = json_new_array(C(), 0);
  // An array created with no size holds no slot storage until the first add.
  EXPECT_EQ(a->value.set->capacity, 0u);
  EXPECT_EQ(a->value.set->items, nullptr);
  json_array_add(C(), a, json_new_value(C(), JSON_NULL));
  // The first add allocates a whole block of 8 slots, and the ninth add below grows the storage to
  // 16.
  EXPECT_EQ(a->value.set->capacity, 8u);
  for (int i = 0; i < 8; ++i) json_array_add(C(), a, json_new_value(C(), JSON_NULL));
  EXPECT_EQ(a->value.set->count, 9u);
  EXPECT_EQ(a->value.set->capacity, 16u);
  json_free_value(C(), a);

  _jsonvalue* b = json_new_array(C(), 0);
  // Growth rounds the request up to a multiple of 8, so 10 slots become 16.
  ASSERT_EQ(json_array_grow(C(), b, 10), b);
  EXPECT_EQ(b->value.set->capacity, 16u);
  json_free_value(C(), b);

  // A requested size of 3 is likewise rounded up to 8.
  _jsonvalue* c = json_new_array(C(), 3);
  EXPECT_EQ(c->value.set->capacity, 8u);
  EXPECT_EQ(json_object_grow(C(), c, 1), nullptr);  // wrong type
  json_free_value(C(), c);
}

TEST(JsonValues, DuplicateMembersFindFirst) {
  _jsonvalue* o = json_new_object(C(), 0);
  json_object_add_char_name(C(), o, "a", json_new_number(C(), JSON_INTEGER, 1));
  json_object_add_char_name(C(), o, "a", json_new_number(C(), JSON_INTEGER, 2));
  json_object_add_char_name(C(), o, "b", json_new_number(C(), JSON_INTEGER, 3));
  // With two members named "a", lookup returns the first one, at index 0. Comparison is
  // case-sensitive unless the nocase variant is used.
  EXPECT_EQ(json_object_member_index(o, "a"), 0);
  EXPECT_EQ(json_object_member_index(o, "A"), -1);
  EXPECT_EQ(json_object_member_index_nocase(o, "B"), 2);
  // Case-folded lookup also finds the first duplicate, whose value is 1 rather than 2.
  json_member* m = json_object_namedmember_nocase(o, "A");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->value->value.integer, 1);
  EXPECT_EQ(json_object_namedmember(o, "zz"), nullptr);
  // Index 3 is past the three members, so no member is returned. A null object and element access
  // on an object give their not-found values too.
  EXPECT_EQ(json_object_member(o, 3), nullptr);
  EXPECT_EQ(json_object_member_index(nullptr, "a"), -1);
  EXPECT_EQ(json_array_element(o, 0), nullptr);
  json_free_value(C(), o);
}

TEST(JsonValues, RemoveClearAndUnlink) {
  _jsonvalue* a = int_array({1, 2, 3, 4});
  // On [1,2,3,4], a start equal to the count and a count of zero are both rejected with 22. A
  // count running past the end is cut at the end, so 10 from index 1 removes 3.
  EXPECT_EQ(json_array_remove(C(), a, 4, 1), 22);
  EXPECT_EQ(json_array_remove(C(), a, 1, 0), 22);
  EXPECT_EQ(json_array_remove(C(), a, 1, 10), 3);
  ASSERT_EQ(a->value.set->count, 1u);
  EXPECT_EQ(at(a, 0), 1);
  json_free_value(C(), a);

  a = int_array({1, 2, 3, 4, 5});
  // Removing 2 from index 1 of [1,2,3,4,5] closes the gap and leaves [1,4,5].
  EXPECT_EQ(json_array_remove(C(), a, 1, 2), 2);
  EXPECT_EQ(at(a, 0), 1);
  EXPECT_EQ(at(a, 1), 4);
  EXPECT_EQ(at(a, 2), 5);
  // Unlinking takes the element out without freeing it, so the caller must free it. An index equal
  // to the count returns null.
  _jsonvalue* u = json_array_unlink_element(C(), a, 1);
  EXPECT_EQ(u->value.integer, 4);
  EXPECT_EQ(a->value.set->count, 2u);
  EXPECT_EQ(at(a, 1), 5);
  json_free_value(C(), u);
  EXPECT_EQ(json_array_unlink_element(C(), a, 2), nullptr);
  json_free_value(C(), a);

  // 22 elements removed reads the same as the error code.
  a = json_new_array(C(), 0);
  for (int i = 0; i < 22; ++i) json_array_add(C(), a, json_new_string(C(), "x", 0));
  // Clearing releases the elements but keeps the slot storage, so items stays non-null, and a
  // second clear removes nothing.
  EXPECT_EQ(json_array_clear(C(), a), 22);
  EXPECT_EQ(a->value.set->count, 0u);
  EXPECT_NE(a->value.set->items, nullptr);
  EXPECT_EQ(json_array_clear(C(), a), 0);
  // The object variant rejects an array even when it is empty.
  EXPECT_EQ(json_object_clear(C(), a), 22);
  json_free_value(C(), a);

  _jsonvalue* o = json_new_object(C(), 0);
  json_object_add_char_name(C(), o, "x", json_new_string(C(), "1", 0));
  json_object_add_char_name(C(), o, "y", int_array({7}));
  json_object_add_char_name(C(), o, "z", json_new_value(C(), JSON_TRUE));
  // Unlinking member 1 removes the name "y" along with it, so "z" moves down to index 1.
  _jsonvalue* y = json_object_unlink_member(C(), o, 1);
  EXPECT_EQ(y->type, static_cast<uint32_t>(JSON_ARRAY));
  json_free_value(C(), y);
  EXPECT_EQ(json_object_member_index(o, "z"), 1);
  // A count past the end removes only the 2 remaining members. A start at the new count of 0 is
  // then refused.
  EXPECT_EQ(json_object_remove(C(), o, 0, 5), 2);
  EXPECT_EQ(json_object_remove(C(), o, 0, 1), 22);
  json_free_value(C(), o);
}

TEST(JsonValues, Conversions) {
  _jsonvalue* d = json_new_double(C(), 2.5);
  _jsonvalue* i = json_new_number(C(), JSON_INTEGER, 3);
  _jsonvalue* big = json_new_number(C(), JSON_INTEGER, (int64_t{1} << 32) + 5);
  _jsonvalue* t = json_new_number(C(), JSON_TRUE, 1);
  _jsonvalue* n = json_new_value(C(), JSON_NULL);
  _jsonvalue* s = json_new_string(C(), "hello", 0);

  int32_t out = 99;
  // A double is not converted to int: the call fails and out keeps 99.
  EXPECT_EQ(json_value_to_int(C(), d, &out), 0);
  EXPECT_EQ(out, 99);
  // 2^32 + 5 fits only in 64 bits, yet the int conversion succeeds and keeps the low 32 bits,
  // giving 5.
  EXPECT_EQ(json_value_to_int(C(), big, &out), 1);
  EXPECT_EQ(out, 5);
  // Boolean conversion accepts the true and false types and rejects a plain integer.
  EXPECT_EQ(json_value_to_bool(C(), t, &out), 1);
  EXPECT_EQ(out, 1);
  EXPECT_EQ(json_value_to_bool(C(), i, &out), 0);

  double dd = 0;
  // Integers widen to double and to long, but a double does not convert to long.
  EXPECT_EQ(json_value_to_double(C(), i, &dd), 1);
  EXPECT_EQ(dd, 3.0);
  int64_t l = 0;
  EXPECT_EQ(json_value_to_long(C(), big, &l), 1);
  EXPECT_EQ(l, (int64_t{1} << 32) + 5);
  EXPECT_EQ(json_value_to_long(C(), d, &l), 0);

  char b = 'x';
  // Null reads as byte 0, and a string as its first character.
  EXPECT_EQ(json_value_to_byte(C(), n, &b), 1);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(json_value_to_byte(C(), s, &b), 1);
  EXPECT_EQ(b, 'h');

  // A non-null marker shows that converting null writes null rather than leaving the pointer as it
  // was.
  char* text = reinterpret_cast<char*>(1);
  EXPECT_EQ(json_value_to_string(C(), n, &text), 0);
  EXPECT_EQ(text, nullptr);
  // Success returns a separate copy of the text, released with free rather than through the
  // context.
  EXPECT_EQ(json_value_to_string(C(), s, &text), 1);
  EXPECT_STREQ(text, "hello");
  EXPECT_NE(text, s->value.string->text);
  free(text);
  // A null context or a null output pointer makes the conversion return 0.
  EXPECT_EQ(json_value_to_string(nullptr, s, &text), 0);
  EXPECT_EQ(json_value_to_int(C(), i, nullptr), 0);

  for (_jsonvalue* v : {d, i, big, t, n, s}) json_free_value(C(), v);
}

TEST(JsonValues, Setters) {
  _jsonvalue* v = json_new_string(C(), "old", 0);
  // Any nonzero argument gives JSON_TRUE with integer 1, replacing the string the value held.
  EXPECT_EQ(json_value_set_bool(C(), v, 5), 1);
  EXPECT_EQ(v->type, static_cast<uint32_t>(JSON_TRUE));
  EXPECT_EQ(v->value.integer, 1);
  EXPECT_EQ(json_value_set_bool(C(), v, 0), 1);
  EXPECT_EQ(v->type, static_cast<uint32_t>(JSON_FALSE));
  EXPECT_EQ(json_value_set_int(C(), v, -7), 1);
  EXPECT_EQ(v->value.integer, -7);
  EXPECT_EQ(json_value_set_string(C(), v, "new"), 1);
  EXPECT_STREQ(v->value.string->text, "new");
  EXPECT_EQ(json_value_set_double(C(), v, 1.5), 1);  // releases the string
  EXPECT_EQ(v->value.dbl, 1.5);
  // A null string is accepted and stored as a string value whose text is null.
  EXPECT_EQ(json_value_set_string(C(), v, nullptr), 1);
  EXPECT_EQ(v->value.string->text, nullptr);
  json_free_value(C(), v);

  _jsonvalue* a = json_new_array(C(), 0);
  // Setters refuse a container: they return 0 and the array keeps its type.
  EXPECT_EQ(json_value_set_long(C(), a, 1), 0);
  EXPECT_EQ(json_value_set_string(C(), a, "x"), 0);
  EXPECT_EQ(a->type, static_cast<uint32_t>(JSON_ARRAY));
  json_free_value(C(), a);
}

TEST(JsonValues, Depth) {
  _jsonvalue* five = json_new_number(C(), JSON_INTEGER, 5);
  // A scalar has depth 0 and an empty container depth 1.
  EXPECT_EQ(json_depth(C(), five), 0);
  _jsonvalue* empty = json_new_array(C(), 0);
  EXPECT_EQ(json_depth(C(), empty), 1);
  // [[1],{"a":{}}]
  _jsonvalue* root = json_new_array(C(), 0);
  json_array_add(C(), root, int_array({1}));
  _jsonvalue* o = json_new_object(C(), 0);
  json_object_add_char_name(C(), o, "a", json_new_object(C(), 0));
  json_array_add(C(), root, o);
  // The root counts 1, the object 2 and its empty member object 3. The branch [1] reaches only 2,
  // so the result is 3.
  EXPECT_EQ(json_depth(C(), root), 3);
  for (_jsonvalue* v : {five, empty, root}) json_free_value(C(), v);
}

TEST(JsonValues, DeepTreeDepthAndReleaseWithoutRecursion) {
  _jsonvalue* root = json_new_array(C(), 0);
  _jsonvalue* cur = root;
  // Alternates objects and arrays for 200000 levels, and each array also holds a string before its
  // child. The depth is therefore the 200000 nested containers plus the root.
  for (int i = 0; i < 200000; ++i) {
    _jsonvalue* next = (i % 2) ? json_new_array(C(), 0) : json_new_object(C(), 0);
    if (cur->type == JSON_ARRAY) {
      json_array_add(C(), cur, json_new_string(C(), "s", 0));
      json_array_add(C(), cur, next);
    } else {
      json_object_add_char_name(C(), cur, "k", next);
    }
    cur = next;
  }
  EXPECT_EQ(json_depth(C(), root), 200001);
  json_free_value(C(), root);  // LeakSanitizer checks that all of it went
}

// Every allocation of a constructor or add, failed in turn: the result is
// null (or the container unchanged) and nothing stays allocated.
TEST(JsonValues, AllocationFailuresLeaveNothing) {
  // Whatever each constructor returns when one of its first four allocation calls fails, a null
  // result must have released any partial allocation.
  for (long n = 1; n <= 4; ++n) {
    FailingCtx f;
    f.fail_at = n;
    _jsonvalue* s = json_new_string(f.get(), "text", 0);
    if (s == nullptr) {
      EXPECT_EQ(f.live, 0) << "string, failing call " << n;
    } else {
      json_free_value(f.get(), s);
    }
    FailingCtx g;
    g.fail_at = n;
    _jsonvalue* a = json_new_array(g.get(), 5);
    if (a == nullptr) {
      EXPECT_EQ(g.live, 0) << "array, failing call " << n;
    } else {
      json_free_value(g.get(), a);
    }
    // Whether construction failed or the value was freed, no allocation may remain live.
    EXPECT_EQ(g.live, 0);
  }

  FailingCtx f;
  _jsonvalue* a = json_new_array(f.get(), 0);
  // Eight adds fill the first 8-slot block exactly, so the next add needs growth.
  for (int i = 0; i < 8; ++i) json_array_add(f.get(), a, json_new_value(f.get(), JSON_NULL));
  _jsonvalue* extra = json_new_value(f.get(), JSON_NULL);
  f.fail_at = f.calls + 1;  // the growth to 16 slots
  // The failed growth keeps count and capacity at 8 and does not take ownership of extra, which is
  // freed separately.
  EXPECT_EQ(json_array_add(f.get(), a, extra), nullptr);
  EXPECT_EQ(a->value.set->count, 8u);
  EXPECT_EQ(a->value.set->capacity, 8u);
  json_free_value(f.get(), extra);
  json_free_value(f.get(), a);
  EXPECT_EQ(f.live, 0);

  FailingCtx h;
  _jsonvalue* o = json_new_object(h.get(), 0);
  _jsonvalue* v = json_new_value(h.get(), JSON_TRUE);
  // The next call copies the name and the one after grows the empty set. When that growth fails,
  // the name copy must be released, the object stays empty and v stays with the caller.
  h.fail_at = h.calls + 2;  // name copied, set growth fails
  EXPECT_EQ(json_object_add_char_name(h.get(), o, "name", v), nullptr);
  EXPECT_EQ(o->value.set->count, 0u);
  json_free_value(h.get(), v);
  json_free_value(h.get(), o);
  EXPECT_EQ(h.live, 0);

  FailingCtx k;
  _jsonvalue* sv = json_new_string(k.get(), "a", 0);
  k.fail_at = k.calls + 1;
  // A failed allocation for the new text makes the call return 0 and leaves the value as
  // JSON_NONE, which json_free_value still accepts.
  EXPECT_EQ(json_value_set_string(k.get(), sv, "b"), 0);
  EXPECT_EQ(sv->type, static_cast<uint32_t>(JSON_NONE));
  json_free_value(k.get(), sv);
  EXPECT_EQ(k.live, 0);

  FailingCtx d;
  _jsonvalue* arr = json_new_array(d.get(), 0);
  d.fail_at = d.calls + 1;
  // json_depth allocates through the context even for an empty array, and a failed allocation
  // makes it return 0 instead of 1.
  EXPECT_EQ(json_depth(d.get(), arr), 0);
  json_free_value(d.get(), arr);
  EXPECT_EQ(d.live, 0);
}

TEST(JsonValues, OversizedGrowthFailsCleanly) {
  _jsonvalue* a = json_new_array(C(), 1);
  // A growth request too large to allocate returns null and keeps the existing 8 slots.
  // Construction with such a size also returns null.
  EXPECT_EQ(json_array_grow(C(), a, INT64_MAX), nullptr);
  EXPECT_EQ(a->value.set->capacity, 8u);
  EXPECT_EQ(json_new_array(C(), INT64_MAX), nullptr);
  json_free_value(C(), a);
}

TEST(JsonValues, DefaultContextFunctions) {
  struct json_ctx c {};
  // Fills the function pointers of a zeroed context with the jsonmem defaults. jsonctx must point
  // at the global json_ctx.
  json_ctx_functions(&c);
  EXPECT_EQ(c.malloc, jsonmem_malloc);
  EXPECT_EQ(c.strdup, jsonmem_strdup);
  EXPECT_EQ(jsonctx, &json_ctx);
}

}  // namespace
