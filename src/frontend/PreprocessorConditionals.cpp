// The stack of open conditional blocks. Each frame remembers whether its enclosing region was
// active, so a whole nested block inside an inactive region stays inactive whatever its
// conditions say, and whether one of its branches has been taken, so later #elif/#else
// branches are skipped.
#include <array>

#include "frontend/Preprocessor.h"
#include "frontend/PreprocessorText.h"

bool QZPreprocessor::conditionalActive() const {
    return ifStack_.empty() || ifStack_.back().active;
}

bool QZPreprocessor::isConditionalDirective(std::string_view directive) {
    std::string_view d = directive;
    if (!d.empty() && d.front() == '#') d.remove_prefix(1);
    d = QZPreprocessorText::trim(d);
    // Only a blank or "(" separates the word from its operand here: inside an inactive region
    // "#ifdef<tab>X" is an ordinary (ignored) directive line.
    static constexpr std::array<std::string_view, 8> kPrefixes = {
        "if ", "if(", "ifdef ", "ifndef ", "elif ", "elif(", "else ", "endif "};
    static constexpr std::array<std::string_view, 6> kWords = {"else", "endif", "if",
                                                               "ifdef", "ifndef", "elif"};
    for (std::string_view word : kWords) {
        if (d == word) return true;
    }
    for (std::string_view prefix : kPrefixes) {
        if (d.substr(0, prefix.size()) == prefix) return true;
    }
    return false;
}

void QZPreprocessor::pushIfWithCondition(bool condition, const QZSourceLocation& location) {
    QZIfFrame frame;
    frame.parentActive = conditionalActive();
    frame.active = frame.parentActive && condition;
    frame.taken = frame.active;
    frame.openedAt = location;
    ifStack_.push_back(frame);
}

void QZPreprocessor::applyElifWithExpr(std::string_view expression,
                                       const QZSourceLocation& location) {
    if (ifStack_.empty()) {
        reportError("#elif without matching #if", location);
        return;
    }
    QZIfFrame& frame = ifStack_.back();
    if (frame.parentActive && !frame.taken) {
        // Evaluated only when it can matter, so a dead branch's errors go unreported.
        bool value = evaluateIfExpression(expression, location) != 0;
        QZIfFrame& top = ifStack_.back();
        top.active = value;
        top.taken = value;
    } else {
        frame.active = false;
    }
}

void QZPreprocessor::applyElseAtLocation(const QZSourceLocation& location) {
    if (ifStack_.empty()) {
        reportError("#else without matching #if", location);
        return;
    }
    QZIfFrame& frame = ifStack_.back();
    if (frame.parentActive && !frame.taken) {
        frame.active = true;
        frame.taken = true;
    } else {
        frame.active = false;
    }
}
