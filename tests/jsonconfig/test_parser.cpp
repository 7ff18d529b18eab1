// Document parsing: dialect, strings and escapes, errors and their
// positions, nesting limits, allocation failures and file input.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../support/literal.h"
#include "jsonconfig/json.h"
#include "jsonconfig/jsonparser.h"
#include "jsonconfig/jsontokeniser.h"
#include "parser_test_support.h"

using veltrio_test::CountingCtx;
using veltrio_test::parse;
using veltrio_test::parse_code;
using veltrio_test::render;

namespace {

// One dialect case: the source text and the compact text that the parse helper renders for its
// tree. In that rendering every name is quoted, hex and octal integers are decimal (0x1F gives 31,
// 010 gives 8) and reals have a fractional part (-.5 gives -0.5, 1.5E+2 gives 150.0).
struct Accepted {
  const char* text;
  const char* tree;
};

// GoogleTest finds this overload by argument lookup, so a failing case is labelled by its input
// text, printed through printLiteral, and not by the struct's raw bytes.
void PrintTo(const Accepted& c, std::ostream* os) { veltrio_test::printLiteral(c.text, os); }

class ParserAccepts : public ::testing::TestWithParam<Accepted> {};

// A successful parse must also leave the reported position at 0:0, so any row or column left over
// from an earlier step would fail here.
TEST_P(ParserAccepts, BuildsTree) {
  const Accepted& c = GetParam();
  auto o = parse(c.text);
  ASSERT_TRUE(o.ok) << c.text << " failed at " << o.row << ":" << o.col;
  EXPECT_EQ(o.tree, c.tree) << c.text;
  EXPECT_EQ(o.row, 0);
  EXPECT_EQ(o.col, 0);
}

// The cases show that a slash not followed by another slash or a star is part of a bare name where
// a name is expected. Names that only look like keywords ("Null", "nul", "nullx") are names, and a
// repeated name keeps both members in order. Adjacent strings join across white space, line feeds
// and a comment that stays on one line.
INSTANTIATE_TEST_SUITE_P(
    Dialect, ParserAccepts,
    ::testing::Values(
        Accepted{R"({a:1, "b" : [true, null, 0x1F, 010, -.5, 1.5E+2]})",
                 R"({"a":1,"b":[true,null,31,8,-0.5,150.0]})"},
        Accepted{"[]", "[]"}, Accepted{"{}", "{}"}, Accepted{" \t\r\n[ ]\n", "[]"},
        Accepted{"[[],{},[[]]]", "[[],{},[[]]]"},
        // Comments wherever white space may stand.
        Accepted{"[1 // one\n]", "[1]"}, Accepted{"[/* x */1]", "[1]"},
        Accepted{"/* lead */ {a /* k */ : /* v */ 2} // tail", R"({"a":2})"},
        Accepted{"[/** two stars **/1]", "[1]"}, Accepted{"[/* a * b / c */1]", "[1]"},
        Accepted{"[1]/* after */", "[1]"}, Accepted{"[1]// end, no line feed", "[1]"},
        // Bare names and keywords.
        Accepted{"{Null: 1, True: 2, nul: 3, nullx: 4, _n1: 5}",
                 R"({"Null":1,"True":2,"nul":3,"nullx":4,"_n1":5})"},
        Accepted{"{/x: 1}", R"({"/x":1})"}, Accepted{"{/: 1}", R"({"/":1})"},
        Accepted{"{a:1, a:2}", R"({"a":1,"a":2})"},
        Accepted{R"({"quoted name": "v", bare: "w"})", R"({"quoted name":"v","bare":"w"})"},
        Accepted{"[null, true, false]", "[null,true,false]"},
        // Joined literals.
        Accepted{R"(["a" "b"])", R"(["ab"])"}, Accepted{"[\"a\"\n\t \"b\" \"c\"]", R"(["abc"])"},
        Accepted{R"(["a" /* one line */ "b"])", R"(["ab"])"},
        Accepted{R"({"na" "me": "va" "lue"})", R"({"name":"value"})"},
        Accepted{R"(["a", "b"])", R"(["a","b"])"},
        // Raw bytes inside strings pass unchanged.
        Accepted{"[\"tab\there\nLF \xC3\xA9\"]", R"(["tab\x09here\x0ALF \xC3\xA9"])"},
        Accepted{"[\"\"]", R"([""])"}));

TEST(ParserEscapes, DecodeToBytes) {
  struct Case {
    const char* literal;  // between the quotes
    const char* bytes;
  } cases[] = {
      {R"(\u00e9)", "\xC3\xA9"},
      {R"(\ud83d\ude00)", "\xF0\x9F\x98\x80"},
      {R"(\u0041)", "A"},
      {R"(\u20AC)", "\xE2\x82\xAC"},
      {R"(\uFFFF)", "\xEF\xBF\xBF"},
      {R"(\uDBFF\uDFFF)", "\xF4\x8F\xBF\xBF"},
      {R"(\x41)", "A"},
      {R"(\x4)", "\x04"},
      {R"(\x414)", "A4"},
      {R"(\101)", "A"},
      {R"(\1)", "\x01"},
      {R"(\0101)", "\x08" "1"},
      {R"(\377)", "\xFF"},
      {R"(\"\'\?\\)", "\"'?\\"},
      {R"(\a\b\f\n\r\t\v)", "\a\b\f\n\r\t\v"},
  };
  for (const Case& c : cases) {
    auto o = parse(std::string("[\"") + c.literal + "\"]");
    ASSERT_TRUE(o.ok) << c.literal;
    std::string expected;
    // render_text gives the expected bytes the same quoted and escaped spelling that render gives
    // a string value, so raw control bytes such as \x01 compare as they are printed.
    veltrio_test::render_text(expected, c.bytes);
    EXPECT_EQ(o.tree, "[" + expected + "]") << c.literal;
  }
}

// Every text must fail both through the tree helper and through parse_code. Between them the texts
// require an array or object as the single root, no empty slots or trailing commas, and no single
// quotes or non-ASCII bytes outside strings. They also reject any escape that would yield a NUL
// byte, \/, octal values above 0377 and any surrogate that is not a high-low pair.
TEST(ParserRejects, InvalidDocuments) {
  const char* texts[] = {
      // Structure.
      "", "   ", "5", "\"s\"", "null", "[1] 2", "{}{}", "[]]", "[", "{", "[1", "{a:1",
      "[1,]", "[,1]", "[1,,2]", "{a:1,}", "{,}", "[,]", "{a}", "{a:}", "{:1}", "{\"a\" 1}",
      "{1:2}", "{[]:1}", "[1 2]", "[true false]", "[1-2]", "]",
      // Keywords and names.
      "[nul]", "[x]", "{null: 1}", "{true: 1}", "[Null]", "[/]",
      // Comments and joining.
      "[/* never closed", "[1 /* x", "[1] /* x", "[\"a\" // c\n \"b\"]",
      "[\"a\" /* x\n */ \"b\"]", "[1 /", "[1 /x ]",
      // Invalid characters.
      "['a']", "[\xC3\xA9]", "[1]\x01", "[#]", "[\x7F]",
      // Strings and escapes.
      "[\"abc", "[\"abc\\", "[\"\\x00\"]", "[\"\\/\"]", "[\"\\q\"]", "[\"\\8\"]", "[\"\\x\"]",
      "[\"\\xg\"]", "[\"\\u12\"]", "[\"\\u12g4\"]", "[\"\\U0041\"]",
      // Nothing is silently truncated: NUL escapes and octal above 0377.
      "[\"\\0\"]", "[\"\\00\"]", "[\"\\000\"]", "[\"a\\0b\"]", "[\"\\u0000\"]", "[\"\\400\"]",
      "[\"\\777\"]",
      // Surrogates must come as a high-low pair.
      "[\"\\ud83d\"]", "[\"\\ud83dx\"]", "[\"\\ud83d\\u0041\"]", "[\"\\ud83d\\ud83d\"]",
      "[\"\\ude00\"]", "[\"\\ude00\\ud83d\"]", "[\"\\ud83d\\n\"]",
  };
  for (const char* text : texts) {
    auto o = parse(text);
    EXPECT_FALSE(o.ok) << "accepted: " << text << " as " << o.tree;
    // A syntax failure, including the depth limit below, must give code 1. The memory tests rely
    // on this to tell it apart from a refused allocation.
    EXPECT_EQ(parse_code(veltrio_test::default_ctx(), text), 1) << text;
  }
}

// A null context or null text gives null and leaves row and column as they were (5 and 6). Null
// position pointers are accepted on a successful parse.
TEST(ParserRejects, ArgumentsAndModes) {
  int row = 5, col = 6;
  EXPECT_EQ(parse_json_string(nullptr, "[]", &row, &col), nullptr);
  EXPECT_EQ(parse_json_string(veltrio_test::default_ctx(), nullptr, &row, &col), nullptr);
  EXPECT_EQ(row, 5);
  EXPECT_EQ(col, 6);
  _jsonvalue* v = parse_json_string(veltrio_test::default_ctx(), "{a:[1]}", nullptr, nullptr);
  EXPECT_EQ(render(v), R"({"a":[1]})");
  json_free_value(veltrio_test::default_ctx(), v);

  // Without bare names, names must be quoted; keywords still work.
  json_parser* p = jsonParserAllocate(veltrio_test::default_ctx());
  ASSERT_NE(p, nullptr);
  // With a third argument of 0 a bare name fails with code 1, while quoted names and the keywords
  // still parse and return 0. The tree is read from p->result.
  EXPECT_EQ(jsonParse(p, "{a:1}", 0), 1);
  EXPECT_EQ(jsonParse(p, "{\"a\":[true,null,-1]}", 0), 0);
  EXPECT_EQ(render(p->result), R"({"a":[true,null,-1]})");
  // A leading plus sign is not part of a number in either mode.
  EXPECT_EQ(jsonParse(p, "[+1]", 0), 1);
  // A null parser or null text gives 22 rather than 1, and destroying a null parser is accepted.
  EXPECT_EQ(jsonParse(nullptr, "[]", 1), 22);
  EXPECT_EQ(jsonParse(p, nullptr, 1), 22);
  jsonParserDestroy(p);
  jsonParserDestroy(nullptr);
}

// Rows and columns count from 0 and point at the last token read. For example "[1,}" gives 0:3,
// the column of the brace, and "{\n  \"a\": x}" gives 1:7, the x on the second line. An empty text
// and a scalar root both report 0:0.
TEST(ParserErrorPosition, ReportsLastTokenRead) {
  struct Case {
    const char* text;
    int row, col;
  } cases[] = {
      {"", 0, 0},
      {"5", 0, 0},
      {"[1,}", 0, 3},
      {"[1", 0, 2},
      {"[\n}", 1, 2},  // directly after a line feed: its column in the previous line
      {"[1,\n\n]", 2, 1},
      {"[\n  }", 1, 2},
      {"{\n  \"a\": x}", 1, 7},
      {"[\"\\q\"]", 0, 1},
      {"[1]\n  [", 1, 2},
      {"[\"multi\nline\" x]", 1, 6},
      {"[\"ab\n\" x]", 1, 2},
      {"[\"a\n\nb\\n\" x]", 2, 5},
      {"[\"a\" \n x]", 1, 1},
      {"[\"a\"\n/* c */ x]", 1, 8},
      {"[1 // note\n  ,]", 1, 3},
  };
  for (const auto& c : cases) {
    auto o = parse(c.text);
    EXPECT_FALSE(o.ok) << c.text;
    EXPECT_EQ(o.row, c.row) << c.text;
    EXPECT_EQ(o.col, c.col) << c.text;
  }
}

// At 500 and at 100000 levels, unclosed arrays, balanced arrays and chains of "{a:" must all fail
// with code 1 and not with an allocation code or a crash.
TEST(ParserNesting, DeepNestingFailsCleanly) {
  for (size_t depth : {size_t{500}, size_t{100000}}) {
    std::string open(depth, '['), close(depth, ']');
    EXPECT_FALSE(parse(open).ok) << depth;
    EXPECT_EQ(parse_code(veltrio_test::default_ctx(), open + close), 1) << depth;
    std::string objects;
    for (size_t i = 0; i < depth; ++i) objects += "{a:";
    EXPECT_EQ(parse_code(veltrio_test::default_ctx(), objects), 1) << depth;
  }
  // Moderate nesting, as configurations use it, is fine.
  std::string text;
  // Twelve rounds of "{k:[1," nest 24 containers, which must still parse, so the depth limit lies
  // above 24 and at or below 500.
  for (int i = 0; i < 12; ++i) text += "{k:[1,";
  text += "2";
  for (int i = 0; i < 12; ++i) text += "]}";
  auto o = parse(text);
  EXPECT_TRUE(o.ok);
}

TEST(ParserMemory, EveryAllocationFailureIsClean) {
  // The 300-byte string and the bare name of over 200 bytes make sure the allocations tried
  // include those a long text needs, besides those for values and containers.
  const std::string text =
      R"({name: "v" "w", list: [1, -2.5, "s", null, true, false, {}, [], {x: [0x10]}],)"
      R"( long: ")" +
      std::string(300, 'q') + R"(", bare_and_long_name_)" + std::string(200, 'n') + ": 1}";
  CountingCtx probe;
  // The probe run counts how many allocations a successful parse makes, and live 0 shows that the
  // helper freed the whole tree.
  ASSERT_EQ(parse_code(probe.get(), text), 0);
  ASSERT_EQ(probe.live, 0);
  const long total = probe.allocations;
  // Each allocation in turn is refused exactly once. Every run must return null and must leave no
  // block live, whichever allocation failed.
  for (long n = 0; n < total; ++n) {
    CountingCtx ctx;
    ctx.fail_at = n;
    int row = -3, col = -3;
    _jsonvalue* v = parse_json_string(ctx.get(), text.c_str(), &row, &col);
    EXPECT_EQ(v, nullptr) << "allocation " << n;
    // The result here is null, so this also checks that freeing a null value is accepted.
    json_free_value(ctx.get(), v);
    EXPECT_EQ(ctx.live, 0) << "allocation " << n;

    CountingCtx coded;
    coded.fail_at = n;
    int code = parse_code(coded.get(), text);
    // Which code comes back depends on where the refusal falls, so any of the three values the
    // parser gives for it is accepted, provided nothing leaks.
    EXPECT_TRUE(code == 1 || code == 12 || code == -1) << "allocation " << n << " code " << code;
    EXPECT_EQ(coded.live, 0) << "allocation " << n;
  }
}

