// Arena exhaustion: every allocation failure of a read is 12 with its report.
// An arena whose later blocks are too large to allocate fails once its first
// block is used up.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "configparser_fixture.h"
#include "jsonconfig/configparser.h"

// Oversized blocks must come back as null rather than abort the test.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

using namespace cfgtest;

namespace {

// 2^62 bytes. No block of this size can be allocated, and the ASan option above makes the
// allocator return null instead of aborting.
constexpr uint64_t kHuge = uint64_t{1} << 62;

// On a 64-bit target, sizeof(Inner) is 16: an 8-byte pointer, a 4-byte int and 4 bytes of padding.
// The Inners case relies on this.
struct Inner {
  char* name;
  int32_t level;
};

// Has one member of each storage shape the reader fills: single and listed texts, ints and floats,
// single and listed key-value maps, and single and listed nested records.
struct Rec {
  char* text;
  char** texts;
  int32_t n_texts;
  int32_t* ints;
  int32_t n_ints;
  float* reals;
  int32_t n_reals;
  key_value_map map;
  key_value_map* maps;
  int32_t n_maps;
  Inner inner;
  Inner* inners;
  int32_t n_inners;
};

#define OFF(f) offsetof(Rec, f)
const config_parser_element kInnerElements[] = {
    {"Name", offsetof(Inner, name), 0, CONFIG_CTYPE_TEXT, 0, 0x0010, 0, 0, nullptr, nullptr,
     nullptr},
};
const config_parser kInner = {"Inner", sizeof(Inner), 1, kInnerElements, nullptr, nullptr};
// Listed members pair a data offset with a count offset and use -1 as their upper bound. Inner and
// Inners name kInner by its parser name.
const config_parser_element kRecElements[] = {
    {"Text", OFF(text), 0, CONFIG_CTYPE_TEXT, 0, 0x0010, 0, 0, nullptr, nullptr, nullptr},
    {"Texts", OFF(texts), OFF(n_texts), CONFIG_CTYPE_TEXT, 0, 0x1014, 0, -1, nullptr, nullptr,
     nullptr},
    {"Ints", OFF(ints), OFF(n_ints), CONFIG_CTYPE_INT, 0, 0x1004, 0, -1, nullptr, nullptr, nullptr},
    {"Reals", OFF(reals), OFF(n_reals), CONFIG_CTYPE_FLOAT, 0, 0x100C, 0, -1, nullptr, nullptr,
     nullptr},
    {"Map", OFF(map), 0, CONFIG_CTYPE_KEY_VALUE, 0, 0x0020, 0, 0, nullptr, nullptr, nullptr},
    {"Maps", OFF(maps), OFF(n_maps), CONFIG_CTYPE_KEY_VALUE, 0, 0x1020, 0, -1, nullptr, nullptr,
     nullptr},
    {"Inner", OFF(inner), 0, CONFIG_CTYPE_OBJECT, 0, 0x0020, 0, 0, "Inner", nullptr, nullptr},
    {"Inners", OFF(inners), OFF(n_inners), CONFIG_CTYPE_OBJECT, 0, 0x1020, 0, -1, "Inner", nullptr,
     nullptr},
};
// The count 8 must match the length of kRecElements.
const config_parser kRec = {"K", sizeof(Rec), 8, kRecElements, nullptr, nullptr};

struct OomTest : ReaderFixture {
  // Zeroed once and reused by every read in a test.
  Rec rec{};
  OomTest() { use({&kRec, &kInner}); }

