/*
 * Tests clsCustomFunctions, which evaluates a small nested function language over a text line and
 * reports errors on stderr. run builds an evaluator, captures stderr only around evaluate, and
 * returns both the result and the captured messages. Most cases sit in one table of expression,
 * text, expected result and expected message; the remaining tests cover space stripping,
 * function-name checks and direct calls to single functions.
 */
#include "engine/CustomFunctions.h"

#include <gtest/gtest.h>

#include <string>

using veltrio::clsCustomFunctions;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

struct Outcome {
    std::string result;
    std::string err;
};

Outcome run(const std::string& expr, const std::string& text) {
    clsCustomFunctions f(expr, text);
    // Capture starts after construction, so only messages printed by evaluate are compared.
    CaptureStderr();
    std::string result = f.evaluate();
    return {result, GetCapturedStderr()};
}

// Expected messages: exact text, or only the "Error: " line of a failed
// conversion or substring (whose wording is free).
constexpr const char* kErrorLine = "Error: *";

void expectErr(const std::string& got, const std::string& want) {
    // The wildcard requires the message to start with "Error: " and to contain one newline, at the
    // very end.
    if (want == kErrorLine) {
        EXPECT_EQ(got.rfind("Error: ", 0), 0u) << got;
        EXPECT_EQ(got.find('\n'), got.size() - 1) << got;
    } else {
        EXPECT_EQ(got, want);
    }
}

struct Case {
    const char* expr;
    const char* text;
    const char* result;
    const char* err;
};

// SUBSTRING's second value acts as an end index. In the nesting row, INDEXOF(NO) is 8, ADD gives
// 20, and bytes 8 to 19 are "NO 123456789". Likewise SUBSTRING(5,2) has a negative length and
// takes the rest. INDEXOF accepts a start equal to the length (7 on a 7-byte text) but rejects 8.
const Case kCases[] = {
    // Empty and bare expressions.
    {"", "ANY", "", ""},
    {"..ABC..", "ANY", "ABC", ""},
    {"\"ABC\"", "ANY", "", ""},
    {"(1)", "ANY", "", ""},
    {",A", "ANY", "", ""},
    {"add(1,2)", "ANY", "add", ""},
    // SUBSTRING: first bytes, trimmed by the final step; a negative length
    // means the rest.
    {"SUBSTRING(0,5)", "..AB CDEFGHIJKLMNOPQ", "AB", ""},
    {"SUBSTRING(5,2)", "0123456789", "56789", ""},
    {"SUBSTRING(10,10)", "0123456789", "", ""},
    {"SUBSTRING(11,12)", "0123456789", "", kErrorLine},
    {"SUBSTRING(-1,3)", "0123456789", "", kErrorLine},
    {"SUBSTRING(X,3)", "0123456789", "", kErrorLine},
    {"SUBSTRING(1)", "0123456789", "", "INVALID Parameter size | SUBSTRING\n"},
    // Nesting, innermost and rightmost first; bare and quoted needles alike.
    {"SUBSTRING(INDEXOF(NO),ADD(INDEXOF(NO),12))", "ACCOUNT NO 123456789012 END",
     "NO 123456789", ""},
    {"SUBSTRING(INDEXOF(\"NO\"), ADD(INDEXOF(\"NO\"), 12))", "ACCOUNT NO 123456789012 END",
     "NO 123456789", ""},
    // INDEXOF with and without a start.
    {"INDEXOF(X,4)", "XAXAbcdX", "7", ""},
    {"INDEXOF(X,4)", "XAXAbcd", "-1", ""},
    {"INDEXOF(X)", "abXX", "2", ""},
    {"INDEXOF(X,7)", "XAXAbcd", "-1", ""},
    {"INDEXOF(X,8)", "XAXAbcd", "", kErrorLine},
    {"INDEXOF(X,-1)", "XAXAbcd", "", kErrorLine},
    {"INDEXOF(X,Q)", "XAXAbcd", "", kErrorLine},
    {"INDEXOF(\",\")", "A,B", "", "INVALID Parameter size | INDEXOF\n"},
    {"INDEXOF(A,1,2)", "A", "", "INVALID Parameter size | INDEXOF\n"},
    {"INDEXOF", "A", "", "INVALID Parameter size | INDEXOF\n"},
    // Spaces survive inside quotes only.
    {"INDEXOF(\"A B\")", "XXA B", "2", ""},
    {"INDEXOF(A B)", "XXA B", "-1", ""},
    // ADD wraps like 32-bit two's complement.
    {"ADD(1,2)", "", "3", ""},
    {"ADD(2147483647,1)", "", "-2147483648", ""},
    {"ADD(-2147483648,-1)", "", "2147483647", ""},
    {"ADD(1,x)", "", "", kErrorLine},
    {"ADD(99999999999,1)", "", "", kErrorLine},
    // Unbalanced parentheses.
    {"ADD(1,2", "", "3", "INVALID EXPRESSION"},
    // The message names the expression, never the recognised line.
    {"ADD(1,2))", "TXT", "", "INVALID Expression : ADD(1,2))\n"},
    {"SUBSTRING(0,4))", "2345 6789 0123", "", "INVALID Expression : SUBSTRING(0,4))\n"},
    {"ADD(SUBSTRING(0,12,REMOVESPACES),1)", "2345 6789 0123", "", "Error: integer out of range\n"},
    {"ADD(SUBSTRING(0,6),1)", "ABCD 6789 0123", "", "Error: invalid integer\n"},
    // CONCAT trims one parameter, not two.
    {"INDEXOF(CONCAT(.B))", "A.B", "2", ""},
    {"INDEXOF(CONCAT(.,B))", "A.B", "1", ""},
    {"CONCAT(A,B,C)", "", "", "INVALID Parameter size | CONCAT\n"},
    // REMOVESPACES changes the text for the functions to its left only.
    {"SUBSTRING(0,5,REMOVESPACES())", "A B C D E F", "ABCDE", ""},
    {"SUBSTRING(0,5,REMOVESPACES)", "A B C D E F", "ABCDE", ""},
    {"INDEXOF(E,REMOVESPACES())", "A B C D E F", "4", ""},
    {"REMOVESPACES()", "A B", "", ""},
};

}  // namespace

