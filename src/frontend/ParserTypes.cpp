// Types, qualifiers, type lists and function signatures with their annotations.
//
// A type is written as at most two qualifiers ("banked:", "weak:" ...), the base word, any
// number of "@" pointer suffixes and at most one array suffix. The qualifiers, like the
// parser's default placement, apply only to the innermost pointer level: "u8@@" under a heap
// default is a main pointer to a heap pointer.
#include "common/Format.h"
#include "frontend/ArrayType.h"
#include "frontend/ConstantExpressionTypes.h"
#include "frontend/IntegerFolding.h"
#include "frontend/Parser.h"
#include "frontend/ParserWords.h"

namespace {

// The placement a qualifier word selects; "weak" is handled apart.
std::optional<QZPointerPlacement> placementQualifier(const std::string& lower) {
    if (lower == "main") return QZPointerPlacement::Main;
    if (lower == "shadow") return QZPointerPlacement::Shadow;
    if (lower == "banked") return QZPointerPlacement::Banked;
    if (lower == "raw") return QZPointerPlacement::Raw;
    return std::nullopt;
}

bool isQualifierWord(const std::string& lower) {
    return lower == "weak" || placementQualifier(lower).has_value();
}

}  // namespace

QZTypePtr QZParser::parseType() {
    QZPointerPlacement placement = defaultPointerPlacement_;
    bool weak = false;
    for (int i = 0; i < 2; ++i) {
        const QZToken& word = currentToken();
        if (word.type() != QZTokenKind::Identifier || peekToken(1).type() != QZTokenKind::Colon) break;
        std::string lower = parser_words::asciiLowercase(word.value());
        if (!isQualifierWord(lower)) break;
        if (lower == "weak") {
            weak = true;
        } else {
            placement = *placementQualifier(lower);
        }
        advance();
        advance();
    }

    const QZToken& base = currentToken();
    QZTypePtr type;
    if (base.type() == QZTokenKind::String) {
        auto text = QZPointerType::pointerToType(QZType::u8Type());
        text->markWrittenAsString();
        type = text;
    } else if (isTypeStart(base)) {
        type = typeTable_->scalarTypeForKeyword(base.value());
        if (!type) type = typeTable_->typeForName(base.value());
        if (!type) type = QZType::u8Type();
    } else if (base.type() == QZTokenKind::EndOfFile) {
        // Nothing names a type here; what the caller expects next reports the end of input.
        type = QZType::u8Type();
    } else {
        // Every declared type name is known from the prescan on, so this is a misspelling or a
        // type that does not exist; u8 keeps the declaration's shape for the rest of the parse.
        reportUnknownType(base);
        type = QZType::u8Type();
    }
    advance();

    if (type->kind() == QZTypeKind::Class && protocolNames_.count(type->displayName())) {
        auto constrained = std::make_shared<QZType>(QZTypeKind::Class, type->displayName());
        constrained->setProtocolConstraint(type->displayName());
        type = constrained;
    }

    bool innermost = true;
    while (check(QZTokenKind::At)) {
        if (!composedTypeFits(type)) {
            while (match(QZTokenKind::At)) {
            }
            break;
        }
        advance();
        if (innermost) {
            type = QZPointerType::pointerToType(type, placement, weak);
            innermost = false;
        } else {
            type = QZPointerType::pointerToType(type);
        }
    }

    return arraySuffixType(type);
}

// A type built on `part` (a pointer to it, an array of it, a function taking it) stays within
// the nesting bound; past it the error is reported here. Typedefs can stack such levels
// without limit otherwise, and every later walk over a type recurses through them.
bool QZParser::composedTypeFits(const QZTypePtr& part) {
    if (part->composedDepth() < kMaxNestingDepth) return true;
    error(QZFormat("Nesting too deep (more than %lu levels)", kMaxNestingDepth), currentLocation());
    return false;
}

// An optional "[N]" or "[]" after a type or a declared name.
QZTypePtr QZParser::arraySuffixType(QZTypePtr type) {
    if (!match(QZTokenKind::LBracket)) return type;
    int64_t count = 0;
    if (!check(QZTokenKind::RBracket)) count = resolveArraySizeExpr(parseExpression());
    expect(QZTokenKind::RBracket);
    if (!composedTypeFits(type)) return type;
    // A literal past 2^63 reads as negative: its bits are the count, which the analysis refuses
    // as too large, where making it 0 would leave an unsized array without a word.
    return QZArrayType::arrayOfType(std::move(type), static_cast<uint64_t>(count));
}

QZTypePtr QZParser::tryParseType() {
    if (isTypeStart(currentToken()) || looksLikeQualifierPrefixedType()) return parseType();
    return nullptr;
}

