/*
 * Checks the engine's text helpers by their results alone: trimming at both ends, word counting,
 * ASCII upper-casing, reading four-number area strings, and a pcre-style call layer over PCRE2.
 * Each test feeds edge inputs (null, empty, whitespace-only, malformed) and checks the return
 * value; for the area reader it also checks the exact stderr text. The pcre tests share one small
 * owner type that compiles a pattern and frees it when the test ends.
 */
#include "engine/TextHelpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace veltrio;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// The cases show the six trimmed bytes are '.', ' ', '/', '\\', ':' and ';'. Tab and newline
// survive even at the ends, and bytes between other characters are never removed.
TEST(FilterString, TrimsOnlyTheSixBytesAtBothEnds) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"..a b..", "a b"},
        {" /\\ ", ""},
        {"\t", "\t"},
        {"", ""},
        {":;Name:;", "Name"},
        {"12/05/1990.", "12/05/1990"},
        {"\tx\t", "\tx\t"},
        {"a.b", "a.b"},
        {".\n.", "\n"},
    };
    // The failing input is printed in quotes so that leading and trailing whitespace stays
    // visible.
    for (const auto& c : cases) EXPECT_EQ(filterString(c.in), c.out) << '"' << c.in << '"';
    EXPECT_EQ(filterString(static_cast<const char*>(nullptr)), "");
    EXPECT_EQ(filterString(std::string("..x..")), "x");
}

// All six ASCII whitespace bytes separate words, while punctuation and non-ASCII bytes count as
// word characters.
TEST(CountWords, CountsRunsOfNonSpaceBytes) {
    struct Case {
        const char* in;
        int words;
    } cases[] = {
        {"  two   words ", 2}, {"", 0},         {"a", 1},         {" \t\n\v\f\r", 0},
        {"a\tb\nc", 3},      {"\xC3\xA9 x", 2}, {"one-word!", 1},
    };
    for (const auto& c : cases) EXPECT_EQ(countWords(c.in), c.words) << '"' << c.in << '"';
    EXPECT_EQ(countWords(static_cast<const char*>(nullptr)), 0);
}

TEST(Strupr, ChangesOnlyAsciiLetters) {
    EXPECT_EQ(_strupr("aBc1\xC3\xA9"), "ABC1\xC3\xA9");
    EXPECT_EQ(_strupr("z{}~`a"), "Z{}~`A");
    EXPECT_EQ(_strupr(""), "");
    EXPECT_EQ(_strupr(static_cast<const char*>(nullptr)), "");
}

// Spaces, a trailing ';' and junk after a number ('3x' reads as 3) are accepted. A wrong count, an
// empty field, a non-number or 99999999999 gives an empty vector and exactly one fixed stderr
// line.
TEST(GetValuesFromAreaString, ReadsExactlyFourNumbers) {
    CaptureStderr();
    EXPECT_EQ(getValuesFromAreaString("1;2;3;4"), (std::vector<double>{1, 2, 3, 4}));
    EXPECT_EQ(getValuesFromAreaString(" 10; -2;3x;4;"), (std::vector<double>{10, -2, 3, 4}));
    EXPECT_EQ(GetCapturedStderr(), "");

    const char* bad[] = {"1;2;3", "1;2;3;4;5", "", "1;;3;4", "a;2;3;4", "1;2;3;99999999999"};
    for (const char* text : bad) {
        CaptureStderr();
        EXPECT_TRUE(getValuesFromAreaString(text).empty()) << text;
        EXPECT_EQ(GetCapturedStderr(), "Error: Input string does not have four values.\n") << text;
    }
}

namespace {

// Owns a compiled pattern for the length of a test.
struct Pattern {
    // The error pointers are null, so a refused pattern shows only as a null code, which each test
    // asserts before use.
    explicit Pattern(const char* text) : code(pcre_compile(text, 1, nullptr, nullptr, nullptr)) {}
    ~Pattern() { pcre_free(code); }
    pcre* code;
};

}  // namespace

