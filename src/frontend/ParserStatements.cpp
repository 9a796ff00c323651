// Statements: blocks in both spellings ("{ }" and "(( ))", which may be mixed), the dispatch
// of one statement by its first token, local declarations with modifiers, several names and
// constructor arguments, initialisers, if, while, switch, return, delete/retain/release, tuple
// assignment and expression statements.
//
// After any error the block, switch and list loops stop at once, so one mistake ends the
// enclosing declaration instead of cascading through the rest of the body.
#include <algorithm>

#include "common/Format.h"
#include "frontend/ArrayType.h"
#include "frontend/Parser.h"

bool QZParser::checkBlockOpen() const {
    return check(QZTokenKind::LBrace) || check(QZTokenKind::DoubleLParen);
}

bool QZParser::checkBlockClose() const {
    return check(QZTokenKind::RBrace) || check(QZTokenKind::DoubleRParen);
}

void QZParser::expectBlockOpen() {
    if (checkBlockOpen()) {
        openBlock(advance());
    } else {
        error("Expected '{' or '((' to begin block", currentLocation());
    }
}

std::string QZParser::unclosedBlockMessage(const OpenBlock& block) const {
    const char* closer = block.doubled ? "))" : "}";
    const char* opener = block.doubled ? "((" : "{";
    if (block.at.filename() != currentLocation().filename())
        return QZFormat("Expected '%@' to close the '%@' at %@:%lu", closer, opener, block.at.filename(), block.at.line());
    return QZFormat("Expected '%@' to close the '%@' at line %lu", closer, opener, block.at.line());
}

void QZParser::expectBlockClose() {
    std::optional<OpenBlock> opened;
    if (!openBlocks_.empty()) {
        opened = openBlocks_.back();
        openBlocks_.pop_back();
    }
    forgetNamesOutOfReach();
    if (checkBlockClose()) {
        advance();
    } else if (!diagnostics_.hasFatalError()) {  // (unwinding after an error: see `expect`)
        error(opened ? unclosedBlockMessage(*opened) : std::string("Expected '}' to end block"), currentLocation());
    }
}

bool QZParser::functionDefinitionFollows() {
    if (!looksLikeFunctionDecl()) return false;
    const uint64_t saved = pos_;
    parseTypeListLookahead();
    uint64_t at = pos_ + 1;  // the '(' after the name
    pos_ = saved;
    // The parameter list, to its ')': a '{' right after it opens a function's body.
    int64_t depth = 0;
    for (const QZToken* token = tokenAt(at); token; token = tokenAt(++at)) {
        switch (token->type()) {
            case QZTokenKind::LParen: ++depth; break;
            case QZTokenKind::DoubleLParen: depth += 2; break;
            case QZTokenKind::RParen: --depth; break;
            case QZTokenKind::DoubleRParen: depth -= 2; break;
            case QZTokenKind::Semicolon:
            case QZTokenKind::LBrace:
            case QZTokenKind::RBrace:
            case QZTokenKind::EndOfFile: return false;
            default: break;
        }
        if (depth <= 0) {
            const QZToken* next = tokenAt(at + 1);
            return next && next->type() == QZTokenKind::LBrace;
        }
    }
    return false;
}

bool QZParser::reportFunctionInsideOpenBlock() {
    if (openBlocks_.empty() || !functionDefinitionFollows()) return false;
    error(QZFormat("%@ before this function: a function cannot stand inside a block",
                   unclosedBlockMessage(openBlocks_.back())),
          currentLocation());
    return true;
}

QZNodeRef<QZBlockNode> QZParser::parseBlock() {
    const QZToken& opener = advance();
    QZSourceLocation at = opener.location();
    openBlock(opener);
    QZNodeList statements;
    while (!checkBlockClose() && !check(QZTokenKind::EndOfFile) && !diagnostics_.hasFatalError()) {
        if (QZNodePtr statement = parseStatement()) statements.push_back(std::move(statement));
    }
    expectBlockClose();
    return makeNode<QZBlockNode>(std::move(statements), at);
}