TEST(CustomFunctions, ExpressionTable) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string("expression: ") + c.expr + "  text: " + c.text);
        // Each row gets a fresh evaluator, so no state carries over between rows.
        Outcome o = run(c.expr, c.text);
        EXPECT_EQ(o.result, c.result);
        expectErr(o.err, c.err);
    }
}

TEST(CustomFunctions, RemoveSpacesKeepsQuotedSpaces) {
    // Spaces outside quotes are removed and tabs stay; an unclosed quote keeps its spaces to the
    // end.
    EXPECT_EQ(clsCustomFunctions::removeSpacesFromExpression(" A ( \"x y\" , z ) "),
              "A(\"x y\",z)");
    EXPECT_EQ(clsCustomFunctions::removeSpacesFromExpression("\"a b\" c \"d e"), "\"a b\"c\"d e");
    EXPECT_EQ(clsCustomFunctions::removeSpacesFromExpression("\ta\t b"), "\ta\tb");
    clsCustomFunctions f(" ADD ( 1 , 2 ) ", "t");
    // The constructor stores the expression already stripped of spaces.
    EXPECT_EQ(f.expression(), "ADD(1,2)");
}

TEST(CustomFunctions, IsFunctionIsExactAndCaseSensitive) {
    clsCustomFunctions f("", "");
    for (const char* name : {"SUBSTRING", "INDEXOF", "ADD", "CONCAT", "REMOVESPACES"})
        EXPECT_TRUE(f.isFunction(name)) << name;
    // Lower case, a trailing space, a prefix and a longer name are all rejected.
    for (const char* name : {"add", "ADD ", "", "SUB", "CONCATS"})
        EXPECT_FALSE(f.isFunction(name)) << name;
}

TEST(CustomFunctions, DirectCallsAndUnknownName) {
    clsCustomFunctions f("", "ABCABC");
    // An empty needle is found at the start position itself.
    EXPECT_EQ(f.eval_INDEXOF("", "3"), "3");
    EXPECT_EQ(f.eval_INDEXOF("", ""), "0");
    // The start " +3junk" is read as 3, so C is found again at index 5 of ABCABC.
    EXPECT_EQ(f.eval_INDEXOF("C", " +3junk"), "5");
    EXPECT_EQ(f.eval_SUBSTRING("1", "3"), "BC");
    EXPECT_EQ(f.eval_ADD(" -5", "2"), "-3");
    // Called directly, CONCAT joins both values unchanged, keeping the inner spaces.
    EXPECT_EQ(f.eval_CONCAT(".a ", " b."), ".a  b.");

    CaptureStderr();
    EXPECT_EQ(f.evaluateFunction("FOO"), "");
    EXPECT_EQ(GetCapturedStderr(), "INVALID function name | FOO\n");

    // The object stays usable after a failure.
    CaptureStderr();
    // Start 99 is past the text, so the call returns an empty string; the next call still works.
    EXPECT_EQ(f.eval_INDEXOF("A", "99"), "");
    GetCapturedStderr();
    EXPECT_EQ(f.eval_INDEXOF("A", "1"), "3");
}