std::vector<QZTypePtr> QZParser::parseTypeList() {
    std::vector<QZTypePtr> types;
    QZTypePtr first = tryParseType();
    if (!first) return types;
    types.push_back(std::move(first));
    while (match(QZTokenKind::Comma)) {
        QZTypePtr next = tryParseType();
        if (!next) break;
        types.push_back(std::move(next));
    }
    return types;
}

bool QZParser::looksLikeQualifierPrefixedType() const {
    const QZToken& word = currentToken();
    if (word.type() != QZTokenKind::Identifier || peekToken(1).type() != QZTokenKind::Colon) {
        return false;
    }
    if (!isQualifierWord(parser_words::asciiLowercase(word.value()))) return false;
    const QZToken& after = peekToken(2);
    if (isTypeStart(after)) return true;
    return after.type() == QZTokenKind::Identifier && peekToken(3).type() == QZTokenKind::Colon;
}

// Just inside a '(' that a type begins: whether the bracket holds that type alone, its ')' closing
// right after the type's "@" marks, array suffix and failable '?', which makes the bracket a cast.
// A type keyword begins no expression, so it is always a cast; a name of a class, a struct, an
// enum or a typedef begins one too (`(M.twice(5) + 1)`, a static call), read as an expression.
bool QZParser::bracketHoldsOnlyAType() const {
    uint64_t next = 0;
    for (int i = 0; i < 2; ++i) {
        const QZToken& word = peekToken(next);
        if (word.type() != QZTokenKind::Identifier || peekToken(next + 1).type() != QZTokenKind::Colon ||
            !isQualifierWord(parser_words::asciiLowercase(word.value()))) {
            break;
        }
        next += 2;
    }
    const QZToken& base = peekToken(next);
    if (base.isTypeKeyword()) return true;
    if (!isTypeName(base)) return false;
    ++next;
    while (peekToken(next).type() == QZTokenKind::At) ++next;
    if (peekToken(next).type() == QZTokenKind::LBracket) {
        for (int64_t depth = 0;; ++next) {
            const QZTokenKind kind = peekToken(next).type();
            if (kind == QZTokenKind::LBracket) ++depth;
            if (kind == QZTokenKind::RBracket && --depth == 0) break;
            if (kind == QZTokenKind::Semicolon || kind == QZTokenKind::EndOfFile) return false;
        }
        ++next;
    }
    if (peekToken(next).type() == QZTokenKind::Question) ++next;
    const QZTokenKind closer = peekToken(next).type();
    return closer == QZTokenKind::RParen || closer == QZTokenKind::DoubleRParen;
}

// A word that names no type, followed by a name (after any "@" suffixes): "Widgte@ w" or
// "int x" can only be a declaration whose type is misspelt or does not exist, since no
// expression puts two names side by side.
bool QZParser::looksLikeUnknownTypeStart() const {
    const QZToken& word = currentToken();
    if (word.type() != QZTokenKind::Identifier) return false;
    // The tokens after the word first: nearly every statement fails there, before the type
    // names are looked up.
    uint64_t next = 1;
    while (peekToken(next).type() == QZTokenKind::At) ++next;
    if (peekToken(next).type() == QZTokenKind::Identifier) return !isTypeStart(word);
    // `List<Box> boxes`: a generic type of Java around a type of the program, which would read
    // on as two comparisons.
    if (peekToken(1).type() == QZTokenKind::Less && isTypeStart(peekToken(2)) &&
        peekToken(3).type() == QZTokenKind::Greater && peekToken(4).type() == QZTokenKind::Identifier)
        return !isTypeStart(word);
    // `char* s = "hi";` reads as a product stored into, which no right program writes: C's
    // pointer declaration with a C type word.
    if (peekToken(1).type() != QZTokenKind::Star || !isTypeOfAnotherLanguage(word)) return false;
    const QZTokenKind afterName = peekToken(3).type();
    return peekToken(2).type() == QZTokenKind::Identifier &&
           (afterName == QZTokenKind::Assign || afterName == QZTokenKind::Semicolon) && !isTypeStart(word);
}

void QZParser::reportUnknownType(const QZToken& word) {
    // A word the last error already stopped at (`if (a instanceof B)`) is the same mistake read
    // again by the routine that recovers, not a second one.
    if (diagnostics_.hasFatalError() && lastErrorPos_ == pos_ && &word == &currentToken()) return;
    error(QZFormat("unknown type '%@'", word.value()), word.location());
    noteTypeOfAnotherLanguage(word);
}

// Whether a typedef after the cursor declares the word (a typedef name is a type only after
// its typedef, so a use before it is no misspelling).
bool QZParser::typedefLaterDeclares(const std::string& word) const {
    bool inTypedef = false;
    for (uint64_t offset = 1;; ++offset) {
        const QZToken& token = peekToken(offset);
        switch (token.type()) {
            case QZTokenKind::EndOfFile: return false;
            case QZTokenKind::Typedef: inTypedef = true; break;
            case QZTokenKind::Semicolon: inTypedef = false; break;
            case QZTokenKind::Identifier:
                if (inTypedef && token.value() == word) return true;
                break;
            default: break;
        }
    }
}

