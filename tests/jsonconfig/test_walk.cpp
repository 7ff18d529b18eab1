// Walkers: step order, depth limit, suspension, stop values, release while
// walking, and release with an explicit stack.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "jsonconfig/json.h"
#include "jsonconfig/jsonparser.h"
#include "jsonconfig/jsonwalk.h"
#include "parser_test_support.h"

using veltrio_test::CountingCtx;
using veltrio_test::render;

namespace {

// The default context shared by these tests.
struct json_ctx* ctx() { return veltrio_test::default_ctx(); }

// Records every step as "<step> <depth> <index> <parent type> <item>".
struct Recorder {
  std::vector<std::string> events;
  // suspend_at and stop_at hold a zero-based index into events, which counts every delivery,
  // repeated ones included.
  int suspend_at = -1;  // event number whose first delivery suspends
  int stop_at = -1;     // event number that stops with 7
  bool suspended = false;

  // The walk callback. It records one event per delivery, and it returns -1 to suspend, 7 to stop
  // and 0 to go on.
  static int32_t callback(const json_walk_step* s, void* item, void* user) {
    auto* self = static_cast<Recorder*>(user);
    char numbers[32];
    std::snprintf(numbers, sizeof numbers, " %d %d ", s->depth, s->index);
    std::string e = jsonwalk_step_strings[s->step];
    e += numbers;
    // Only the root has no parent, and it is shown as "-".
    e += !s->parent ? "-" : s->parent->type == JSON_ARRAY ? "array" : "object";
    e += " ";
    // Member steps pass a json_member, so only its name is recorded. Every other step passes a
    // value, which is recorded in rendered form.
    if (s->step == JSON_WALK_HAVE_MEMBER) {
      e += static_cast<json_member*>(item)->name->text;
    } else {
      e += render(static_cast<_jsonvalue*>(item));
    }
    int n = static_cast<int>(self->events.size());
    self->events.push_back(e);
    // The suspension is one-shot: when the walker resumes it delivers the same step again, and
    // that second delivery must pass.
    if (n == self->suspend_at && !self->suspended) {
      self->suspended = true;
      return -1;
    }
    if (n == self->stop_at) return 7;
    return 0;
  }
};

_jsonvalue* parse_tree(const char* text) {
  _jsonvalue* v = parse_json_string(ctx(), text, nullptr, nullptr);
  EXPECT_NE(v, nullptr) << text;
  return v;
}

// Expected events for [1,{"a":true}]. A container item gets Have Value and then Have Object or
// Have Array, a member gets only Have Member, and Done Array and End carry index 2, past the
// array's two items.
const std::vector<std::string> kFullWalk = {
    "Start 0 0 - [1,{\"a\":true}]",
    "Have Array 0 0 - [1,{\"a\":true}]",
    "Have Value 1 0 array 1",
    "Have Value 1 1 array {\"a\":true}",
    "Have Object 1 1 array {\"a\":true}",
    "Have Member 2 0 object a",
    "Done Object 1 1 array {\"a\":true}",
    "Done Array 0 2 - [1,{\"a\":true}]",
    "End 0 2 - [1,{\"a\":true}]",
};

TEST(JsonWalk, DeliversStepsInOrder) {
  _jsonvalue* v = parse_tree(R"([1, {"a": true}])");
  Recorder r;
  EXPECT_EQ(json_walk(ctx(), v, 0, Recorder::callback, &r), 0);
  EXPECT_EQ(r.events, kFullWalk);
  json_free_value(ctx(), v);
}

TEST(JsonWalk, MaximumDepthDeliversButDoesNotEnter) {
  _jsonvalue* v = parse_tree(R"([1, {"a": true}])");
  Recorder r;
  // With a maximum depth of 1, the object at depth 1 is still delivered as a value but is not
  // entered. Its Have Object, Have Member and Done Object events are missing.
  EXPECT_EQ(json_walk(ctx(), v, 1, Recorder::callback, &r), 0);
  const std::vector<std::string> expected = {
      kFullWalk[0], kFullWalk[1], kFullWalk[2], kFullWalk[3],
      "Done Array 0 2 - [1,{\"a\":true}]", "End 0 2 - [1,{\"a\":true}]"};
  EXPECT_EQ(r.events, expected);
  json_free_value(ctx(), v);
}

TEST(JsonWalk, ScalarRoot) {
  _jsonvalue* five = json_new_number(ctx(), JSON_INTEGER, 5);
  Recorder r;
  EXPECT_EQ(json_walk(ctx(), five, 0, Recorder::callback, &r), 0);
  EXPECT_EQ(r.events, (std::vector<std::string>{"Start 0 0 - 5", "Have Value 0 0 - 5", "End 0 0 - 5"}));

  // Suspending on the scalar's Have Value finishes the walk without End.
  Recorder s;
  s.suspend_at = 1;
  json_intwalker* w = json_new_intwalker(ctx(), five, 0);
  EXPECT_EQ(json_intwalk(w, Recorder::callback, &s), 0);
  EXPECT_EQ(s.events.size(), 2u);
  // The walk is already finished, so a further call gives 22 and delivers nothing.
  EXPECT_EQ(json_intwalk(w, Recorder::callback, &s), 22);
  json_free_intwalker(w);
  json_free_value(ctx(), five);
}

TEST(JsonWalk, SuspendResumesWithTheSameStep) {
  _jsonvalue* v = parse_tree(R"([1, {"a": true}])");
  // Suspend on: the first Have Value, Have Object, Have Member, Done Object, End.
  for (int at : {2, 4, 5, 6, 8}) {
    Recorder r;
    r.suspend_at = at;
    json_intwalker* w = json_new_intwalker(ctx(), v, 0);
    ASSERT_NE(w, nullptr);
    int32_t first = json_intwalk(w, Recorder::callback, &r);
    if (at == 8) {
      // Suspending at End finishes the walk.
      EXPECT_EQ(first, 0);
      EXPECT_EQ(r.events, kFullWalk);
    } else {
      EXPECT_EQ(first, -1) << at;
      EXPECT_EQ(json_intwalk(w, Recorder::callback, &r), 0) << at;
      std::vector<std::string> expected = kFullWalk;
      // The suspended step is delivered twice. For at = 4, for example, "Have Object 1 1 ..."
      // appears at positions 4 and 5.
      expected.insert(expected.begin() + at, kFullWalk[at]);
      EXPECT_EQ(r.events, expected) << at;
    }
    // A walker that has completed refuses any further call with 22.
    EXPECT_EQ(json_intwalk(w, Recorder::callback, &r), 22);
    json_free_intwalker(w);
  }
  // json_walk cannot resume: the suspension is its result.
  Recorder once;
  once.suspend_at = 0;
  EXPECT_EQ(json_walk(ctx(), v, 0, Recorder::callback, &once), -1);
  json_free_value(ctx(), v);
}

TEST(JsonWalk, StopValueFailsTheWalker) {
  _jsonvalue* v = parse_tree(R"([1, {"a": true}])");
  Recorder r;
  r.stop_at = 3;
  json_intwalker* w = json_new_intwalker(ctx(), v, 0);
  // The stop value 7 becomes the result of the walk, and the walker is then finished: the next
  // call returns 22 and records no fifth event.
  EXPECT_EQ(json_intwalk(w, Recorder::callback, &r), 7);
  EXPECT_EQ(r.events.size(), 4u);
  EXPECT_EQ(json_intwalk(w, Recorder::callback, &r), 22);
  EXPECT_EQ(r.events.size(), 4u);
  json_free_intwalker(w);
  json_free_intwalker(nullptr);
  json_free_value(ctx(), v);
}

// A chain of n nested arrays around a string.
_jsonvalue* nested_arrays(struct json_ctx* c, int n) {
  _jsonvalue* v = json_new_string(c, "x", 0);
  for (int i = 0; i < n; ++i) {
    _jsonvalue* a = json_new_array(c, 0);
    json_array_add(c, a, v);
    v = a;
  }
  return v;
}

TEST(JsonWalk, FrameStackGrowsAndReportsFailure) {
  _jsonvalue* deep = nested_arrays(ctx(), 300);
  Recorder r;
  EXPECT_EQ(json_walk(ctx(), deep, 0, Recorder::callback, &r), 0);
  // For 300 levels there are 902 events. Start and End give 2, the root gives Have Array and Done
  // Array, each of the 299 inner arrays gives Have Value, Have Array and Done Array (897), and the
  // string gives one Have Value.
  EXPECT_EQ(r.events.size(), 2u + 300 * 3);
  json_free_value(ctx(), deep);

  CountingCtx c;
  _jsonvalue* tree = nested_arrays(c.get(), 20);
  json_intwalker* w = json_new_intwalker(c.get(), tree, 0);
  c.fail_at = c.allocations;  // the first growth of the frame stack
  Recorder f;
  // A refused growth of the walker's stack gives 12 and finishes the walker, so the next call
  // gives 22. The tree and the walker are still freed with nothing live.
  EXPECT_EQ(json_intwalk(w, Recorder::callback, &f), 12);
  EXPECT_EQ(json_intwalk(w, Recorder::callback, &f), 22);
  json_free_intwalker(w);
  json_free_value(c.get(), tree);
  EXPECT_EQ(c.live, 0);

  for (long refused : {0L, 1L}) {
    CountingCtx none;
    none.fail_at = refused;
    EXPECT_EQ(json_new_intwalker(none.get(), nullptr, 0), nullptr);
    // allocations is reset so that the same fail_at refusal applies again to json_walk. json_walk
    // then reports it as 12 and not as a null walker.
    none.allocations = 0;
    EXPECT_EQ(json_walk(none.get(), nullptr, 0, Recorder::callback, &f), 12);
    EXPECT_EQ(none.live, 0);
  }
}

TEST(JsonRelease, WalkFreeReleasesEverything) {
  const char* texts[] = {R"({a: [1, 2.5, "s", null, {b: {c: [[], {}]}}], d: "t", e: {}})", "[]",
                         "[[[\"x\"]]]", R"([{"k": "v"}, "w"])"};
  for (const char* text : texts) {
    CountingCtx c;
    _jsonvalue* v = parse_json_string(c.get(), text, nullptr, nullptr);
    ASSERT_NE(v, nullptr) << text;
    // walk_free releases each node as it is delivered, so the tree must not be used after the
    // walk. Live 0 proves that every node was reached.
    EXPECT_EQ(json_walk(c.get(), v, 0, walk_free, nullptr), 0) << text;
    EXPECT_EQ(c.live, 0) << text;
  }
  CountingCtx c;
  _jsonvalue* s = json_new_string(c.get(), "scalar", 0);
  EXPECT_EQ(json_walk(c.get(), s, 0, walk_free, nullptr), 0);
  EXPECT_EQ(c.live, 0);
}

TEST(JsonRelease, ExplicitStackAnyHint) {
  struct Case {
    int nesting;
    int32_t hint;
    long fail_growth;  // refuse the stack's growth
  } cases[] = {{3, 0, 0}, {3, 3, 0}, {3, 1, 0}, {3, 2, 0}, {300, 1, 0}, {300, 1, 1}, {300, 400, 0}};
  for (const auto& k : cases) {
    CountingCtx c;
    _jsonvalue* v = nested_arrays(c.get(), k.nesting);
    // Refusing the second allocation made after the tree is built lets the release stack start,
    // then refuses its growth.
    if (k.fail_growth) c.fail_at = c.allocations + 1;  // after the first frames
    json_release release{c.get(), v, k.hint};
    json_free(&release);
    EXPECT_EQ(release.value, nullptr) << k.nesting << " " << k.hint;
    EXPECT_EQ(c.live, 0) << k.nesting << " " << k.hint;
  }
  // Objects with names, mixed items, and a refused stack.
  for (long fail : {-1L, 0L}) {
    CountingCtx c;
    _jsonvalue* v =
        parse_json_string(c.get(), R"({a: [1, {b: "x", c: [[], {}]}], d: "y"})", nullptr, nullptr);
    ASSERT_NE(v, nullptr);
    if (fail == 0) c.fail_at = c.allocations;
    json_release release{c.get(), v, 2};
    json_free(&release);
    // json_free clears release.value once everything is freed, even when its very first allocation
    // was refused.
    EXPECT_EQ(release.value, nullptr);
    EXPECT_EQ(c.live, 0);
  }
  // A null release and a release of a null value are both accepted.
  json_free(nullptr);
  json_release empty{ctx(), nullptr, 3};
  json_free(&empty);
}

TEST(JsonWalk, StepNames) {
  const char* names[] = {"None",        "Start",      "Have Object", "Have Array", "Have Member",
                         "Have Value",  "Done Object", "Done Array", "End"};
  // Step numbers 0 to 8 index jsonwalk_step_strings. The Recorder relies on this table for its
  // event names.
  for (int i = 0; i < 9; ++i) EXPECT_STREQ(jsonwalk_step_strings[i], names[i]);
}

}  // namespace