namespace {

// Whether the statement brings a name into scope: a variable (alone, in a list, or among a tuple
// assignment's targets) or a type.
bool statementDeclares(const QZNodePtr& statement) {
    switch (statement->nodeKind()) {
    case QZNodeKind::VariableDecl:
    case QZNodeKind::StructDecl:
    case QZNodeKind::Typedef:
    case QZNodeKind::EnumDecl: return true;
    case QZNodeKind::Block: return static_cast<const QZBlockNode&>(*statement).isDeclList();
    case QZNodeKind::TupleAssign: {
        const auto& targets = static_cast<const QZTupleAssignNode&>(*statement).targets();
        return std::any_of(targets.begin(), targets.end(), [](const QZNodePtr& target) {
            return target && target->nodeKind() == QZNodeKind::VariableDecl;
        });
    }
    default: return false;
    }
}

}  // namespace

// The body of an if, else, while or for: a block when an opener follows, else one statement. A
// declaration standing alone as the body has the body as its scope, as if it were braced: the
// name ends with the body (for the parser's names too, a typedef's or a local's), and so does an
// object the declaration holds.
QZNodePtr QZParser::parseBodyStatement() {
    if (checkBlockOpen() && !parenthesesBeginExpression()) return parseBlock();
    // `while (i < n);` runs nothing but its condition, as in C: accepted, and said, since the
    // block after it was most likely meant as the body.
    if (check(QZTokenKind::Semicolon)) {
        diagnostics_.emitWarning("the ';' right after ')' is the whole body: remove it if the statement after it "
                                 "is meant as the body",
                                 currentLocation());
    }
    ++bracelessBodies_;
    QZNodePtr statement = parseStatement();
    --bracelessBodies_;
    forgetNamesOutOfReach();
    if (!statement || !statementDeclares(statement)) return statement;
    QZSourceLocation at = statement->location();
    QZNodeList statements;
    statements.push_back(std::move(statement));
    return makeNode<QZBlockNode>(std::move(statements), at);
}

QZNodePtr QZParser::parseStatement() {
    NestingGuard guard(*this);
    if (guard.tooDeep()) return nullptr;

    const QZToken& t = currentToken();
    if (!openBlocks_.empty() && isTypeStart(t) && reportFunctionInsideOpenBlock()) return nullptr;
    switch (t.type()) {
        case QZTokenKind::If: return parseIf();
        case QZTokenKind::While: return parseWhile();
        case QZTokenKind::For: return parseFor();
        case QZTokenKind::Return: return parseReturn();
        case QZTokenKind::Break: {
            QZSourceLocation at = advance().location();
            expect(QZTokenKind::Semicolon);
            return makeNode<QZBreakNode>(at);
        }
        case QZTokenKind::Continue: {
            QZSourceLocation at = advance().location();
            expect(QZTokenKind::Semicolon);
            return makeNode<QZContinueNode>(at);
        }
        case QZTokenKind::Semicolon: {
            // An empty statement (`;;`), as in C and Java.
            QZSourceLocation at = advance().location();
            return makeNode<QZBlockNode>(QZNodeList{}, at);
        }
        case QZTokenKind::Struct:
            // `struct Item it;`: C's way of naming a struct type, read as `Item it;`.
            if (peekToken(1).type() == QZTokenKind::Identifier && peekToken(2).type() == QZTokenKind::Identifier) {
                error("Expected '{' or '((' to begin block", peekToken(2).location());
                diagnostics_.emitNote(QZFormat("a struct's name is its type: write '%@ %@;'", peekToken(1).value(),
                                               peekToken(2).value()),
                                      peekToken(2).location());
                advance();
                return parseVarDeclStatement();
            }
            return parseStructDecl(true);
        case QZTokenKind::Typedef: return parseTypedef();
        case QZTokenKind::Enum: return parseEnumDecl();
        case QZTokenKind::Delete:
        case QZTokenKind::Retain:
        case QZTokenKind::Release:
            if (!ownRefOpFunctions_.count(t.type()) && !(inClassBody_ && refOpMethods_.count(t.type())) &&
                !looksLikeRefopFunctionCall()) {
                QZRefOp op = t.type() == QZTokenKind::Delete   ? QZRefOp::Delete
                             : t.type() == QZTokenKind::Retain ? QZRefOp::Retain
                                                               : QZRefOp::Release;
                return parseRefOp(op);
            }
            break;
        case QZTokenKind::Asm: return parseAsmBlock();
        case QZTokenKind::LBrace: return parseBlock();
        case QZTokenKind::DoubleLParen:
            if (!parenthesesBeginExpression()) return parseBlock();
            break;
        case QZTokenKind::Switch: return parseSwitch();
        default: break;
    }

    if (t.type() == QZTokenKind::LParen && looksLikeTupleAssign()) return parseTupleAssign();

    bool isDeclaration = false;
    switch (t.type()) {
        case QZTokenKind::Volatile:
        case QZTokenKind::Register:
        case QZTokenKind::Static:
        case QZTokenKind::Global: isDeclaration = true; break;
        default: {
            // A type name followed by "." begins an expression ("ClassName.method()"); the
            // type keywords are registered names too, so the same holds for them.
            bool typeName = isTypeName(t);
            if (typeName || t.isTypeKeyword()) {
                isDeclaration = !(typeName && peekToken(1).type() == QZTokenKind::Dot);
            }
        }
    }
    if (!isDeclaration) isDeclaration = looksLikeQualifierPrefixedType();
    if (isDeclaration) return parseVarDeclStatement();
    // Python's `elif` after an if's block: reported at the word, and read as the `else if` it
    // means (elsewhere `elif(x);` may call a function of that name).
    const QZToken* before = pos_ > 0 ? tokenAt(pos_ - 1) : nullptr;
    if (t.type() == QZTokenKind::Identifier && t.value() == "elif" && peekToken(1).type() == QZTokenKind::LParen &&
        before && (before->type() == QZTokenKind::RBrace || before->type() == QZTokenKind::DoubleRParen)) {
        error("'elif' is not a word of qz", t.location());
        diagnostics_.emitNote("write 'else if (...)'", t.location());
        return parseIf();
    }
    if (looksLikeUnknownTypeStart()) {
        reportUnknownType(t);
        return nullptr;
    }

    QZSourceLocation at = currentLocation();
    const bool openedByDoubleParenthesis = t.type() == QZTokenKind::DoubleLParen;
    QZNodePtr expression = parseExpression();
    if (!expression) return nullptr;
    if (!expect(QZTokenKind::Semicolon) && openedByDoubleParenthesis) {
        // The one reading of "((" that is a guess: no ';' inside made it an expression.
        diagnostics_.emitNote("'((' began an expression here, as no ';' stands before its closing parenthesis: "
                              "a block of statements ends each with ';', '(( x = 0; ))'",
                              at);
    }
    return makeNode<QZExpressionStatementNode>(std::move(expression), at);
}