// An array size is an integer constant expression: written numbers (and so #defines of them),
// sizeof of a type of known width, enum members declared before it, and the operators over them.
// A sizeof is the size the backend lays the type out with, so that `u8 buf[sizeof(S)]` holds a
// copy of an S on each backend.
// One that does not fold, or folds below zero, is reported with the others after the parse, and
// the array is given one element meanwhile, so that the parse goes on to find them.
int64_t QZParser::resolveArraySizeExpr(const QZNodePtr& expr) {
    // A written count is never negative: past 63 bits its bits stand for the count it writes.
    if (auto literal = QZNodeCast<QZLiteralIntNode>(expr)) return literal->intValue();
    if (!expr) return 0;  // the expression's own error is reported
    int64_t value = 0;
    QZFloatFormatsDiffer differs = QZFloatFormatsDiffer::No;
    const QZIntegerFold folded = foldConstant(expr, &value, &differs);
    if (folded == QZIntegerFold::Folded) {
        warnWrittenNumbersPastWidestType(expr);
        if (value >= 0) return value;
        // Taken as a count, a negative size would read as some 2^64 elements: say what it is.
        arraySizesNotConstant_.emplace_back(
            QZFormat("Array size %ld is negative: give the array a size of at least 1", value),
            expr->location());
        return 1;
    }
    if (auto typeName = folded == QZIntegerFold::NotConstant ? typeNameAsValueIn(expr) : std::nullopt) {
        arraySizesNotConstant_.push_back(std::move(*typeName));
        return 1;
    }
    std::string message = "Array size divides by zero";
    if (differs != QZFloatFormatsDiffer::No) {
        message = QZFormat("Array size %@", QZFloatFormatsDifferWords(differs));
    } else if (folded != QZIntegerFold::DivisionByZero) {
        std::string detail;
        if (auto ident = QZNodeCast<QZIdentifierNode>(expr)) {
            detail = QZFormat(" (%@ is not a constant — check for typos or missing #define)",
                              QZFormat("'%@'", ident->identName()));
        }
        message = QZFormat("Array size must be a constant integer expression%@", detail);
    }
    arraySizesNotConstant_.emplace_back(std::move(message), expr->location());
    return 1;
}

// A constant expression read while parsing, folded through that folder; `differs` is set where
// the 6502's float format and arm64's would give it two values.
QZIntegerFold QZParser::foldConstant(const QZNodePtr& expr, int64_t* value, QZFloatFormatsDiffer* differs) const {
    QZFloatFolder folder = constantFolder();
    folder.formatsDiffer = differs;
    return QZFoldIntegerConstant(expr, value, folder.names, folder.folds(), folder.widths, folder.typesOfNames);
}

// Written numbers compute in the type their value needs, up to 32 bits, in a size or a member as
// in a body: past those only the low bits are left, which is said at the operator.
void QZParser::warnWrittenNumbersPastWidestType(const QZNodePtr& expr) const {
    const QZConstantExpressionTypes types(expr, constantFolder().names);
    for (const auto& [node, result] : types.pastWidestType())
        diagnostics_.emitWarning(QZWrittenNumberPastWidestTypeWarning(node, result), node->location());
}

QZFloatFolder QZParser::constantFolder() const {
    QZFloatFolder folder;
    // A member of an enum declared whole is a value of the enum's type; one named inside its own
    // enum's list has no type yet and counts as its number.
    folder.names = [this](const std::string& name) -> std::optional<QZNamedConstant> {
        auto member = enumMemberValues_.find(name);
        if (member == enumMemberValues_.end()) return std::nullopt;
        auto type = enumMemberTypes_.find(name);
        return QZNamedConstant(member->second, type == enumMemberTypes_.end() ? nullptr : type->second);
    };
    folder.widths = targetWidths_;
    if (openBlocks_.empty() && !inClassBody_) {
        folder.typesOfNames = [this](const std::string& name) -> QZTypePtr {
            auto global = globalTypes_.find(name);
            return global == globalTypes_.end() ? nullptr : global->second;
        };
    }
    return folder;
}

void QZParser::reportArraySizesNotConstant() {
    for (const auto& [message, location] : arraySizesNotConstant_) error(message, location);
    arraySizesNotConstant_.clear();
}