TEST(PcreExec, MatchesAnywhereInTheSubject) {
    Pattern digit("\\d");
    ASSERT_NE(digit.code, nullptr);
    EXPECT_GT(pcre_exec(digit.code, nullptr, "AB12", 0, 0, 0, nullptr, 0), 0);
    EXPECT_EQ(pcre_exec(digit.code, nullptr, "ABC", 0, 0, 0, nullptr, 0), -1);
    // A null pattern or null subject answers -1 instead of faulting.
    EXPECT_EQ(pcre_exec(nullptr, nullptr, "AB12", 0, 0, 0, nullptr, 0), -1);
    EXPECT_EQ(pcre_exec(digit.code, nullptr, nullptr, 0, 0, 0, nullptr, 0), -1);

    // Ignored arguments change nothing.
    int ovector[3] = {7, 7, 7};
    // The start offset, length and ovector are ignored: the ovector keeps its 7s.
    EXPECT_GT(pcre_exec(digit.code, nullptr, "AB12", 1, 3, 0, ovector, 3), 0);
    EXPECT_EQ(ovector[0], 7);

    Pattern anchored("^\\d+$");
    EXPECT_EQ(pcre_exec(anchored.code, nullptr, "AB12", 0, 0, 0, nullptr, 0), -1);
    EXPECT_GT(pcre_exec(anchored.code, nullptr, "12", 0, 0, 0, nullptr, 0), 0);
}

TEST(PcreCompile, RefusedPatternIsNullAndNeverMatches) {
    const char* err = "untouched";
    int offset = 42;
    pcre* code = pcre_compile("(ab", 0, &err, &offset, nullptr);
    EXPECT_EQ(code, nullptr);
    EXPECT_STREQ(err, "untouched");
    EXPECT_EQ(offset, 42);
    EXPECT_EQ(pcre_exec(code, nullptr, "ab", 0, 0, 0, nullptr, 0), -1);
    EXPECT_EQ(pcre_compile(nullptr), nullptr);
    pcre_free(nullptr);
}

TEST(PcreExec, HittingMatchLimitCountsAsNoMatch) {
    // Catastrophic backtracking runs into the default match limit.
    Pattern slow("^(a+)+$");
    ASSERT_NE(slow.code, nullptr);
    std::string subject(40, 'a');
    subject += 'b';
    // PCRE2 is called directly first to prove this subject really hits the match limit, so the -1
    // below is that limit reported as no match.
    pcre2_match_data* md = pcre2_match_data_create_from_pattern(slow.code, nullptr);
    int raw = pcre2_match(slow.code, reinterpret_cast<PCRE2_SPTR>(subject.c_str()),
                          subject.size(), 0, 0, md, nullptr);
    pcre2_match_data_free(md);
    ASSERT_EQ(raw, PCRE2_ERROR_MATCHLIMIT);
    EXPECT_EQ(pcre_exec(slow.code, nullptr, subject.c_str()), -1);

    // The list is seeded non-null so that the test can see a failed call reset it to null.
    const char** list = reinterpret_cast<const char**>(&subject);
    EXPECT_EQ(pcre_get_substring_list(slow.code, subject.c_str(), &list), -1);
    EXPECT_EQ(list, nullptr);
}

TEST(PcreGetSubstringList, ListsWholeMatchThenGroups) {
    Pattern p("(\\d{4})-(\\d{2})(X)?");
    ASSERT_NE(p.code, nullptr);
    const char** list = nullptr;
    // The count is seeded with -5 to show that the call leaves it unwritten.
    int count = -5;
    ASSERT_EQ(pcre_get_substring_list(p.code, "ON 2024-03 ", &list, &count), 0);
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(list[0], "2024-03");
    EXPECT_STREQ(list[1], "2024");
    EXPECT_STREQ(list[2], "03");
    // The optional group (X) took no part, so the list ends after group 2.
    EXPECT_EQ(list[3], nullptr);
    EXPECT_EQ(count, -5);
    pcre_free_substring_list(list);

    list = nullptr;
    EXPECT_EQ(pcre_get_substring_list(p.code, "NO DATE", &list, nullptr), -1);
    EXPECT_EQ(list, nullptr);
    // A null pattern, subject or output pointer gives a negative result.
    EXPECT_LT(pcre_get_substring_list(nullptr, "2024-03", &list, nullptr), 0);
    EXPECT_LT(pcre_get_substring_list(p.code, nullptr, &list, nullptr), 0);
    EXPECT_LT(pcre_get_substring_list(p.code, "2024-03", nullptr, nullptr), 0);
    pcre_free_substring_list(nullptr);
}