QZNodePtr QZParser::parseVarDeclStatement(const char* declares) {
    QZSourceLocation at = currentLocation();
    bool isVolatile = false, isRegister = false, isStatic = false, isGlobal = false;
    for (bool more = true; more;) {
        switch (currentToken().type()) {
            case QZTokenKind::Volatile: isVolatile = true; advance(); break;
            case QZTokenKind::Register: isRegister = true; advance(); break;
            case QZTokenKind::Static: isStatic = true; advance(); break;
            case QZTokenKind::Global: isGlobal = true; advance(); break;
            default: more = false;
        }
    }

    // As in C, an array suffix belongs to the name it follows: `u8 buf[10], n;` makes n a u8.
    const QZTypePtr baseType = parseType();
    auto nameToken = expectName("variable");
    if (!nameToken) return nullptr;
    if (declares) refuseNameOfAType(*nameToken, declares);
    QZTypePtr type = arraySuffixType(baseType);

    QZNodePtr init;
    std::optional<QZNodeList> constructorArgs;
    if (match(QZTokenKind::Assign)) {
        init = parseInitialiser();
    } else if (check(QZTokenKind::LParen)) {
        match(QZTokenKind::LParen);
        QZNodeList args = parseArgList();
        expect(QZTokenKind::RParen);
        constructorArgs = std::move(args);
    }

    auto makeVar = [&](QZSharedName name, QZTypePtr varType, QZNodePtr initialiser, const QZSourceLocation& loc) {
        auto var = makeNode<QZVariableDeclNode>(std::move(name), std::move(varType), std::move(initialiser), loc);
        var->setIsVolatile(isVolatile);
        var->setIsRegister(isRegister);
        var->setIsStatic(isStatic);
        var->setIsGlobal(isGlobal);
        return var;
    };

    auto first = makeVar(QZSharedName(*nameToken), type, init, at);
    first->setConstructorArgs(constructorArgs);
    QZNodeList declarations{first};
    while (match(QZTokenKind::Comma)) {
        auto next = expectName("variable");
        if (!next) break;
        if (declares) refuseNameOfAType(*next, declares);
        QZTypePtr nextType = arraySuffixType(baseType);
        QZNodePtr nextInit;
        if (match(QZTokenKind::Assign)) nextInit = parseInitialiser();
        declarations.push_back(makeVar(QZSharedName(*next), std::move(nextType), nextInit, next->location()));
    }
    expect(QZTokenKind::Semicolon);

    if (constructorArgs) {
        auto receiver = makeNode<QZIdentifierNode>(QZSharedName(*nameToken), nameToken->location());
        auto initCall = makeNode<QZMethodCallExprNode>(receiver, "init", *constructorArgs, at);
        initCall->setStartsDeclaredInstance(true);
        declarations.push_back(makeNode<QZExpressionStatementNode>(initCall, at));
    } else if (declarations.size() == 1) {
        return first;
    }
    auto list = makeNode<QZBlockNode>(std::move(declarations), at);
    list->setIsDeclList(true);
    return list;
}