TEST(ParserMemory, FailureCodes) {
  // Allocations made by the parser object itself.
  CountingCtx setup;
  json_parser* p = jsonParserAllocate(setup.get());
  ASSERT_NE(p, nullptr);
  // base is the number of allocations the parser object itself makes, so a fail_at of base refuses
  // the first allocation made while parsing.
  const long base = setup.allocations;
  jsonParserDestroy(p);

  struct Case {
    const char* text;
    int code;  // of a failure at the first allocation after the parser object
  } cases[] = {
      {"[]", 1},        // empty container
      {"{}", 1},
      {"[1]", 12},      // the number value
      {"[null]", 12},   // keyword value
      {"[\"s\"]", 12},  // copy of the string text
      {"{a:1}", 12},    // copy of the name text
  };
  for (const auto& c : cases) {
    CountingCtx ctx;
    ctx.fail_at = base;
    EXPECT_EQ(parse_code(ctx.get(), c.text), c.code) << c.text;
    EXPECT_EQ(ctx.live, 0) << c.text;
  }

  // A string buffer that cannot grow fails the parse as out of memory.
  std::string long_string = "[\"" + std::string(1000, 'z') + "\"]";
  CountingCtx grow;
  grow.fail_at = base;
  // Only 1000 bytes of string text are needed to reach a buffer growth at the first allocation
  // after the parser object.
  EXPECT_EQ(parse_code(grow.get(), long_string), 12);
  EXPECT_EQ(grow.live, 0);

  // A parser object that cannot be made: null, row and column 0.
  CountingCtx none;
  none.fail_at = 0;
  int row = 9, col = 9;
  // Unlike the null-argument cases, a parser that cannot be made resets row and column to 0.
  EXPECT_EQ(parse_json_string(none.get(), "[]", &row, &col), nullptr);
  EXPECT_EQ(row, 0);
  EXPECT_EQ(col, 0);
}

