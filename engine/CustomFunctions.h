// Small expression language evaluated over the text of one line.
#pragma once

#include <string>
#include <vector>

namespace veltrio {

class clsCustomFunctions {
public:
    clsCustomFunctions(std::string expression, std::string text);

    // Evaluates the expression once; "" on any failure. Messages go to stderr.
    std::string evaluate();

    bool isFunction(const std::string& name) const;

    // Runs the named function on the gathered parameters and empties them.
    std::string evaluateFunction(const std::string& name);

    // The text less every space (0x20) that lies outside double quotes.
    static std::string removeSpacesFromExpression(const std::string& text);

    std::string eval_INDEXOF(const std::string& needle, const std::string& start);
    std::string eval_SUBSTRING(const std::string& from, const std::string& to);
    std::string eval_ADD(const std::string& a, const std::string& b);
    std::string eval_CONCAT(const std::string& a, const std::string& b);

    const std::string& expression() const { return expression_; }
    const std::string& text() const { return text_; }

private:
    std::string expression_;
    std::string text_;
    std::vector<std::string> functionNames_;
    std::vector<std::string> tokenStack_;
    std::vector<std::string> parameters_;
};

}  // namespace veltrio