QZNodeRef<QZFunctionDeclNode> QZParser::parseFunctionDeclWithReturnTypes(
    std::vector<QZTypePtr> returnTypes, const std::string& name, const QZSourceLocation& location) {
    match(QZTokenKind::LParen);

    QZParamList params;
    bool isVarArgs = false;
    if (check(QZTokenKind::Void) && (peekToken(1).type() == QZTokenKind::RParen ||
                                      peekToken(1).type() == QZTokenKind::DoubleRParen)) {
        advance();
    } else if (!check(QZTokenKind::RParen)) {
        bool unnamedReported = false;
        while (!check(QZTokenKind::RParen) && !check(QZTokenKind::EndOfFile)) {
            if (match(QZTokenKind::Ellipsis)) {
                isVarArgs = true;
                break;
            }
            QZTypePtr type = parseType();
            // `u16 area(u8, u8);`: C's unnamed parameters are one mistake, reported once.
            if (check(QZTokenKind::Comma) || check(QZTokenKind::RParen) || check(QZTokenKind::DoubleRParen)) {
                if (!unnamedReported) {
                    error(QZFormat("Expected '%@' but found '%@'", QZTokenTypeName(QZTokenKind::Identifier),
                                   currentToken().value()),
                          currentLocation());
                    diagnostics_.emitNote("every parameter has a name, in a prototype too: 'u16 area(u8 w, u8 h);'",
                                          currentLocation());
                    unnamedReported = true;
                }
            } else if (auto nameToken = expectName("parameter")) {
                refuseNameOfAType(*nameToken, "parameter", true);
                params.push_back(makeNode<QZParamNode>(type, QZSharedName(*nameToken),
                                                               nameToken->location()));
            }
            // C++'s default argument (`u8 x = 5`): one error, and the parameter list reads on.
            if (check(QZTokenKind::Assign)) {
                error("a parameter takes no default value in qz: leave ' = ...' out, and declare an overload with "
                      "fewer parameters that calls this one with the value",
                      currentLocation());
                advance();
                parseExpression();
            }
            if (!match(QZTokenKind::Comma)) break;
        }
    }
    expect(QZTokenKind::RParen);

    QZStackConvention convention = QZStackConvention::Default;
    bool isNaked = false, needsOS = false, isIrq = false, isVbi = false;
    QZFunctionPlacement placement = QZFunctionPlacement::None;
    std::optional<std::string> cloakedRegionId;
    if (match(QZTokenKind::Colon)) {
        while (check(QZTokenKind::Identifier)) {
            const QZToken& word = advance();
            std::string lower = parser_words::asciiLowercase(word.value());
            if (lower == "qzcstack") {
                convention = QZStackConvention::QzcStack;
            } else if (lower == "hwstack") {
                convention = QZStackConvention::HwStack;
            } else if (lower == "naked") {
                isNaked = true;
            } else if (lower == "needsos") {
                needsOS = true;
            } else if (lower == "irq") {
                isIrq = true;
            } else if (lower == "vbi") {
                isVbi = true;
            } else if (lower == "banked") {
                placement = QZFunctionPlacement::Banked;
            } else if (lower == "shadow") {
                placement = QZFunctionPlacement::Shadow;
            } else if (lower == "main") {
                placement = QZFunctionPlacement::Main;
            } else if (lower == "cloaked") {
                placement = QZFunctionPlacement::Cloaked;
                if (match(QZTokenKind::LParen)) {
                    if (check(QZTokenKind::Identifier)) {
                        cloakedRegionId = advance().value();
                    } else {
                        error(":cloaked(<id>) expects an identifier inside the parens",
                              word.location());
                    }
                    if (!match(QZTokenKind::RParen)) {
                        error(":cloaked(<id>) — missing closing ')'", word.location());
                    }
                }
            } else {
                diagnostics_.emitWarning(QZFormat("Unknown annotation '%@'", word.value()),
                                         QZWarningCategory::UnknownAnnotation, word.location());
            }
            if (!match(QZTokenKind::Comma)) break;
        }
    }

    if (int(isNaked) + int(isIrq) + int(isVbi) > 1) {
        error("function annotations :naked / :irq / :vbi are mutually exclusive", location);
    }
    if ((isIrq || isVbi) && placement == QZFunctionPlacement::Banked) {
        error(":banked is incompatible with :irq / :vbi (handlers must sit at a stable address)",
              location);
    }

    QZNodeRef<QZBlockNode> body;
    if (checkBlockOpen()) {
        body = parseBlock();
    } else {
        match(QZTokenKind::Semicolon);
    }
    forgetNamesOutOfReach();

    auto fn = makeNode<QZFunctionDeclNode>(name, std::move(returnTypes), std::move(params),
                                                   isVarArgs, std::move(body), location);
    fn->setStackConvention(convention);
    fn->setIsNaked(isNaked);
    fn->setNeedsOS(needsOS);
    fn->setIsIrq(isIrq);
    fn->setIsVbi(isVbi);
    fn->setPlacement(placement);
    fn->setCloakedRegionId(cloakedRegionId);
    return fn;
}