TEST(ParserTokens, TokenNamesAndQuoting) {
  const char* names[] = {"Illegal", "EOF",  "{",       "}",    ",",      ":",    "[",    "]",
                         "null",    "true", "false",   "integer", "real", "string", "name"};
  // Token numbers 0 to 14 map to the names in this order. Numbers on either side of that range
  // fall back to "Illegal".
  for (int i = 0; i <= 14; ++i) EXPECT_STREQ(json_token_name(i), names[i]);
  EXPECT_STREQ(json_token_name(15), "Illegal");
  EXPECT_STREQ(json_token_name(-1), "Illegal");

  // A name needs quoting only if it holds a byte other than an ASCII letter, digit or underscore.
  // Null and empty names report 0.
  EXPECT_EQ(json_tokeniser_need_quote_member_name(nullptr), 0);
  EXPECT_EQ(json_tokeniser_need_quote_member_name(""), 0);
  EXPECT_EQ(json_tokeniser_need_quote_member_name("Abc_09"), 0);
  EXPECT_EQ(json_tokeniser_need_quote_member_name("a b"), 1);
  EXPECT_EQ(json_tokeniser_need_quote_member_name("a-b"), 1);
  EXPECT_EQ(json_tokeniser_need_quote_member_name("\xC3\xA9"), 1);
}