QZNodePtr QZParser::parseInitialiser() {
    if (check(QZTokenKind::LBracket) || check(QZTokenKind::LBrace)) return parseListInitialiser();
    QZSourceLocation at = currentLocation();
    QZNodePtr start = parseExpression();
    if (check(QZTokenKind::DotDot) || check(QZTokenKind::Ellipsis)) {
        bool inclusive = check(QZTokenKind::Ellipsis);
        advance();
        QZNodePtr end = parseExpression();
        return makeNode<QZRangeExprNode>(std::move(start), std::move(end), inclusive, at);
    }
    return start;
}

// "[a, b, [c, d]]" or "{...}": a block of element expressions, nested lists as nested blocks.
QZNodePtr QZParser::parseListInitialiser() {
    NestingGuard guard(*this);
    if (guard.tooDeep()) return nullptr;

    QZSourceLocation at = currentLocation();
    QZTokenKind closer = check(QZTokenKind::LBracket) ? QZTokenKind::RBracket : QZTokenKind::RBrace;
    advance();
    QZNodeList elements;
    const uint64_t outerElementStart = listElementStart_;
    const bool commasLeftOut = listLeavesOutCommas();
    std::string binaryElementReason;
    while (!check(closer) && !check(QZTokenKind::EndOfFile) && !diagnostics_.hasFatalError()) {
        const uint64_t elementStart = pos_;
        listElementStart_ = commasLeftOut ? pos_ : kNoListElement;
        const bool nested = check(QZTokenKind::LBracket) || check(QZTokenKind::LBrace);
        QZNodePtr element = nested ? parseListInitialiser() : parseExpression();
        if (element && commasLeftOut && !nested) {
            std::string reason = warnOfBinaryElementAfter(elementStart);
            if (binaryElementReason.empty()) binaryElementReason = std::move(reason);
        }
        if (element) elements.push_back(std::move(element));
        if (refuseWordRunIntoNumber(closer)) break;
        match(QZTokenKind::Comma);
    }
    listElementStart_ = outerElementStart;
    advance();
    auto list = makeNode<QZBlockNode>(std::move(elements), at);
    list->setBinaryElementReason(std::move(binaryElementReason));
    return list;
}

// An else-if chain is read in a loop, one arm after the other: it is as long as the user's
// list of cases and nests nothing the user nested, so it takes one level of the nesting bound.
// The tree is built from the last arm back, each arm's if the else of the one before.
QZNodeRef<QZIfNode> QZParser::parseIf() {
    NestingGuard guard(*this);
    if (guard.tooDeep()) return nullptr;

    struct Arm {
        QZSourceLocation at;
        QZNodePtr condition;
        QZNodePtr thenPart;
    };
    std::vector<Arm> arms;
    QZNodePtr elsePart;
    for (;;) {
        QZSourceLocation at = advance().location();  // the 'if' (or the 'elif' reported)
        QZNodePtr condition = parseCondition();
        arms.push_back({at, std::move(condition), parseBodyStatement()});
        if (!match(QZTokenKind::Else)) break;
        if (!check(QZTokenKind::If) || diagnostics_.hasFatalError()) {
            elsePart = parseBodyStatement();
            break;
        }
    }
    QZNodeRef<QZIfNode> chain;
    for (auto arm = arms.rbegin(); arm != arms.rend(); ++arm) {
        chain = makeNode<QZIfNode>(std::move(arm->condition), std::move(arm->thenPart), std::move(elsePart), arm->at);
        elsePart = chain;
    }
    return chain;
}

QZNodeRef<QZWhileNode> QZParser::parseWhile() {
    QZSourceLocation at = advance().location();
    QZNodePtr condition = parseCondition();
    QZNodePtr body = parseBodyStatement();
    return makeNode<QZWhileNode>(std::move(condition), std::move(body), at);
}

