/*
 * Evaluates a nested call expression such as CONCAT(SUBSTRING(0,3),"-") against one line's text,
 * scanning the expression from its right end. Each ")" pushes a marker on tokenStack_, and plain
 * and quoted tokens are pushed as they are read. Each "(" pops tokens into parameters_ until it
 * reaches the marker, leaving them in left-to-right order for the function name read next. A
 * function's result is pushed as a token, so it becomes a parameter of the enclosing call.
 * REMOVESPACES rewrites text_, so functions evaluated after it see the changed text.
 */
#include "engine/CustomFunctions.h"

#include <cstdint>
#include <iostream>
#include <stdexcept>
#include <utility>

#include "engine/TextHelpers.h"

namespace veltrio {

namespace {

const char* const kClose = ")";

bool endsToken(char c) { return c == '"' || c == '(' || c == ','; }

// Reads a decimal 32-bit integer (leading blanks and a sign allowed, trailing
// bytes ignored). Writes the "Error: " line and answers false on failure; the
// text may come from a recognised line, so the line leaves it out.
bool readInt(const std::string& text, int& out) {
    switch (readLeadingInt(text, out)) {
    case IntRead::ok:
        return true;
    case IntRead::noDigits:
        std::cerr << "Error: invalid integer\n";
        break;
    case IntRead::outOfRange:
        std::cerr << "Error: integer out of range\n";
        break;
    }
    return false;
}

}  // namespace

// Spaces outside quotes are stripped from the expression once here; the line text is kept as
// given.
clsCustomFunctions::clsCustomFunctions(std::string expression, std::string text)
    : expression_(removeSpacesFromExpression(expression)),
      text_(std::move(text)),
      functionNames_{"SUBSTRING", "INDEXOF", "ADD", "CONCAT", "REMOVESPACES"} {}

// Each double quote toggles the quoted state, e.g. CONCAT( "a b" , x ) becomes CONCAT("a b",x).
std::string clsCustomFunctions::removeSpacesFromExpression(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    bool quoted = false;
    for (char c : text) {
        if (c == '"') quoted = !quoted;
        if (c == ' ' && !quoted) continue;
        out += c;
    }
    return out;
}

bool clsCustomFunctions::isFunction(const std::string& name) const {
    for (const auto& f : functionNames_)
        if (f == name) return true;
    return false;
}

std::string clsCustomFunctions::evaluate() {
    const std::string& expr = expression_;
    size_t pos = expr.size();  // the character under study is expr[pos - 1]
    if (pos == 0) return "";

    for (;;) {
        char c = expr[pos - 1];
        if (c == ')') {
            tokenStack_.emplace_back(kClose);
        } else if (c == ',') {
            // separator only
        } else if (c == '(') {
            bool matched = false;
            while (!tokenStack_.empty()) {
                std::string top = std::move(tokenStack_.back());
                tokenStack_.pop_back();
                if (top == kClose) {
                    matched = true;
                    break;
                }
                parameters_.push_back(std::move(top));
            }
            // Without a matching ")" the message is printed, and the popped tokens stay as
            // parameters.
            if (!matched) std::cerr << "INVALID EXPRESSION";
        } else {
            size_t end = pos;
            // Trace of SUBSTRING(0,5): ")" is pushed, then "5" and "0"; the "(" pops "0" then "5"
            // into parameters_, and the name at the left end runs on them. For a quoted token, the
            // closing quote is left out and the walk stops after the opening quote, which the
            // final step skips.
            if (c == '"') --end;  // closing quote
            size_t start = end;
            while (start > 0 && !endsToken(expr[start - 1])) --start;
            std::string token = expr.substr(start, end - start);
            if (isFunction(token)) token = evaluateFunction(token);

            // A token reaching the left end is the outermost result, accepted only when every
            // pushed token has been consumed.
            if (start == 0) {
                if (tokenStack_.empty()) return filterString(token);
                // The working text is a recognised line: it never goes to a log.
                std::cerr << "INVALID Expression : " << expr << "\n";
                return "";
            }
            // An empty result is not pushed, so a nested call that yields "" leaves its caller one
            // parameter fewer.
            if (!token.empty()) tokenStack_.push_back(std::move(token));
            if (expr[start - 1] == '(') {
                pos = start;  // handle the "(" next
                continue;
            }
            pos = start;  // step over the delimiter below
        }
        // Step left over the character just handled.
        if (pos <= 1) return "";
        --pos;
    }
}

std::string clsCustomFunctions::evaluateFunction(const std::string& name) {
    // Taking the parameters leaves parameters_ empty for the next "(" met further left.
    std::vector<std::string> p = std::move(parameters_);
    parameters_.clear();

    auto badSize = [&name]() {
        std::cerr << "INVALID Parameter size | " << name << "\n";
        return std::string();
    };

    if (name == "INDEXOF") {
        // With one parameter the search starts at byte 0.
        if (p.size() == 1) return eval_INDEXOF(p[0], "");
        if (p.size() == 2) return eval_INDEXOF(p[0], p[1]);
        return badSize();
    }
    if (name == "SUBSTRING") {
        if (p.size() != 2) return badSize();
        return eval_SUBSTRING(p[0], p[1]);
    }
    if (name == "ADD") {
        if (p.size() != 2) return badSize();
        return eval_ADD(p[0], p[1]);
    }
    if (name == "CONCAT") {
        if (p.size() == 1) return filterString(p[0]);
        if (p.size() == 2) return eval_CONCAT(p[0], p[1]);
        return badSize();
    }
    if (name == "REMOVESPACES") {
        // Its parameters are ignored, and its "" result is not pushed.
        text_ = removeSpacesFromExpression(text_);
        return "";
    }
    std::cerr << "INVALID function name | " << name << "\n";
    return "";
}

std::string clsCustomFunctions::eval_INDEXOF(const std::string& needle, const std::string& start) {
    int from = 0;
    if (!start.empty() && !readInt(start, from)) return "";
    // A start equal to the text size is allowed; the search then finds only an empty needle.
    if (from < 0 || static_cast<size_t>(from) > text_.size()) {
        std::cerr << "Error: start " << from << " outside text of " << text_.size() << " bytes\n";
        return "";
    }
    size_t found = text_.find(needle, static_cast<size_t>(from));
    // Otherwise the answer is the byte offset of the first match at or after the start.
    if (found == std::string::npos) return "-1";
    return std::to_string(found);
}

std::string clsCustomFunctions::eval_SUBSTRING(const std::string& from, const std::string& to) {
    int a = 0;
    int b = 0;
    if (!readInt(from, a) || !readInt(to, b)) return "";
    if (a < 0 || static_cast<size_t>(a) > text_.size()) {
        std::cerr << "Error: substring start " << a << " outside text of " << text_.size()
                  << " bytes\n";
        return "";
    }
    // With text "ABCDEFG", SUBSTRING(2,5) gives "CDE" and SUBSTRING(2,1) gives "CDEFG"; substr
    // cuts an end past the text to its last byte. The difference is taken in 64 bits so it cannot
    // overflow.
    int64_t length = static_cast<int64_t>(b) - a;
    if (length < 0) return text_.substr(static_cast<size_t>(a));
    return text_.substr(static_cast<size_t>(a), static_cast<size_t>(length));
}

// For example, 2147483647 plus 1 gives "-2147483648".
std::string clsCustomFunctions::eval_ADD(const std::string& a, const std::string& b) {
    int x = 0;
    int y = 0;
    if (!readInt(a, x) || !readInt(b, y)) return "";
    // Two's-complement wrap without signed overflow.
    auto sum = static_cast<int32_t>(static_cast<uint32_t>(x) + static_cast<uint32_t>(y));
    return std::to_string(sum);
}

std::string clsCustomFunctions::eval_CONCAT(const std::string& a, const std::string& b) {
    return a + b;
}

}  // namespace veltrio