TEST(ParserTokens, TokenStream) {
  struct json_ctx* ctx = veltrio_test::default_ctx();
  json_tokeniser* t = json_tokeniser_alloc(ctx);
  ASSERT_NE(t, nullptr);
  char* text_slot = nullptr;
  double number = 0;
  int64_t integer = 0;
  json_token token{};
  // The tokeniser writes into these caller-owned slots: the text of a string or name, the real
  // value, the current token, and through the second call the integer value.
  json_tokeniser_targets(t, &text_slot, &number, &token);
  json_tokeniser_integer_target(t, &integer);
  json_tokeniser_unquoted_membernames(t, 1);
  EXPECT_EQ(json_tokeniser_unquote_membernames_allowed(t), 1);
  EXPECT_EQ(json_tokeniser_unquote_membernames_allowed(nullptr), 0);
  // The tokeniser knows nothing of document structure. The trailing x is read as a name token, and
  // the two adjacent strings arrive as the single string token "ab".
  const char* text = "{key: \"a\" \"b\", n: [12, 1.5, null, true, false]} x";
  json_tokeniser_prepare(t, text);

  struct Expect {
    int token;
    const char* text;
  } expected[] = {{2, nullptr},  {14, "key"}, {5, nullptr},  {13, "ab"},   {4, nullptr},
                  {14, "n"},     {5, nullptr}, {6, nullptr}, {11, nullptr}, {4, nullptr},
                  {12, nullptr}, {4, nullptr}, {8, nullptr}, {4, nullptr},  {9, nullptr},
                  {4, nullptr},  {10, nullptr}, {7, nullptr}, {3, nullptr}, {14, "x"},
                  {1, nullptr},  {0, nullptr}, {0, nullptr}};
  for (const auto& e : expected) {
    int tok = json_get_token(t);
    ASSERT_EQ(tok, e.token) << json_token_name(e.token);
    if (e.text) {
      EXPECT_STREQ(text_slot, e.text);
    }
    if (tok == 11) {
      EXPECT_EQ(integer, 12);
    }
    if (tok == 12) {
      EXPECT_DOUBLE_EQ(number, 1.5);
    }
  }
  // After the last reads the current token starts at the terminating NUL.
  EXPECT_EQ(token.start, text + std::strlen(text));  // the end of text
  json_tokeniser_free(t);
  // Freeing the tokeniser clears the text slot it filled, so the caller is not left holding a
  // pointer to freed text.
  EXPECT_EQ(text_slot, nullptr);
}