std::optional<QZCaseLabel> QZParser::parseCaseLabel() {
    QZSourceLocation at = currentLocation();
    if (match(QZTokenKind::DotDot)) {
        return QZCaseLabel::withRange(nullptr, parseExpression(), at);
    }
    QZNodePtr value = parseExpression();
    if (match(QZTokenKind::DotDot)) {
        if (check(QZTokenKind::Colon)) return QZCaseLabel::withRange(value, nullptr, at);
        return QZCaseLabel::withRange(value, parseExpression(), at);
    }
    if (!value) return std::nullopt;
    return QZCaseLabel::withSingleValue(value, at);
}

QZNodeRef<QZSwitchNode> QZParser::parseSwitch() {
    QZSourceLocation at = advance().location();
    expect(QZTokenKind::LParen);
    QZNodePtr subject = parseExpression();
    expect(QZTokenKind::RParen);
    if (!checkBlockOpen()) {
        error("expected '{' or '((' after switch (...)", currentLocation());
        return nullptr;
    }
    openBlock(advance());

    std::vector<QZSwitchCase> cases;
    std::vector<QZCaseLabel> labels;
    QZNodeList body;
    bool isDefault = false, armOpen = false;
    QZSourceLocation armAt;
    auto closeArm = [&] {
        cases.emplace_back(std::move(labels), std::move(body), isDefault, armAt);
        labels.clear();
        body.clear();
        isDefault = false;
        armOpen = false;
    };

    while (!checkBlockClose() && !check(QZTokenKind::EndOfFile) && !diagnostics_.hasFatalError()) {
        QZTokenKind kind = currentToken().type();
        if (kind != QZTokenKind::Case && kind != QZTokenKind::Default) {
            if (!armOpen) {
                error("statement before first 'case' in switch body", currentLocation());
                parseStatement();
            } else if (QZNodePtr statement = parseStatement()) {
                body.push_back(std::move(statement));
            }
            continue;
        }
        if (armOpen && !body.empty()) closeArm();
        if (!armOpen) {
            armOpen = true;
            armAt = currentLocation();
        }
        advance();
        if (kind == QZTokenKind::Default) {
            isDefault = true;
        } else if (auto label = parseCaseLabel()) {
            labels.push_back(std::move(*label));
        }
        expect(QZTokenKind::Colon);
    }
    if (armOpen) closeArm();
    expectBlockClose();
    // The arms live as long as the tree: no room to spare past the last one.
    cases.shrink_to_fit();
    return makeNode<QZSwitchNode>(std::move(subject), std::move(cases), at);
}

QZNodeRef<QZReturnNode> QZParser::parseReturn() {
    QZSourceLocation at = advance().location();
    QZNodeList values;
    if (!check(QZTokenKind::Semicolon)) {
        if (QZNodePtr value = parseExpression()) values.push_back(std::move(value));
        while (match(QZTokenKind::Comma)) {
            if (QZNodePtr value = parseExpression()) values.push_back(std::move(value));
        }
    }
    expect(QZTokenKind::Semicolon);
    return makeNode<QZReturnNode>(std::move(values), at);
}

bool QZParser::looksLikeRefopFunctionCall() const {
    if (peekToken(1).type() != QZTokenKind::LParen) return false;
    if (peekToken(2).type() == QZTokenKind::RParen) return true;
    int64_t depth = 1;
    bool sawComma = false;
    for (uint64_t i = pos_ + 2; i < tokens_.size() && depth > 0; ++i) {
        switch (tokens_[i].type()) {
            case QZTokenKind::LParen: depth += 1; break;
            case QZTokenKind::DoubleLParen: depth += 2; break;
            case QZTokenKind::RParen: depth -= 1; break;
            case QZTokenKind::DoubleRParen: depth -= 2; break;
            case QZTokenKind::Comma:
                if (depth == 1) sawComma = true;
                break;
            case QZTokenKind::Semicolon:
            case QZTokenKind::EndOfFile: return false;
            default: break;
        }
    }
    return sawComma;
}

QZNodeRef<QZDeleteNode> QZParser::parseRefOp(QZRefOp op) {
    QZSourceLocation at = advance().location();
    QZNodePtr operand = parseExpression();
    expect(QZTokenKind::Semicolon);
    return makeNode<QZDeleteNode>(std::move(operand), op, at);
}

