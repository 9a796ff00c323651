// The parser object, its token cursor, the reserved words, the nesting guard and the entry
// point. Everything else reads tokens only through the cursor operations defined here.
#include "common/AssertionFailure.h"
#include "common/Format.h"
#include "frontend/Parser.h"

QZParser::QZParser(std::vector<QZToken> tokens, std::shared_ptr<QZTypeTable> typeTable,
                   QZDiagnosticEngine& diagnostics)
    : QZParser(QZTokenList(std::move(tokens)), std::move(typeTable), diagnostics) {}

QZParser::QZParser(QZTokenList tokens, std::shared_ptr<QZTypeTable> typeTable,
                   QZDiagnosticEngine& diagnostics)
    : tokens_(std::move(tokens)), typeTable_(std::move(typeTable)), diagnostics_(diagnostics) {
    QZ_REQUIRE_MSG(typeTable_ != nullptr, "QZParser needs a type table");
    QZ_REQUIRE_MSG(tokens_.firstKept() == 0, "QZParser needs every token of its list");
    ensureEndOfFile();
}

// The cursor relies on a final end-of-file token; a list without one gets it here.
void QZParser::ensureEndOfFile() {
    if (tokens_.empty() || tokens_.back().type() != QZTokenKind::EndOfFile) {
        QZSourceLocation end = tokens_.empty() ? QZSourceLocation("", 1, 1) : tokens_.back().location();
        tokens_.emplace_back(QZTokenKind::EndOfFile, "", end);
    }
}

void QZParser::setTokens(std::vector<QZToken> tokens) {
    tokens_ = QZTokenList(std::move(tokens));
    ensureEndOfFile();
    pos_ = 0;
}

void QZParser::setTypeTable(std::shared_ptr<QZTypeTable> table) {
    QZ_REQUIRE_MSG(table != nullptr, "QZParser needs a type table");
    typeTable_ = std::move(table);
}

const std::set<std::string>& QZParser::reservedWords() {
    static const std::set<std::string> words = {
        "auto",   "break",    "case",     "char",   "const",    "continue", "default",
        "do",     "else",     "enum",     "extern", "float",    "for",      "goto",
        "if",     "inline",   "int",      "long",   "register", "restrict", "return",
        "short",  "signed",   "sizeof",   "static", "struct",   "switch",   "typedef",
        "union",  "unsigned", "void",     "volatile", "while",
    };
    return words;
}

QZParser::NestingGuard::NestingGuard(QZParser& parser) : parser_(parser) {
    if (++parser_.nestingDepth_ > kMaxNestingDepth) {
        // The routine returns at once, so the depth never passes the bound by more than one;
        // the levels above see the fatal flag and unwind.
        tooDeep_ = true;
        parser_.error(QZFormat("Nesting too deep (more than %lu levels)", kMaxNestingDepth),
                      parser_.currentLocation());
    }
}

void QZParser::error(const std::string& message, const QZSourceLocation& location) {
    lastErrorPos_ = pos_;
    diagnostics_.emitError(message, location);
    noteHabitAt(location);
}

bool QZParser::match(QZTokenKind kind) {
    // The current token is looked up once: every parse routine comes through here.
    const QZTokenKind current = currentToken().type();
    if (current == kind) {
        advance();
        return true;
    }
    if (kind == QZTokenKind::RParen && current == QZTokenKind::DoubleRParen) {
        splitHalf(QZTokenKind::RParen, ")");
        return true;
    }
    if (kind == QZTokenKind::LParen && current == QZTokenKind::DoubleLParen) {
        splitHalf(QZTokenKind::LParen, "(");
        return true;
    }
    return false;
}

// Takes the first half of the doubled parenthesis at the cursor: the second half becomes the
// current token, one column on from the pair (where it stands in the text, so that a cast or a
// group it opens is reported there). The pair itself is kept for `expect` to hand out.
void QZParser::splitHalf(QZTokenKind half, const char* text) {
    lastSplitPair_ = std::move(tokens_[pos_]);
    splitPairs_.insert(pos_);
    const QZSourceLocation& pair = lastSplitPair_->location();
    tokens_[pos_] = QZToken(half, text, pair.column() ? pair.movedTo(pair.line(), pair.column() + 1) : pair);
}

const QZToken* QZParser::expect(QZTokenKind kind) {
    const QZToken& token = currentToken();
    if (token.type() == kind) {
        advance();
        return &token;
    }
    if (match(kind)) return &*lastSplitPair_;  // one half of a doubled parenthesis
    // Right after an error (the bad token, or the one after it, which an expression may have
    // taken) and at the end of the file, the routines unwind past tokens they never reached: what
    // they expected there is no mistake of the program. Further on each mistake counts again (two
    // unnamed parameters are two errors).
    bool unwinding = diagnostics_.hasFatalError() &&
                     (token.type() == QZTokenKind::EndOfFile || pos_ <= lastErrorPos_ + 1);
    if (unwinding) return nullptr;
    if (kind == QZTokenKind::Semicolon && reportSemicolonMissingAtLineEnd()) return nullptr;
    error(QZFormat("Expected '%@' but found '%@'", QZTokenTypeName(kind), token.value()), token.location());
    return nullptr;
}

// Only words name types: a string literal whose text happens to be a type name does not.
bool QZParser::isTypeName(const QZToken& token) const {
    QZTokenKind kind = token.type();
    if (kind != QZTokenKind::Identifier && !token.isTypeKeyword()) return false;
    return typeTable_->isTypeName(token.value());
}

// A type keyword or a registered type name (qualifiers not considered).
bool QZParser::isTypeStart(const QZToken& token) const {
    return token.isTypeKeyword() || isTypeName(token);
}

QZNodeRef<QZProgramNode> QZParser::parse() {
    QZSourceLocation start = currentLocation();
    prescanForwardTypeDeclarations();
    QZNodeList declarations;
    while (currentToken().type() != QZTokenKind::EndOfFile && !diagnostics_.hasFatalError()) {
        QZNodePtr decl = parseTopLevelDeclaration();
        // `i32 a, b;` declares two globals, each a top-level declaration of its own.
        if (auto list = QZNodeCast<QZBlockNode>(decl); list && list->isDeclList()) {
            for (const QZNodePtr& each : list->statements()) declarations.push_back(each);
        } else if (decl) {
            declarations.push_back(std::move(decl));
        }
        // Nothing reads behind the start of the next declaration (look-aheads put the cursor
        // back only within one), so the tokens before it go back while the tree grows, and their
        // memory holds the nodes made next.
        tokens_.releaseBefore(pos_, arena_.get());
    }
    reportStructsContainingThemselves();
    reportArraySizesNotConstant();
    // A parse stopped inside a body leaves its typedefs open: the table the analysis starts from
    // holds the file's types alone.
    typeTable_->endBlocksDeeperThan(0);
    auto program = makeNode<QZProgramNode>(std::move(declarations), start);
    // Token memory the tree did not need goes now rather than with the tree.
    arena_.get()->dropSpare();
    return program;
}