  // Replaces the arenas: 0 first-block bytes means every allocation fails.
  void budget(uint64_t string_bytes, uint64_t record_bytes) {
    // The old arenas are freed here, and ctx is pointed at the new ones below; otherwise ctx would
    // still hold the freed arenas.
    mem_cache_free(strings);
    mem_cache_free(records);
    // A budget of 0 becomes kHuge here, so even the first block cannot be allocated.
    strings = mem_cache_create(string_bytes != 0 ? string_bytes : kHuge, kHuge, 0);
    records = mem_cache_create(record_bytes != 0 ? record_bytes : kHuge, kHuge, 16);
    ctx.string_mem = strings;
    ctx.other_mem = records;
  }
};

// Each case gives one arena no room or a small first block, and the read fails at one allocation
// with one report line. With no record memory at all, the very first allocation fails before any
// member is read: an int array of size 8, which equals kRec's element count.
TEST_F(OomTest, EveryAllocationFailureIsReported) {
  struct Case {
    uint64_t string_bytes, record_bytes;
    const char* member;
    JV (*value)();
    const char* message;
  };
  // With 16 string bytes, a 14-character key plus its terminator (15 bytes) fits, so the value
  // copy fails instead. A number in a text list is turned into text, so it also needs string
  // memory. Two 16-byte Inner records need 32 bytes. For Maps, 32 record bytes are too few for the
  // map array, while 64 are enough for the array but not for its pairs.
  const Case cases[] = {
      {1024, 0, "Text", [] { return jstr("x"); },
       "parse_json_request request K error allocating int array of size 8"},
      {0, 1024, "Text", [] { return jstr("x"); },
       "parse_json_request request K member Text error copying string"},
      {0, 1024, "Texts", [] { return jarr({jstr("a")}); },
       "parse_json_request request K member Texts error copying string at index 0"},
      {0, 1024, "Texts", [] { return jarr({jint(5)}); },
       "parse_json_request request K member Texts error copying string at index 0"},
      {1024, 32, "Texts", [] { return jarr({jstr("a"), jstr("b")}); },
       "parse_json_request request K member Texts error allocating char pointer array of size 2"},
      {1024, 32, "Ints", [] { return jarr({jint(1), jint(2)}); },
       "parse_json_request request K member Ints error allocating int array of size 2"},
      {1024, 32, "Reals", [] { return jarr({jint(1), jint(2)}); },
       "parse_json_request request K member Reals error allocating float array of size 2"},
      {1024, 32, "Map", [] { return jobj({{"a", jstr("1")}}); },
       "object_to_key_value_pairs request K member Map error allocating 1 key-value pairs"},
      {0, 1024, "Map", [] { return jobj({{"a", jstr("1")}}); },
       "objectmembers_to_key_value_pairs request K error allocating key"},
      {16, 1024, "Map", [] { return jobj({{"key_of_14_char", jstr("1")}}); },
       "objectmembers_to_key_value_pairs request K error allocating value"},
      {1024, 32, "Maps", [] { return jarr({jobj({{"a", jstr("1")}})}); },
       "objectarray_to_key_value_pairs request K could not allocate memory for 1 key_value_map"},
      {1024, 64, "Maps", [] { return jarr({jobj({{"a", jstr("1")}})}); },
       "objectarray_to_key_value_pairs request K could not allocate memory for keyvalue pairs"},
      {0, 1024, "Maps", [] { return jarr({jobj({{"a", jstr("1")}})}); },
       "objectmembers_to_key_value_pairs request K error allocating key"},
      {1024, 32, "Inners", [] { return jarr({jobj({}), jobj({})}); },
       "parse_json_array_config element Inner error allocating 32 bytes"},
      {0, 1024, "Inner", [] { return jobj({{"Name", jstr("n")}}); },
       "parse_json_request request Inner member Name error copying string"},
      {0, 1024, "Inners", [] { return jarr({jobj({{"Name", jstr("n")}})}); },
       "parse_json_request request Inner member Name error copying string"},
  };
  for (const Case& c : cases) {
    budget(c.string_bytes, c.record_bytes);
    log.lines.clear();
    Tree json(jobj({{c.member, c.value()}}));
    // 12 is the result for every allocation failure.
    EXPECT_EQ(parse_json_config(&ctx, "K", json, &rec), 12) << c.message;
    EXPECT_EQ(log.lines, std::vector<std::string>{c.message});
    // No base path is left behind after a failed read either.
    EXPECT_EQ(base_path_for_config, nullptr);
  }
}

// Whatever runs out first, a read ends in 0 or 12 and never in a crash.
TEST_F(OomTest, AnyBudgetEndsCleanly) {
  // 4294967297 is 2^32 + 1, too large for 32 bits. In a text list it is stored as its decimal
  // text, which the last check reads.
  Tree json(jobj({{"Text", jstr("text")},
                  {"Texts", jarr({jstr("a"), jint(4294967297LL), jnull()})},
                  {"Ints", jarr({jint(1), jint(2), jint(3)})},
                  {"Reals", jarr({jdbl(0.5)})},
                  {"Map", jobj({{"k", jstr("v")}, {"n", jnull()}})},
                  {"Maps", jarr({jobj({{"a", jstr("1")}}), jnull(), jobj({{"b", jbool(true)}})})},
                  {"Inner", jobj({{"Name", jstr("inner")}})},
                  {"Inners", jarr({jobj({{"Name", jstr("x")}}), jobj({{"Name", jstr("y")}})})}}));
  bool saw_success = false;
  // Five string budgets times 32 record budgets (16 to 512 in steps of 16) give 160 reads of the
  // same tree, moving the point where memory runs out through the whole read.
  for (uint64_t strings_budget : {1, 8, 24, 64, 4096}) {
    for (uint64_t records_budget = 16; records_budget <= 512; records_budget += 16) {
      budget(strings_budget, records_budget);
      const int rc = parse_json_config(&ctx, "K", json, &rec);
      ASSERT_TRUE(rc == 0 || rc == 12) << strings_budget << " " << records_budget;
      saw_success |= rc == 0;
    }
  }
  EXPECT_TRUE(saw_success);
  // rec holds the result of the final read, which was made with the largest budget in both loops.
  EXPECT_STREQ(rec.texts[1], "4294967297");
}

}  // namespace