// `(a, b) = f();` or `(u8 q, u8 r) = divide(7, 2);`: names, types and commas between the
// parentheses, then '='. A target may also be a field or an element (`(box.s, ws[i]) = f();`),
// which the analysis refuses by name; with one of those a comma is needed, since `(p.x) = 0`
// and `(a[i]) = 0` are parenthesised places. Anything else there (`(x) = 0`, `(p->n) = 1`, a
// cast) begins an expression.
bool QZParser::looksLikeTupleAssign() const {
    uint64_t words = 0;
    bool sawComma = false, sawPlace = false;
    int64_t brackets = 0;
    for (uint64_t offset = 1;; ++offset) {
        const QZToken& token = peekToken(offset);
        if (brackets > 0) {
            // An index is any expression up to its closing bracket.
            switch (token.type()) {
                case QZTokenKind::LBracket: ++brackets; break;
                case QZTokenKind::RBracket: --brackets; break;
                case QZTokenKind::Semicolon:
                case QZTokenKind::LBrace:
                case QZTokenKind::RBrace:
                case QZTokenKind::EndOfFile: return false;
                default: break;
            }
            continue;
        }
        switch (token.type()) {
            case QZTokenKind::RParen:
                return (sawComma || (words > 1 && !sawPlace)) && peekToken(offset + 1).type() == QZTokenKind::Assign;
            case QZTokenKind::Comma: sawComma = true; break;
            case QZTokenKind::Identifier: ++words; break;
            case QZTokenKind::At:
            case QZTokenKind::Colon: break;  // a pointer type, a placement qualifier
            case QZTokenKind::Dot:
            case QZTokenKind::Arrow: sawPlace = true; break;
            case QZTokenKind::LBracket:
                sawPlace = true;
                ++brackets;
                break;
            default:
                if (!token.isTypeKeyword()) return false;
                ++words;
        }
    }
}

// At "((" opening a statement: a block of statements, or the first two parentheses of an
// expression (`((x) = 0);`, as a C macro expands, `((Rec@)p)->id = 1;`). An expression holds no
// ';' and no braces, so the first of those before the parentheses close makes it a block, as
// does an empty "(( ))".
bool QZParser::parenthesesBeginExpression() const {
    if (!check(QZTokenKind::DoubleLParen)) return false;
    int64_t depth = 0;
    for (uint64_t offset = 0;; ++offset) {
        const QZToken& token = peekToken(offset);
        switch (token.type()) {
            case QZTokenKind::DoubleLParen:
                if (peekToken(offset + 1).type() == QZTokenKind::DoubleRParen) return false;
                depth += 2;
                break;
            case QZTokenKind::LParen: ++depth; break;
            case QZTokenKind::RParen: --depth; break;
            case QZTokenKind::DoubleRParen: depth -= 2; break;
            case QZTokenKind::Semicolon:
            case QZTokenKind::LBrace:
            case QZTokenKind::RBrace:
            case QZTokenKind::EndOfFile: return false;
            default: break;
        }
        if (depth <= 0) return true;
    }
}

QZNodeRef<QZTupleAssignNode> QZParser::parseTupleAssign() {
    QZSourceLocation at = currentLocation();
    match(QZTokenKind::LParen);
    QZNodeList targets;
    while (!check(QZTokenKind::RParen) && !check(QZTokenKind::EndOfFile) &&
           !diagnostics_.hasFatalError()) {
        // A type may begin with its qualifiers (`weak:Item@ w`), as a declaration's does.
        if (isTypeStart(currentToken()) || looksLikeQualifierPrefixedType()) {
            QZTypePtr type = parseType();
            if (auto name = expect(QZTokenKind::Identifier)) {
                refuseNameOfAType(*name, "variable");
                targets.push_back(makeNode<QZVariableDeclNode>(QZSharedName(*name), type, nullptr,
                                                               name->location()));
            }
        } else if (check(QZTokenKind::Identifier)) {
            // A name, or a field or element of one, which the analysis refuses as a target.
            if (QZNodePtr target = parsePostfix()) targets.push_back(std::move(target));
        } else {
            expect(QZTokenKind::Identifier);
        }
        match(QZTokenKind::Comma);
    }
    expect(QZTokenKind::RParen);
    expect(QZTokenKind::Assign);
    parsingTupleSource_ = true;
    QZNodePtr source = parseExpression();
    parsingTupleSource_ = false;
    expect(QZTokenKind::Semicolon);
    return makeNode<QZTupleAssignNode>(std::move(targets), std::move(source), at);
}