class ParserFile : public ::testing::Test {
 protected:
  // Every test writes to this one path, and TearDown removes the file after each test.
  std::string path_ = ::testing::TempDir() + "veltrio_parser_file.json";
  void write(const std::string& text) {
    FILE* f = std::fopen(path_.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  void TearDown() override { std::remove(path_.c_str()); }
};

TEST_F(ParserFile, ReadsWholeFile) {
  // A leading line comment and a trailing line feed are accepted in a file just as in a string.
  write("// config\n{DocConfigurations: [{NAME: \"PAN\"}]}\n");
  int row = 7, col = 7;
  _jsonvalue* v = parse_json_file(veltrio_test::default_ctx(), path_.c_str(), &row, &col);
  EXPECT_EQ(render(v), R"({"DocConfigurations":[{"NAME":"PAN"}]})");
  EXPECT_EQ(row, 0);
  EXPECT_EQ(col, 0);
  json_free_value(veltrio_test::default_ctx(), v);
}

TEST_F(ParserFile, ReportsErrorsAndUnreadableFiles) {
  // Row 1, column 4 is the closing brace in " b: }", which follows the colon where a value should
  // stand.
  write("{a: 1,\n b: }");
  int row = 0, col = 0;
  EXPECT_EQ(parse_json_file(veltrio_test::default_ctx(), path_.c_str(), &row, &col), nullptr);
  EXPECT_EQ(row, 1);
  EXPECT_EQ(col, 4);

  write("");
  EXPECT_EQ(parse_json_file(veltrio_test::default_ctx(), path_.c_str(), &row, &col), nullptr);
  // An empty file, a missing file and a directory all report -1:-1. This tells a read failure
  // apart from a syntax error, whose position is never negative.
  EXPECT_EQ(row, -1);
  EXPECT_EQ(col, -1);

  row = col = 0;
  std::string missing = path_ + ".missing";
  EXPECT_EQ(parse_json_file(veltrio_test::default_ctx(), missing.c_str(), &row, &col), nullptr);
  EXPECT_EQ(row, -1);
  EXPECT_EQ(col, -1);

  row = col = 0;
  EXPECT_EQ(parse_json_file(veltrio_test::default_ctx(), ::testing::TempDir().c_str(), &row, &col),
            nullptr);
  EXPECT_EQ(row, -1);

  row = col = 3;
  // A null context leaves the position untouched (row stays 3), whereas a null path is reported as
  // a read failure of -1.
  EXPECT_EQ(parse_json_file(nullptr, path_.c_str(), &row, &col), nullptr);
  EXPECT_EQ(row, 3);
  EXPECT_EQ(parse_json_file(veltrio_test::default_ctx(), nullptr, &row, &col), nullptr);
  EXPECT_EQ(row, -1);
}

}  // namespace
