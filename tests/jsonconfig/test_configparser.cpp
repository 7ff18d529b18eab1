/*
 * Tests parse_json_config and parse_json_array_config, which fill C structs from JSON trees using
 * descriptor tables of member name, field offset, count-field offset and C type. The tests also
 * cover the scalar helpers get_string_from_json, the get_int/get_float functions and
 * object_to_key_value_pairs. Each test builds a tree with the fixture builders and reads it
 * through ReaderTest's context, which registers the Rec and Inner parsers. It then checks the
 * return code (0 on success, 22 for invalid input, 12 when allocation fails) and the exact log
 * lines captured. Several tests rely on the reader going on after a failing member, so one read
 * can report many errors and still fill other fields.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstddef>
#include <cstring>
#include <string>

#include "configparser_fixture.h"
#include "jsonconfig/configparser.h"

using namespace cfgtest;

namespace {

// Name must be present, as the missing-element case shows; Level may be omitted and then stays
// zero.
struct Inner {
  char* name;
  int32_t level;
};

// Each list member pairs a pointer with an int32 n_* count whose offset is the third descriptor
// value; members without a count field put 0 there.
struct Rec {
  char* text;
  char** either;
  int32_t n_either;
  char** texts;
  int32_t n_texts;
  char** opt_texts;
  int32_t n_opt_texts;
  int32_t flag;
  int32_t number;
  int32_t* ints;
  int32_t n_ints;
  float real;
  float* reals;
  int32_t n_reals;
  key_value_map map;
  key_value_map* maps;
  int32_t n_maps;
  Inner inner;
  Inner* inners;
  int32_t n_inners;
  int32_t no_count;  // integer member without a count field
  int32_t narrow;    // integer member with a count field but no room for a list
  int32_t n_narrow;
};

// Descriptor offsets are int32 fields, hence the narrowing cast of offsetof.
#define OFF(f) static_cast<int32_t>(offsetof(Rec, f))
#define IOFF(f) static_cast<int32_t>(offsetof(Inner, f))

// Name is passed through simple_string_checker, which refuses '-' (reported as character 45).
const config_parser_element kInnerElements[] = {
    {"Name", IOFF(name), 0, CONFIG_CTYPE_TEXT, 1, 0x0010, 0, 0, nullptr, simple_string_checker,
     nullptr},
    {"Level", IOFF(level), 0, CONFIG_CTYPE_INT, 0, 0x0004, 0, 0, nullptr, nullptr, nullptr},
};
const config_parser kInner = {"Inner", sizeof(Inner), 2, kInnerElements, nullptr, nullptr};

// Texts carries the bounds 1 and 3 that produce the size-0 and size-4 messages. Text carries 1 and
// 100 but has no count field, so an array given for it is refused.
const config_parser_element kRecElements[] = {
    {"Text", OFF(text), 0, CONFIG_CTYPE_TEXT, 1, 0x0010, 1, 100, nullptr, nullptr, nullptr},
    {"Either", OFF(either), OFF(n_either), CONFIG_CTYPE_TEXT, 0, 0x0050, 0, 100, nullptr, nullptr,
     nullptr},
    {"Texts", OFF(texts), OFF(n_texts), CONFIG_CTYPE_TEXT, 0, 0x1010, 1, 3, nullptr, nullptr,
     nullptr},
    {"OptTexts", OFF(opt_texts), OFF(n_opt_texts), CONFIG_CTYPE_TEXT, 0, 0x1010, 0, 100, nullptr,
     nullptr, nullptr},
    {"Flag", OFF(flag), 0, CONFIG_CTYPE_INT, 0, 0x0003, 0, 0, nullptr, nullptr, nullptr},
    {"Number", OFF(number), 0, CONFIG_CTYPE_INT, 0, 0x0014, 0, 0, nullptr, nullptr, nullptr},
    {"Ints", OFF(ints), OFF(n_ints), CONFIG_CTYPE_INT, 0, 0x101F, 0, -1, nullptr, nullptr, nullptr},
    {"Real", OFF(real), 0, CONFIG_CTYPE_FLOAT, 0, 0x001F, 0, 0, nullptr, nullptr, nullptr},
    {"Reals", OFF(reals), OFF(n_reals), CONFIG_CTYPE_FLOAT, 0, 0x101F, 0, -1, nullptr, nullptr,
     nullptr},
    {"Map", OFF(map), 0, CONFIG_CTYPE_KEY_VALUE, 0, 0x0020, 0, 0, nullptr, nullptr, nullptr},
    {"Maps", OFF(maps), OFF(n_maps), CONFIG_CTYPE_KEY_VALUE, 0, 0x1030, 0, 100, nullptr, nullptr,
     nullptr},
    {"Inner", OFF(inner), 0, CONFIG_CTYPE_OBJECT, 0, 0x0020, 0, 0, "Inner", nullptr, nullptr},
    {"Inners", OFF(inners), OFF(n_inners), CONFIG_CTYPE_OBJECT, 0, 0x1020, 0, -1, "Inner", nullptr,
     nullptr},
    {"NoCount", OFF(no_count), 0, CONFIG_CTYPE_INT, 0, 0x0004, 0, 100, nullptr, nullptr, nullptr},
    {"Narrow", OFF(narrow), OFF(n_narrow), CONFIG_CTYPE_INT, 0, 0x0004, 0, 100, nullptr, nullptr,
     nullptr},
};
// The element count is derived from the array, so adding a row needs no other edit.
const config_parser kRec = {"Rec", sizeof(Rec), sizeof(kRecElements) / sizeof(kRecElements[0]),
                            kRecElements, nullptr, nullptr};

// gtest builds a fresh fixture per test, so rec starts zeroed each time but is shared by the cases
// inside one test.
struct ReaderTest : ReaderFixture {
  Rec rec{};
  // Both parsers are registered so that Rec's Inner and Inners members can find the Inner parser
  // by name.
  ReaderTest() { use({&kRec, &kInner}); }

  // Reads {"Text": "t", <extra>} into rec.
  int read_with(const char* name, JV value) {
    // Text is always supplied because Rec requires it; passing "Text" as name makes it appear
    // twice.
    Tree json(jobj({{"Text", jstr("t")}, {name, value}}));
    return parse_json_config(&ctx, "Rec", json, &rec);
  }
};

TEST_F(ReaderTest, ReadsEverySingleForm) {
  Tree json(jobj({{"Text", jstr("hello")},
                  {"Either", jstr("one")},
                  {"Flag", jbool(true)},
                  {"Number", jint(-42)},
                  {"Real", jdbl(2.5)},
                  {"Map", jobj({{"a", jstr("1")}, {"b", jnull()}, {"c", jint(2)}})},
                  {"Inner", jobj({{"Name", jstr("in_1")}, {"Level", jint(7)}})},
                  {"OptTexts", jnull()}}));
  ASSERT_EQ(parse_json_config(&ctx, "Rec", json, &rec), 0) << log.all();
  EXPECT_TRUE(log.lines.empty());
  EXPECT_STREQ(rec.text, "hello");
  // A single string for Either is stored as a plain char* in the char** slot, so it is read back
  // through a cast while the count stays 0.
  EXPECT_STREQ(reinterpret_cast<char*>(rec.either), "one");  // plain text, no list
  EXPECT_EQ(rec.n_either, 0);
  EXPECT_EQ(rec.flag, 1);
  EXPECT_EQ(rec.number, -42);
  EXPECT_FLOAT_EQ(rec.real, 2.5f);
  ASSERT_EQ(rec.map.count, 3);
  EXPECT_STREQ(rec.map.pairs[0].key, "a");
  EXPECT_STREQ(rec.map.pairs[0].value, "1");
  EXPECT_STREQ(rec.map.pairs[1].key, "b");
  EXPECT_EQ(rec.map.pairs[1].value, nullptr);
  EXPECT_STREQ(rec.map.pairs[2].value, "2");
  EXPECT_STREQ(rec.inner.name, "in_1");
  EXPECT_EQ(rec.inner.level, 7);
  EXPECT_EQ(rec.opt_texts, nullptr);
  // The reader clears base_path_for_config again before returning.
  EXPECT_EQ(base_path_for_config, nullptr);
}

TEST_F(ReaderTest, ReadsEveryArrayForm) {
  Tree json(jobj({{"Text", jstr("t")},
                  {"Either", jarr({jstr("a"), jstr("b")})},
                  {"Texts", jarr({jstr("x"), jnull(), jint(5000000000)})},
                  {"Ints", jarr({jbool(true), jbool(false), jint(-3), jdbl(-2.9), jstr("12ab"),
                                 jstr(""), jnull()})},
                  {"Reals", jarr({jbool(true), jint(3), jdbl(0.25), jstr("1.5x"), jnull()})},
                  {"Inners", jarr({jobj({{"Name", jstr("x")}}),
                                   jobj({{"Name", jstr("y")}, {"Level", jint(2)}})})}}));
  // "Texts" accepts strings only: the integer element fails the record.
  ASSERT_EQ(parse_json_config(&ctx, "Rec", json, &rec), 22);
  // Only one line is logged, so the mixed conversions in Ints and Reals raised nothing.
  EXPECT_TRUE(log.has("request Rec member Texts json type number not allowed")) << log.all();
  EXPECT_EQ(log.lines.size(), 1u);

  ASSERT_EQ(rec.n_either, 2);
  EXPECT_STREQ(rec.either[0], "a");
  EXPECT_STREQ(rec.either[1], "b");
  ASSERT_EQ(rec.n_ints, 7);
  // true→1, false→0, -3, -2.9 truncated to -2, "12ab" read up to its digits as 12, empty string
  // and null as 0.
  const int32_t ints[] = {1, 0, -3, -2, 12, 0, 0};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(rec.ints[i], ints[i]) << i;
  ASSERT_EQ(rec.n_reals, 5);
  // "1.5x" reads as 1.5 and null as 0.0.
  const float reals[] = {1.0f, 3.0f, 0.25f, 1.5f, 0.0f};
  for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(rec.reals[i], reals[i]) << i;
  ASSERT_EQ(rec.n_inners, 2);
  EXPECT_STREQ(rec.inners[0].name, "x");
  EXPECT_EQ(rec.inners[0].level, 0);
  EXPECT_STREQ(rec.inners[1].name, "y");
  EXPECT_EQ(rec.inners[1].level, 2);
}

TEST_F(ReaderTest, TextListKeepsNullEntries) {
  // A null inside a text list keeps a nullptr slot rather than being dropped, so the count is
  // still 3.
  ASSERT_EQ(read_with("Texts", jarr({jstr("a"), jnull(), jstr("c")})), 0) << log.all();
  ASSERT_EQ(rec.n_texts, 3);
  EXPECT_STREQ(rec.texts[0], "a");
  EXPECT_EQ(rec.texts[1], nullptr);
  EXPECT_STREQ(rec.texts[2], "c");
}

// value is a function so each case builds a fresh tree, which read_with's Tree then frees.
struct Failure {
  const char* member;
  JV (*value)();
  const char* message;
};

TEST_F(ReaderTest, TypeAndBoundsFailures) {
  // Messages are compared exactly, including the doubled space in the duplicate-name line.
  const Failure cases[] = {
      {"Texts", [] { return jarr({}); },
       "parse_json_request request Rec member Texts array size 0 not within bounds min 1 max 3"},
      {"Texts", [] { return jarr({jstr("a"), jstr("b"), jstr("c"), jstr("d")}); },
       "parse_json_request request Rec member Texts array size 4 not within bounds min 1 max 3"},
      {"Texts", [] { return jstr("x"); }, "request Rec member Texts must be an array"},
      {"Texts", [] { return jarr({jstr("x"), jint(5)}); },
       "request Rec member Texts json type number not allowed"},
      {"Texts", [] { return jarr({jarr({})}); }, "request Rec member Texts unknown json type 7"},
      {"Flag", [] { return jint(1); }, "request Rec member Flag json type number not allowed"},
      {"Number", [] { return jdbl(2.5); }, "request Rec member Number json type double not allowed"},
      {"Number", [] { return jbool(true); }, "request Rec member Number json type true not allowed"},
      {"Number", [] { return jbool(false); },
       "request Rec member Number json type false not allowed"},
      {"Number", [] { return jobj({}); }, "request Rec member Number json type object not allowed"},
      {"Flag", [] { return jstr("yes"); }, "request Rec member Flag json type string not allowed"},
      {"Inner", [] { return jobj({{"Name", jnull()}}); },
       "request Inner member Name json type null not allowed"},
      {"Undeclared", [] { return jint(1); },
       "parse_json_request request Rec invalid member name Undeclared"},
      {"Text", [] { return jstr("again"); },
       "parse_json_request request Rec  member name Text specified more than once"},
      {"Inner", [] { return jobj({{"Name", jstr("a-b")}}); },
       "simple_string_checker request Inner member Name invalid character 45"},
      {"Inner", [] { return jobj({{"Level", jint(1)}}); },
       "parse_json_request request Inner missing element(s) : Name"},
      {"Inners", [] { return jarr({jobj({{"Name", jstr("x")}}), jnull()}); },
       "parse_json_array_config request Inner 2 element is null"},
  };
  for (const Failure& c : cases) {
    // Clearing first means has() sees only the lines from this case.
    log.lines.clear();
    EXPECT_EQ(read_with(c.member, c.value()), 22) << c.message;
    EXPECT_TRUE(log.has(c.message)) << c.message << "\n got:\n" << log.all();
  }
}

TEST_F(ReaderTest, EmptyListAndNullLeaveFieldsUntouched) {
  // An empty list, a list of only nulls, a null scalar and a map list with no pairs each leave the
  // pointer nullptr and the count 0.
  Tree json(jobj({{"Text", jstr("t")}, {"OptTexts", jarr({})}, {"Inners", jarr({jnull()})},
                  {"Number", jnull()}, {"Maps", jarr({jnull(), jobj({})})}}));
  ASSERT_EQ(parse_json_config(&ctx, "Rec", json, &rec), 0) << log.all();
  EXPECT_EQ(rec.opt_texts, nullptr);
  EXPECT_EQ(rec.n_opt_texts, 0);
  EXPECT_EQ(rec.inners, nullptr);
  EXPECT_EQ(rec.n_inners, 0);
  EXPECT_EQ(rec.number, 0);
  EXPECT_EQ(rec.maps, nullptr);  // no member in any element
  EXPECT_EQ(rec.n_maps, 0);
}

// The pairs of every map in the list come from one block: maps[2].pairs is maps[0].pairs + 1,
// right after the single pair of element 0. The null element gets count 0 and no pairs.
TEST_F(ReaderTest, KeyValueMapListSharesOnePairBlock) {
  ASSERT_EQ(read_with("Maps", jarr({jobj({{"a", jstr("1")}}), jnull(),
                                    jobj({{"b", jnull()}, {"c", jint(2)}})})),
            0)
      << log.all();
  ASSERT_EQ(rec.n_maps, 3);
  ASSERT_EQ(rec.maps[0].count, 1);
  EXPECT_STREQ(rec.maps[0].pairs[0].key, "a");
  EXPECT_STREQ(rec.maps[0].pairs[0].value, "1");
  EXPECT_EQ(rec.maps[1].count, 0);
  EXPECT_EQ(rec.maps[1].pairs, nullptr);
  ASSERT_EQ(rec.maps[2].count, 2);
  EXPECT_EQ(rec.maps[2].pairs, rec.maps[0].pairs + 1);
  EXPECT_STREQ(rec.maps[2].pairs[0].key, "b");
  EXPECT_EQ(rec.maps[2].pairs[0].value, nullptr);
  EXPECT_STREQ(rec.maps[2].pairs[1].value, "2");

  log.lines.clear();
  // The bad element is second, and the message counts from 1 as "2 element".
  EXPECT_EQ(read_with("Maps", jarr({jobj({}), jstr("x")})), 22);
  EXPECT_TRUE(log.has("objectarray_to_key_value_pairs request Rec 2 element is not an object"))
      << log.all();
}

TEST_F(ReaderTest, MissingRequiredAndUndeclaredMembers) {
  Tree empty(jobj({}));
  // With nothing given, only the missing required Text is reported.
  EXPECT_EQ(parse_json_config(&ctx, "Rec", empty, &rec), 22);
  EXPECT_EQ(log.lines, std::vector<std::string>{"parse_json_request request Rec missing element(s) : Text"});

  log.lines.clear();
  Tree extra(jobj({{"Text", jstr("t")}, {"Comment", jstr("skip me")}}));
  // With undeclared members allowed, "Comment" is skipped without any log line.
  ctx.allow_undeclared_members = 1;
  EXPECT_EQ(parse_json_config(&ctx, "Rec", extra, &rec), 0);
  EXPECT_TRUE(log.lines.empty()) << log.all();
}

// Arrays where the record has no room for a list pointer and count are
// refused without touching the record.
TEST_F(ReaderTest, ArrayWithoutListFieldIsRefused) {
  // Text has no message here; its line is checked after the loop, which works because Text is the
  // last case and the log is not cleared after it.
  const Failure cases[] = {
      {"NoCount", [] { return jarr({jint(1), jint(2)}); },
       "parse_json_request request Rec member NoCount array given but the member has no count "
       "field"},
      {"Narrow", [] { return jarr({jint(1), jint(2)}); },
       "parse_json_request request Rec member Narrow array given but the field cannot hold a "
       "list"},
      {"Text", [] { return jarr({jstr("a")}); }, nullptr},
  };
  for (const Failure& c : cases) {
    log.lines.clear();
    // Filling rec with 0xAB lets the checks below prove that the reader cleared the record before
    // filling, even though the read fails.
    std::memset(&rec, 0xAB, sizeof rec);
    Tree json(jobj({{c.member, c.value()}}));
    EXPECT_EQ(parse_json_config(&ctx, "Rec", json, &rec), 22) << c.member;
    if (c.message != nullptr) {
      EXPECT_TRUE(log.has(c.message)) << log.all();
    }
    EXPECT_EQ(rec.text, nullptr);  // cleared before filling, not overwritten by a count
    EXPECT_EQ(rec.no_count, 0);
    EXPECT_EQ(rec.narrow, 0);
    EXPECT_EQ(rec.n_narrow, 0);
  }
  // "Text" has bounds 1..100 but no count field.
  EXPECT_TRUE(log.has("parse_json_request request Rec member Text array given but the member has "
                      "no count field"))
      << log.all();
}

// INT32_MAX and INT32_MIN pass. One step beyond either end, or a too-long numeric string, gives
// 22. Strings are read from their leading number, so " -7x" gives -7, and "abc" gives 0 with no
// error.
TEST_F(ReaderTest, IntegersOutsideThirtyTwoBitsAreRefused) {
  struct Case {
    JV (*value)();
    int rc;
    int32_t stored;
  };
  const Case cases[] = {
      {[] { return jint(2147483647); }, 0, INT32_MAX},
      {[] { return jint(-2147483648LL); }, 0, INT32_MIN},
      {[] { return jint(2147483648LL); }, 22, 0},
      {[] { return jint(4294967297LL); }, 22, 0},
      {[] { return jint(-2147483649LL); }, 22, 0},
      {[] { return jstr("99999999999"); }, 22, 0},
      {[] { return jstr("-99999999999999999999999"); }, 22, 0},
      {[] { return jstr(" -7x"); }, 0, -7},
      {[] { return jstr("abc"); }, 0, 0},
  };
  for (const Case& c : cases) {
    log.lines.clear();
    EXPECT_EQ(read_with("Number", c.value()), c.rc);
    // stored is 0 after a refused value even though the previous case left INT32_MIN in rec,
    // because each read clears the record first.
    EXPECT_EQ(rec.number, c.stored);
    if (c.rc != 0) {
      EXPECT_TRUE(log.has("parse_json_request request Rec member Number value out of range for a "
                          "32-bit integer"))
          << log.all();
    }
  }
  log.lines.clear();
  // 3e9 is out of range at index 1. -2147483648.5 truncates to INT32_MIN and fits, and "1e3" reads
  // only its leading 1. The message counts from 0 here, unlike the 1-based element messages.
  EXPECT_EQ(read_with("Ints", jarr({jint(1), jdbl(3e9), jdbl(-2147483648.5), jstr("1e3")})), 22);
  EXPECT_TRUE(log.has("parse_json_request request Rec member Ints value at index 1 out of range "
                      "for a 32-bit integer"))
      << log.all();
  // The list keeps all four slots even though the read failed.
  ASSERT_EQ(rec.n_ints, 4);
  EXPECT_EQ(rec.ints[0], 1);
  EXPECT_EQ(rec.ints[2], INT32_MIN);
  EXPECT_EQ(rec.ints[3], 1);
  EXPECT_EQ(log.lines.size(), 1u);
}

TEST_F(ReaderTest, EveryFailingMemberIsReported) {
  // Three lines are expected: Flag's type, the undeclared Bogus and Texts' size. Number accepts
  // the string "5" and converts it.
  Tree json(jobj({{"Flag", jint(1)}, {"Bogus", jint(1)}, {"Number", jstr("5")}, {"Texts", jarr({})}}));
  EXPECT_EQ(parse_json_config(&ctx, "Rec", json, &rec), 22);
  EXPECT_EQ(log.lines.size(), 3u) << log.all();  // no missing-member report after a failure
  EXPECT_EQ(rec.number, 5);
}

TEST_F(ReaderTest, ArgumentChecks) {
  Tree obj(jobj({{"Text", jstr("t")}}));
  Tree arr(jarr({}));
  const std::string file = ::testing::TempDir() + "/cfg_reader_plain_file";
  // Creates an empty regular file so the base_path check meets an existing path that is not a
  // directory.
  if (FILE* f = std::fopen(file.c_str(), "w")) std::fclose(f);
  struct Case {
    const char* name;
    JV json;
    void* record;
    void (*setup)(_config_parser_context*);
    const char* message;
  };
  // Static so that the captureless lambda below, which must convert to a plain function pointer,
  // can reach the file path.
  static std::string base_file;
  base_file = file;
  const Case cases[] = {
      {"", obj, &rec, nullptr, "parse_json_config name is null or blank"},
      {nullptr, obj, &rec, nullptr, "parse_json_config name is null or blank"},
      {"Rec", obj, &rec, [](_config_parser_context* c) { c->parsers = nullptr; },
       "parse_json_config parsers is null"},
      {"Rec", obj, &rec, [](_config_parser_context* c) { c->num_parsers = 0; },
       "parse_json_config num_parsers <= 0"},
      {"Nope", obj, &rec, nullptr, "parse_json_config no parser for Nope"},
      {"Rec", nullptr, &rec, nullptr, "parse_json_config json_config is null"},
      {"Rec", arr, &rec, nullptr, "parse_json_config request Rec json_config is not an object"},
      {"Rec", obj, nullptr, nullptr, "parse_json_config config is null"},
      {"Rec", obj, &rec, [](_config_parser_context* c) { c->other_mem = nullptr; },
       "parse_json_config string_mem == NULL || other_mem == NULL"},
      {"Rec", obj, &rec, [](_config_parser_context* c) { c->base_path = ""; },
       "parse_json_config base_path is null or blank"},
      {"Rec", obj, &rec, [](_config_parser_context* c) { c->base_path = base_file.c_str(); },
       nullptr},
  };
  for (const Case& c : cases) {
    use({&kRec, &kInner});
    // use restores a valid context each time, so each case breaks exactly one thing.
    if (c.setup) c.setup(&ctx);
    log.lines.clear();
    EXPECT_EQ(parse_json_config(&ctx, c.name, c.json, c.record), 22);
    // The last case has no fixed message because its text contains the temporary file path.
    const std::string expected = c.message != nullptr
                                     ? c.message
                                     : "parse_json_config base_path " + base_file +
                                           " is not a directory";
    EXPECT_EQ(log.lines, std::vector<std::string>{expected});
  }
  std::remove(file.c_str());

  use({&kRec, &kInner});
  log.lines.clear();
  // A null context returns 22 and cannot log, since no logger is reachable.
  EXPECT_EQ(parse_json_config(nullptr, "Rec", obj, &rec), 22);
  ctx.base_path = "/no/such/directory/at/all";  // a path that does not exist is accepted
  EXPECT_EQ(parse_json_config(&ctx, "Rec", obj, &rec), 0);
  // Without a logger, the same read that just succeeded returns 22 and nothing reaches the
  // capture.
  ctx.logger = nullptr;
  EXPECT_EQ(parse_json_config(&ctx, "Rec", obj, &rec), 22);
  EXPECT_TRUE(log.lines.empty());
}

// A logger whose print is null is never called. Failures still return 22, and the fixture's
// capture stays empty because it is not attached.
TEST_F(ReaderTest, LoggerWithoutPrintStaysSilent) {
  config_parser_logger mute{nullptr, nullptr};
  ctx.logger = &mute;
  Tree json(jobj({{"Flag", jint(1)}, {"Texts", jarr({})}}));
  EXPECT_EQ(parse_json_config(&ctx, "Rec", json, &rec), 22);
  EXPECT_EQ(parse_json_config(&ctx, "Nope", json, &rec), 22);
  EXPECT_TRUE(log.lines.empty());
}

TEST_F(ReaderTest, ArrayOfRecords) {
  // Non-null and -1 starting values prove that both outputs are overwritten even for a null-only
  // or an empty array.
  void* list = reinterpret_cast<void*>(1);
  int32_t count = -1;
  Tree one_null(jarr({jnull()}));
  EXPECT_EQ(parse_json_array_config(&ctx, "Inner", one_null, &list, &count), 0);
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(count, 0);

  Tree empty(jarr({}));
  EXPECT_EQ(parse_json_array_config(&ctx, "Inner", empty, &list, &count), 0);
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(count, 0);

  Tree two(jarr({jobj({{"Name", jstr("a")}}), jobj({{"Level", jint(4)}}),
                 jobj({{"Name", jstr("c")}})}));
  // The middle record lacks the required Name, so the call returns 22, yet count is 3 and the
  // filled fields of all three remain.
  EXPECT_EQ(parse_json_array_config(&ctx, "Inner", two, &list, &count), 22);
  ASSERT_EQ(count, 3);
  auto* inners = static_cast<Inner*>(list);
  EXPECT_STREQ(inners[0].name, "a");
  EXPECT_EQ(inners[1].level, 4);  // a failed record keeps what was filled
  EXPECT_STREQ(inners[2].name, "c");
  EXPECT_EQ(reinterpret_cast<uintptr_t>(list) % 16, 0u);

  struct Case {
    const char* name;
    JV json;
    bool outputs;
    const char* message;
  };
  Tree obj(jobj({}));
  Tree with_null(jarr({jobj({}), jnull()}));
  Tree with_text(jarr({jstr("x")}));
  // Element numbers in these messages count from 1.
  const Case cases[] = {
      {"", empty, true, "parse_json_array_config name is null or blank"},
      {"Nope", empty, true, "parse_json_array_config element Nope : no parser available"},
      {"Inner", nullptr, true, "parse_json_array_config json_config is null"},
      {"Inner", obj, true, "parse_json_array_config json_config is not an array"},
      {"Inner", empty, false, "parse_json_array_config config is null or num_config is null"},
      {"Inner", with_null, true, "parse_json_array_config request Inner 2 element is null"},
      {"Inner", with_text, true, "parse_json_array_config request Inner 1 element is not an object"},
  };
  for (const Case& c : cases) {
    log.lines.clear();
    EXPECT_EQ(parse_json_array_config(&ctx, c.name, c.json, c.outputs ? &list : nullptr,
                                      c.outputs ? &count : nullptr),
              22);
    EXPECT_EQ(log.lines, std::vector<std::string>{c.message});
  }
  log.lines.clear();
  // With both fields broken, the second call reports the null parsers, so that check comes before
  // the count check.
  ctx.num_parsers = 0;
  EXPECT_EQ(parse_json_array_config(&ctx, "Inner", empty, &list, &count), 22);
  ctx.parsers = nullptr;
  EXPECT_EQ(parse_json_array_config(&ctx, "Inner", empty, &list, &count), 22);
  EXPECT_EQ(log.lines, (std::vector<std::string>{"parse_json_array_config num_parsers <= 0",
                                                 "parse_json_array_config parsers is null"}));
}

// A record list whose byte size the arena cannot supply is 12.
TEST_F(ReaderTest, HugeRecordListIsOutOfMemory) {
  // With INT32_MAX bytes per record, two records need 2147483647 × 2 = 4294967294 bytes, which the
  // arena refuses; the result is 12 and list stays nullptr.
  static const config_parser kHuge = {"Huge", INT32_MAX, 0, nullptr, nullptr, nullptr};
  use({&kHuge});
  Tree json(jarr({jobj({}), jobj({})}));
  void* list = nullptr;
  int32_t count = 0;
  EXPECT_EQ(parse_json_array_config(&ctx, "Huge", json, &list, &count), 12);
  EXPECT_EQ(log.lines,
            std::vector<std::string>{"parse_json_array_config element Huge error allocating "
                                     "4294967294 bytes"});
  EXPECT_EQ(list, nullptr);
}

// Many long required names are reported in lines of at most 511 characters.
TEST_F(ReaderTest, MissingListIsSplitIntoLines) {
  // Static because the parser keeps raw pointers into names and elements.data(), which must
  // outlive the read.
  static std::vector<std::string> names;
  static std::vector<config_parser_element> elements;
  names.clear();
  elements.clear();
  // Each name is 16 + 20 + 1–2 characters long, so sixty of them cannot fit in one line of 511.
  for (int i = 0; i < 60; ++i) names.push_back("required_member_" + std::string(20, 'a' + i % 26) + std::to_string(i));
  for (const auto& n : names) {
    // Every element shares offset 0; nothing is ever written because all are missing.
    elements.push_back({n.c_str(), 0, 0, CONFIG_CTYPE_INT, 1, 0x0004, 0, 0, nullptr, nullptr, nullptr});
  }
  static config_parser many;
  // Record size 8 matches the int64_t record passed below.
  many = {"Many", 8, static_cast<int32_t>(elements.size()), elements.data(), nullptr, nullptr};
  use({&many});
  int64_t record = 0;
  Tree json(jobj({}));
  EXPECT_EQ(parse_json_config(&ctx, "Many", json, &record), 22);
  ASSERT_GT(log.lines.size(), 1u);
  const std::string prefix = "parse_json_request request Many missing element(s) : ";
  std::string joined;
  for (const auto& line : log.lines) {
    ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
    const std::string list = line.substr(prefix.size());
    EXPECT_LE(list.size(), 511u);
    // Rejoining the pieces must give the full list in declaration order, so no name may be split,
    // dropped or repeated across lines.
    joined += (joined.empty() ? "" : ", ") + list;
  }
  std::string expected;
  for (const auto& n : names) expected += (expected.empty() ? "" : ", ") + n;
  EXPECT_EQ(joined, expected);
}

// Hooks: default image, converter, post-check and the base path during a read.
struct Hooked {
  int32_t level;
  int32_t checked;
  int32_t* levels;
  int32_t n_levels;
};

// The hooks get no user pointer, so these globals record what they saw.
const char* g_seen_base = nullptr;
int g_post_calls = 0;

// "HIGH"→1 and "LOW"→3. "OOM" returns 12 and any other string 5, both without writing. A
// non-string returns 22. For a list member, field is that element's slot.
int level_converter(const char*, const char*, const _jsonvalue* v, void* field, mem_cache*,
                    mem_cache*, config_parser_logger*) {
  g_seen_base = base_path_for_config;
  if (v->type != JSON_STRING) return 22;
  const char* s = v->value.string->text;
  int32_t level = std::strcmp(s, "HIGH") == 0 ? 1 : std::strcmp(s, "LOW") == 0 ? 3 : 0;
  if (std::strcmp(s, "OOM") == 0) return 12;
  if (level == 0) return 5;
  std::memcpy(field, &level, sizeof level);
  return 0;
}

// Marks the record as checked, then accepts only a Hooked record with an object and no reserved
// pointer whose level is not 99.
int hooked_post_check(const char* kind, const _jsonvalue* object, void* record, void* reserved,
                      config_parser_logger*) {
  ++g_post_calls;
  auto* h = static_cast<Hooked*>(record);
  h->checked = 1;
  return std::strcmp(kind, "Hooked") == 0 && object != nullptr && reserved == nullptr &&
                 h->level != 99
             ? 0
             : 22;
}

// Copied into the record before members are read, which is why an empty object yields level -1.
const Hooked kHookedDefaults = {-1, 0, nullptr, 0};
const config_parser_element kHookedElements[] = {
    {"Level", offsetof(Hooked, level), 0, CONFIG_CTYPE_INT, 0, 0x0010, 0, 0, nullptr, nullptr,
     level_converter},
    {"Levels", offsetof(Hooked, levels), offsetof(Hooked, n_levels), CONFIG_CTYPE_INT, 0, 0x1010,
     0, 10, nullptr, nullptr, level_converter},
};
const config_parser kHooked = {"Hooked", sizeof(Hooked), 2, kHookedElements, hooked_post_check,
                               &kHookedDefaults};

struct Outer {
  Hooked* list;
  int32_t count;
};
const config_parser_element kOuterElements[] = {
    {"Items", offsetof(Outer, list), offsetof(Outer, count), CONFIG_CTYPE_OBJECT, 0, 0x1020, 0, -1,
     "Hooked", nullptr, nullptr},
};
const config_parser kOuter = {"Outer", sizeof(Outer), 1, kOuterElements, nullptr, nullptr};

TEST_F(ReaderTest, HooksRunInOrder) {
  use({&kHooked, &kOuter}, "some/base");
  Hooked h{};
  g_post_calls = 0;
  Tree none(jobj({}));
  // Even with no members given, the post-check runs and sets checked.
  ASSERT_EQ(parse_json_config(&ctx, "Hooked", none, &h), 0);
  EXPECT_EQ(h.level, -1);  // from the default image
  EXPECT_EQ(h.checked, 1);

  Tree good(jobj({{"Level", jstr("HIGH")}, {"Levels", jarr({jstr("LOW"), jstr("HIGH")})}}));
  g_seen_base = nullptr;
  ASSERT_EQ(parse_json_config(&ctx, "Hooked", good, &h), 0);
  // The converter sees the context's base path during the read, and it is cleared again after
  // return.
  EXPECT_STREQ(g_seen_base, "some/base");
  EXPECT_EQ(base_path_for_config, nullptr);
  EXPECT_EQ(h.level, 1);
  ASSERT_EQ(h.n_levels, 2);
  EXPECT_EQ(h.levels[0], 3);
  EXPECT_EQ(h.levels[1], 1);

  g_post_calls = 0;
  Tree bad(jobj({{"Level", jstr("MEDIUM")}}));
  // The converter's 5 for "MEDIUM" reaches the caller as 22, and the failed member skips the
  // post-check.
  EXPECT_EQ(parse_json_config(&ctx, "Hooked", bad, &h), 22);
  EXPECT_EQ(g_post_calls, 0);  // no post-check after a failed member

  Outer outer{};
  Tree nested(jobj({{"Items", jarr({jobj({{"Level", jstr("LOW")}}),
                                    jobj({{"Levels", jarr({jstr("HIGH"), jstr("OOM")})}}),
                                    jobj({{"Level", jstr("HIGH")}})})}}));
  // The OOM in the second item's Levels returns 12 through both levels of nesting.
  EXPECT_EQ(parse_json_config(&ctx, "Outer", nested, &outer), 12);
  EXPECT_EQ(base_path_for_config, nullptr);
  EXPECT_EQ(outer.count, 3);
  EXPECT_EQ(outer.list[0].level, 3);
  // The third record remains zero and does not even get the default -1.
  EXPECT_EQ(outer.list[2].level, 0);  // never read: 12 stops at once
}

// Descriptor offsets beyond the record are refused instead of written.
TEST_F(ReaderTest, FieldOutsideRecordIsRefused) {
  // Offset 64 lies beyond the 8-byte record, so the member is refused and nothing is written.
  static const config_parser_element kBadElements[] = {
      {"Far", 64, 0, CONFIG_CTYPE_INT, 0, 0x0004, 0, 0, nullptr, nullptr, nullptr},
  };
  static const config_parser kBad = {"Bad", 8, 1, kBadElements, nullptr, nullptr};
  use({&kBad});
  int64_t record = 0;
  Tree json(jobj({{"Far", jint(1)}}));
  EXPECT_EQ(parse_json_config(&ctx, "Bad", json, &record), 22);
  EXPECT_EQ(log.lines, std::vector<std::string>{
                           "parse_json_request request Bad member Far field lies outside the record"});
}

// Doubles are formatted like %f ("1.500000"). Null, objects, arrays and a null value all give an
// empty string.
TEST(ConfigScalars, StringsOfScalars) {
  mem_cache* arena = mem_cache_create(1024, 512, 0);
  struct Case {
    JV value;
    const char* text;
  };
  const Case cases[] = {
      {jbool(true), "true"},      {jbool(false), "false"},     {jint(4294967297LL), "4294967297"},
      {jint(-5), "-5"},           {jdbl(1.5), "1.500000"},     {jstr("abc"), "abc"},
      {jnull(), ""},              {jobj({}), ""},              {jarr({jint(1)}), ""},
      {nullptr, ""},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(get_string_from_json(c.value, arena), c.text);
    json_free_value(C(), c.value);
  }
  Tree big(jdbl(1e300));
  const char* s = get_string_from_json(big, arena);
  ASSERT_NE(s, nullptr);
  // 1e300 prints 301 digits before the point plus ".000000", 7 more.
  EXPECT_EQ(std::strlen(s), 301u + 7u);
  // Without an arena there is nowhere to put the text, so nullptr comes back.
  EXPECT_EQ(get_string_from_json(big, nullptr), nullptr);
  mem_cache_free(arena);
}

TEST(ConfigScalars, NumbersOfScalars) {
  struct Case {
    JV value;
    int32_t as_int;  // default 77
    float as_float;
  };
  // get_int_from_json returns the default 77 for values that do not fit 32 bits (2^32+1, 1e10),
  // for empty strings and for non-numbers. Doubles and "2.5" truncate toward zero, and "42abc"
  // reads its leading digits.
  const Case cases[] = {
      {jbool(true), 1, 1.0f},          {jbool(false), 0, 0.0f},       {jint(12), 12, 12.0f},
      {jint(4294967297LL), 77, 4294967297.0f},                         {jdbl(-2.9), -2, -2.9f},
      {jdbl(1e10), 77, 1e10f},         {jstr("42abc"), 42, 42.0f},    {jstr(""), 77, 0.0f},
      {jstr("2.5"), 2, 2.5f},          {jnull(), 77, 0.0f},           {jobj({}), 77, 0.0f},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(get_int_from_json(c.value, 77), c.as_int);
    EXPECT_FLOAT_EQ(get_float_from_json(c.value), c.as_float);
    json_free_value(C(), c.value);
  }
  Tree wide(jint(1LL << 40));
  int32_t out = 5;
  // 2^40 does not fit, so the checked variant returns 22 and leaves out at 5.
  EXPECT_EQ(get_int_from_json_checked(wide, 0, &out), 22);
  EXPECT_EQ(out, 5);
}

TEST(ConfigScalars, ObjectToPairs) {
  mem_cache* strings = mem_cache_create(1024, 512, 0);
  mem_cache* records = mem_cache_create(1024, 512, 16);
  CaptureLog log;
  key_value_map map{-1, nullptr};
  Tree empty(jobj({}));
  // An empty object returns 0 and leaves the map untouched, count still -1.
  EXPECT_EQ(object_to_key_value_pairs(empty, &map, strings, records, &log.logger, "K", "M"), 0);
  EXPECT_EQ(map.count, -1);  // unchanged
  // Repeated keys are all kept in order; 0.5 becomes "0.500000" and true becomes "true".
  Tree dup(jobj({{"a", jint(1)}, {"a", jdbl(0.5)}, {"t", jbool(true)}}));
  EXPECT_EQ(object_to_key_value_pairs(dup, &map, strings, records, &log.logger, "K", "M"), 0);
  ASSERT_EQ(map.count, 3);
  EXPECT_STREQ(map.pairs[0].value, "1");
  EXPECT_STREQ(map.pairs[1].key, "a");
  EXPECT_STREQ(map.pairs[1].value, "0.500000");
  EXPECT_STREQ(map.pairs[2].value, "true");
  // Without a records arena, the pair block for three pairs cannot be allocated, so the call
  // returns 12 and logs the pair count.
  EXPECT_EQ(object_to_key_value_pairs(dup, &map, strings, nullptr, &log.logger, "K", "M"), 12);
  EXPECT_EQ(log.lines, std::vector<std::string>{
                           "object_to_key_value_pairs request K member M error allocating 3 "
                           "key-value pairs"});
  mem_cache_free(strings);
  mem_cache_free(records);
}

}  // namespace
