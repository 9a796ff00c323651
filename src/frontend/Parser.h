// QZParser: recursive descent from one token list to one QZProgramNode.
//
// The parser works on its own copy of the token list, because a "((" or "))" token is split in
// place when a single parenthesis is wanted (the lexer makes them single tokens so that blocks
// can be written between them). Every problem is a diagnostic in the compilation's engine; the
// parser never throws for bad input. Each error sets the engine's fatal flag, after which
// blocks, switches and list loops stop and the top-level loop ends after the current
// declaration, so malformed input always runs out.
//
// The operations are split by grammar area:
//   ParserCore.cpp          cursor, reserved words, nesting guard, entry point
//   ParserDeclarations.cpp  prescan, top-level declarations, look-ahead of declarations
//   ParserTypes.cpp         types, qualifiers, type lists, function signatures and annotations
//   ParserExpressions.cpp   precedence climbing, prefix/postfix/primary forms
//   ParserStatements.cpp    blocks, statement dispatch, local declarations, initialisers
//   ParserLoops.cpp         for loops (with the range rewrite) and inline assembly
//   ParserBinaryNumbers.cpp '%' and binary digits after an operand: binary number or remainder
//   ParserNamesOfTypes.cpp  variables named as a type, refused where they are declared
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/Arena.h"
#include "frontend/DeclNodes.h"
#include "frontend/DiagnosticEngine.h"
#include "frontend/ExprNodes.h"
#include "frontend/FloatFolding.h"
#include "frontend/PointerType.h"
#include "frontend/StmtNodes.h"
#include "frontend/StructType.h"
#include "frontend/TargetWidths.h"
#include "frontend/Token.h"
#include "frontend/TokenList.h"
#include "frontend/TypeTable.h"

class QZParser {
public:
    QZParser(std::vector<QZToken> tokens, std::shared_ptr<QZTypeTable> typeTable,
             QZDiagnosticEngine& diagnostics);
    QZParser(QZTokenList tokens, std::shared_ptr<QZTypeTable> typeTable,
             QZDiagnosticEngine& diagnostics);

    // Parses the whole program; never null. Stops after the first top-level declaration that
    // reported an error; with an error already in the engine it returns an empty program.
    // The tokens of each declaration parsed are given back as the parse goes on.
    QZNodeRef<QZProgramNode> parse();

    QZPointerPlacement defaultPointerPlacement() const { return defaultPointerPlacement_; }
    void setDefaultPointerPlacement(QZPointerPlacement p) { defaultPointerPlacement_ = p; }
    // The widths the backend lays values out with, which an array's size takes a sizeof in.
    void setTargetWidths(const QZTargetWidths& widths) { targetWidths_ = widths; }
    const QZTokenList& tokens() const { return tokens_; }
    // Replaces the token list (given an end-of-file token when it lacks one) and rewinds.
    void setTokens(std::vector<QZToken> tokens);
    const std::shared_ptr<QZTypeTable>& typeTable() const { return typeTable_; }
    void setTypeTable(std::shared_ptr<QZTypeTable> table);
    QZDiagnosticEngine& diagnostics() const { return diagnostics_; }
    uint64_t pos() const { return pos_; }
    // Past the end, the cursor stands on the final end-of-file token.
    void setPos(uint64_t pos) { pos_ = std::min<uint64_t>(pos, tokens_.size() - 1); }
    const std::set<std::string>& protocolNames() const { return protocolNames_; }
    void setProtocolNames(std::set<std::string> names) { protocolNames_ = std::move(names); }

    // The run-wide set of words no local variable may be named.
    static const std::set<std::string>& reservedWords();

    // Nesting deeper than this reports an error instead of exhausting the stack.
    static constexpr uint64_t kMaxNestingDepth = 400;

    // --- Cursor ---
    // Tokens are handed out by reference into the parser's own list, which never grows after
    // construction; a split replaces one entry in place (see `expect`), and `parse` gives back
    // the tokens before each top-level declaration it reaches.
    // (Defined here, where every parse routine can inline them: they run for every token.)
    // The cursor never passes the final end-of-file token, so it needs no bounds check.
    const QZToken& currentToken() const { return tokens_[pos_]; }
    const QZToken& peekToken(uint64_t n) const {
        const uint64_t index = pos_ + n;
        return (index < pos_ || index >= tokens_.size()) ? tokens_.back() : tokens_[index];
    }
    // Returns the token that was current; at the end-of-file token the cursor stays.
    const QZToken& advance() {
        const QZToken& token = currentToken();
        if (pos_ + 1 < tokens_.size()) ++pos_;
        return token;
    }
    // A "((" satisfies a check for "(", a "))" one for ")".
    bool check(QZTokenKind kind) const {
        const QZTokenKind current = currentToken().type();
        if (current == kind) return true;
        if (kind == QZTokenKind::LParen && current == QZTokenKind::DoubleLParen) return true;
        if (kind == QZTokenKind::RParen && current == QZTokenKind::DoubleRParen) return true;
        return false;
    }
    // Consumes the expected token, splitting a doubled parenthesis when one half is wanted.
    bool match(QZTokenKind kind);
    // As match, returning the token taken; or reports "Expected '%@' but found '%@'", consumes
    // nothing and returns null. After a split the result is the doubled token as it was, valid
    // until the next split.
    const QZToken* expect(QZTokenKind kind);
    QZSourceLocation currentLocation() const { return currentToken().location(); }
    // As expect(Identifier) for the name a declaration gives (`what`: "variable", "function",
    // "parameter"); a reserved word there (`u8 in;`, `int int;`) is said to be one.
    const QZToken* expectName(const char* what);

    // --- Declarations ---
    void prescanForwardTypeDeclarations();
    QZNodePtr parseTopLevelDeclaration();
    QZNodeRef<QZUseDeclNode> parseUseDecl();
    QZNodeRef<QZTypedefNode> parseTypedef();
    // The typedef's name for the file, or for its block while it is open.
    void registerTypedefName(QZTypePtr type, const std::string& alias);
    QZNodeRef<QZStructDeclNode> parseStructDecl(bool isTopLevel);
    QZNodeRef<QZEnumDeclNode> parseEnumDecl();
    QZNodeRef<QZClassDeclNode> parseClassDecl();
    QZNodeRef<QZProtocolDeclNode> parseProtocolDecl();
    QZNodePtr parseFunctionOrVarDecl(bool isGlobal);
    bool looksLikeFunctionDecl();
    void parseTypeListLookahead();
    // Whether `(` after a global's name of class type opens constructor arguments.
    bool constructedGlobalFollows(const std::vector<QZTypePtr>& types);

    // --- Types ---
    QZTypePtr parseType();
    QZTypePtr tryParseType();
    std::vector<QZTypePtr> parseTypeList();
    bool looksLikeQualifierPrefixedType() const;
    bool bracketHoldsOnlyAType() const;
    bool looksLikeUnknownTypeStart() const;
    void reportUnknownType(const QZToken& word);
    bool typedefLaterDeclares(const std::string& word) const;
    int64_t resolveArraySizeExpr(const QZNodePtr& expr);
    // The folder of the constant expressions read while parsing (array sizes, enum members): the
    // enum members declared so far, the backend's widths and, outside every body (where no local
    // can stand for the name), the globals' declared types for sizeof.
    QZFloatFolder constantFolder() const;
    QZIntegerFold foldConstant(const QZNodePtr& expr, int64_t* value, QZFloatFormatsDiffer* differs) const;
    // The warnings a body gives where written numbers compute past 32 bits, for a folded constant.
    void warnWrittenNumbersPastWidestType(const QZNodePtr& expr) const;
    std::optional<int64_t> enumMemberValue(const std::string& member, const QZNodePtr& expr);
    // The message for the first type's name standing as a value in a constant that did not fold,
    // with where the name stands (ParserTypeNamesAsValues.cpp).
    std::optional<std::pair<std::string, QZSourceLocation>> typeNameAsValueIn(const QZNodePtr& expr) const;
    void checkEnumMembersShareAType(const std::string& name, const QZEnumMemberList& members,
                                    const QZSourceLocation& location);
    static constexpr int64_t kEnumLowest = -2147483648LL, kEnumHighest = 4294967295LL, kI32Highest = 2147483647LL;
    void reportArraySizesNotConstant();
    QZNodeRef<QZFunctionDeclNode> parseFunctionDeclWithReturnTypes(
        std::vector<QZTypePtr> returnTypes, const std::string& name,
        const QZSourceLocation& location);

    // --- Expressions ---
    QZNodePtr parseExpression();
    QZNodePtr parseExprWithMinPrec(int32_t minPrec);
    QZNodePtr parseUnary();
    QZNodePtr parsePostfix();
    QZNodePtr parsePostfixFrom(QZNodePtr node);
    QZNodePtr parsePrimary();
    QZNodeList parseArgList();
    QZAssignOp assignOpFromToken(const QZToken& token) const;
    QZNodeRef<QZBinaryExprNode> buildBinaryExpr(const QZToken& op, QZNodePtr left,
                                                      QZNodePtr right) const;
    std::optional<std::string> vaArgTypedCalleeForType(const QZTypePtr& type,
                                                       const QZSourceLocation& location);

    // --- Statements ---
    QZNodeRef<QZBlockNode> parseBlock();
    bool checkBlockOpen() const;
    bool checkBlockClose() const;
    void expectBlockOpen();
    void expectBlockClose();
    QZNodePtr parseStatement();
    // `declares` is what the names are in the refusal of one named as a type ("variable",
    // "field"); null for a struct's fields, which are reached only after '.' or '->'.
    QZNodePtr parseVarDeclStatement(const char* declares = "variable");
    QZNodePtr parseInitialiser();
    QZNodeRef<QZIfNode> parseIf();
    QZNodeRef<QZWhileNode> parseWhile();
    QZNodeRef<QZSwitchNode> parseSwitch();
    QZNodeRef<QZReturnNode> parseReturn();
    bool looksLikeRefopFunctionCall() const;
    QZNodeRef<QZDeleteNode> parseRefOp(QZRefOp op);
    bool looksLikeTupleAssign() const;
    bool parenthesesBeginExpression() const;
    QZNodeRef<QZTupleAssignNode> parseTupleAssign();

    // --- Loops and inline assembly ---
    QZNodePtr parseFor();
    QZNodeRef<QZAsmBlockNode> parseAsmBlock();

private:
    // Counts one level of recursion for as long as it lives; reports once when the bound is
    // passed, and the parse routine then returns without descending further.
    class NestingGuard {
    public:
        explicit NestingGuard(QZParser& parser);
        ~NestingGuard() { --parser_.nestingDepth_; }
        bool tooDeep() const { return tooDeep_; }

    private:
        QZParser& parser_;
        bool tooDeep_ = false;
    };

    bool isTypeStart(const QZToken& token) const;
    bool isTypeName(const QZToken& token) const;

    // A variable named as a type (ParserNamesOfTypes.cpp): refused at its name, just read (the
    // cursor after it), where `what` says what it is ("variable", "parameter", "field"). Nothing
    // happens for any other name.
    // A parameter or a loop's counter reaches through the block that follows (`ownsNextBlock`).
    // The name is kept while it is in reach, for a typedef that would take it later.
    void refuseNameOfAType(const QZToken& name, const char* what, bool ownsNextBlock = false);
    // The kind of type a name is, for that refusal: "a typedef of 'u8'", "an enum", "a class" ...
    std::string typeNameDescription(const std::string& name) const;
    // A typedef named as a variable declared before it that it would not hide for a while only:
    // a local, parameter or loop counter of its own block, or for a typedef of the file a global
    // or a class's field. Refused at the typedef's name.
    void refuseTypedefOfAVariable(const QZToken& alias);
    // Forgets the locals, parameters and typedefs of the blocks closed (and of a function or
    // loop ended).
    void forgetNamesOutOfReach();

    // '%' and binary digits after an operand (ParserBinaryNumbers.cpp). At the remainder's '%' and the decimal number written right after it (`(Byte)%101`): the
    // binary number they spell, for where an operand stands; none when the cursor is elsewhere.
    std::optional<QZToken> binaryNumberAtPercent() const;
    // There, a number written right after the '%' with other digits than 0 and 1 (`(Byte)%102`):
    // its digits, for the error; empty otherwise.
    std::string otherDigitsAtPercent() const;
    // After the remainder's '%', at its number: the warning of a decimal number with a leading 0.
    void warnOfLeadingZeroAfterPercent(const QZToken& percent);
    // A binary number written after an operand with a blank before it (`x %10`), at the cursor.
    bool binaryNumberAfterOperand(const QZToken& token) const;
    // Such a number read as the remainder's divisor: its digits in decimal.
    QZNodePtr decimalDivisorOf(const QZToken& number);
    // Whether the cursor stands in a list element outside every bracket the element opened, where a
    // binary number after a blank starts the next element.
    bool startsNextListElement() const;
    // Just inside a list's opening bracket: whether no comma stands at the list's own level, which
    // makes a binary number after a blank the next element (`{%01 %10}`). Where the writer puts
    // commas between the elements, `{y / 10 %10, y %10}`, such a '%' is the remainder.
    bool listLeavesOutCommas() const;
    // At a binary number that ended the list element begun at `elementStart` to start the next
    // (`{n %10}`): when that element is no written number, where a remainder may be meant, a
    // warning at the '%' saying how the list reads it. Returns the reason the warning gives, or
    // an empty text when there is nothing to warn of.
    std::string warnOfBinaryElementAfter(uint64_t elementStart);
    // Whether the tokens from `from` up to `to` write one number, with a sign or a cast before it.
    bool isWrittenNumber(uint64_t from, uint64_t to) const;

    QZNodePtr parseBodyStatement();
    QZNodePtr parseListInitialiser();
    std::optional<QZCaseLabel> parseCaseLabel();
    QZNodePtr parseForIn(const QZSourceLocation& forLocation);
    QZNodePtr parseForRange(const QZSourceLocation& forLocation, QZSharedName name, QZTypePtr type,
                            QZNodePtr start);
    QZNodePtr parseForThreeClause(const QZSourceLocation& forLocation);
    void parseClobbers(QZAsmBlockNode& node);
    QZTypePtr arraySuffixType(QZTypePtr type);
    void rememberStructDefinition(const std::shared_ptr<QZStructType>& type,
                                  const QZVariableDeclList& fields);
    void reportStructsContainingThemselves();
    bool composedTypeFits(const QZTypePtr& part);
    void error(const std::string& message, const QZSourceLocation& location);
    // A note after an error at the current token when the tokens around it show a C or Java
    // habit, saying what qz writes (ParserHabits.cpp).
    void noteHabitAt(const QZSourceLocation& location);
    // Between enum members and list elements, where the comma may be left out: a word run into the
    // number before it (C's `0x10`, `0b11`, `10U`, `1e3`) refused where the word begins, with the
    // note of how qz writes the number, rather than read as one entry more. True when refused; the
    // rest of the list up to `closer` is then passed over.
    bool refuseWordRunIntoNumber(QZTokenKind closer);
    // `for (i = 0, j = 9; ...; i++, j--)`: C's comma operator, where the header wants `expected`.
    void reportCommaInForHeader(QZTokenKind expected);
    // A ';' missing at the end of a line: reported there, after the statement's last token, rather
    // than at the first token of the next line. False when the ';' is not missing so.
    bool reportSemicolonMissingAtLineEnd();
    // After "unknown type": the qz type for a C or Java one (`int`, `char`, `boolean`).
    void noteTypeOfAnotherLanguage(const QZToken& word);
    // A type word of C or Java (`char`, `int`), which no qz program declares as a type.
    static bool isTypeOfAnotherLanguage(const QZToken& word);
    // `if (x = 5)`: an assignment as a condition, most often a comparison mistyped; a second
    // pair of parentheses, read before the condition (`wrapped`), says it is meant.
    void warnAssignmentAsCondition(const QZNodePtr& condition, bool wrapped, const std::string& written);
    // The tokens from `from` up to `to` as the program wrote them (a blank where it left one).
    std::string writtenText(uint64_t from, uint64_t to) const;
    // The condition of an if or a while, between its parentheses.
    QZNodePtr parseCondition();
    const QZToken* tokenAt(uint64_t index) const;
    // A method named by a keyword (`void use() { }`), reported once and stepped over.
    bool skipMethodNamedByKeyword();
    // The rest of a class member: its parameters and body, or up to its ';'.
    void skipMemberRest();
    // After an error in the class, the next member passed over unread; false without one.
    bool skipMemberAfterError();
    // `super(4)` or `this(4)` after its "(": an error saying qz's form, read as that init call.
    QZNodePtr parseConstructorCallOfJava(const QZToken& word);
    // A class or an enum declared inside a class, or `@Override`: one error and a note, and the
    // member stepped over (ParserClassHabits.cpp). False when the member is none of these.
    bool skipClassMemberOfAnotherLanguage(const std::string& className);
    // `protocol B : A`: one error at ':', and the names after it stepped over.
    void skipProtocolsTakenByProtocol(const std::string& protocolName);
    bool parsingTupleSource_ = false;
    void splitHalf(QZTokenKind half, const char* text);
    void ensureEndOfFile();

    // A node carved from this parser's arena (see QZArena).
    template <class T, class... Args>
    QZNodeRef<T> makeNode(Args&&... args) const {
        QZArena::Carving carving(arena_.get());
        return QZMakeNode<T>(std::forward<Args>(args)...);
    }

    // The parser's reference to its arena; copies of the parser share it.
    class ArenaReference {
    public:
        ArenaReference() : arena_(QZArena::create()) {}
        ArenaReference(const ArenaReference& other) : arena_(other.arena_) { arena_->retain(); }
        ArenaReference& operator=(const ArenaReference& other) {
            other.arena_->retain();
            arena_->release();
            arena_ = other.arena_;
            return *this;
        }
        ~ArenaReference() { arena_->release(); }
        QZArena* get() const { return arena_; }

    private:
        QZArena* arena_;
    };

    QZPointerPlacement defaultPointerPlacement_ = QZPointerPlacement::Main;
    QZTargetWidths targetWidths_;
    QZTokenList tokens_;
    std::shared_ptr<QZTypeTable> typeTable_;
    QZDiagnosticEngine& diagnostics_;
    uint64_t pos_ = 0;
    uint64_t lastErrorPos_ = 0;  // the token at the last error reported
    std::set<std::string> protocolNames_;
    // The reference words (delete, retain, release) the program declares a function of: a call
    // of one is a call, never the statement of the word.
    std::set<QZTokenKind> ownRefOpFunctions_;
    // The reference words some class declares a method of, and whether a class body is being
    // read: there a bare call of such a method is a call, as `self.release(1)` is.
    std::set<QZTokenKind> refOpMethods_;
    bool inClassBody_ = false;
    // The blocks opened and not yet closed, innermost last: a missing '}' is reported with the
    // line of the '{' it leaves open.
    struct OpenBlock {
        QZSourceLocation at;
        bool doubled;  // opened with '((' (closed with '))')
    };
    std::vector<OpenBlock> openBlocks_;
    void openBlock(const QZToken& opener) {
        openBlocks_.push_back({opener.location(), opener.type() == QZTokenKind::DoubleLParen});
    }
    // "Expected '}' to close the '{' at line N", or with the file when the block opened in another.
    std::string unclosedBlockMessage(const OpenBlock& block) const;
    // `void g(u8 x) {` where a statement starts: a function's definition inside a block whose
    // '}' is missing, reported with the '{' left open. False when the tokens are not so.
    bool reportFunctionInsideOpenBlock();
    // A type, a name, a parameter list and '{' from the cursor on (the cursor stays).
    bool functionDefinitionFollows();
    // The values of the enum members declared so far, for array sizes written with them.
    std::map<std::string, int64_t> enumMemberValues_;
    // The enum each member of an enum declared whole belongs to, whose type a comparison takes.
    std::map<std::string, QZTypePtr> enumMemberTypes_;
    // The types of the globals declared so far, for `sizeof(table)` in a size or a member.
    std::map<std::string, QZTypePtr> globalTypes_;
    // The locals and parameters in reach where the cursor is, with the count of open blocks they
    // belong to, innermost last; and every class's fields, which a subclass or a method written
    // later reaches bare.
    struct NameInReach {
        std::string name;
        const char* what;
        uint64_t depth;
    };
    std::vector<NameInReach> namesInReach_;
    // The bodies without braces being read (`if (c) stmt;`): each is a block of its own for the
    // names declared in it, as the analysis reads it, though no brace opened it.
    uint64_t bracelessBodies_ = 0;
    // How many blocks the cursor is inside for names: the braced ones and the braceless bodies.
    uint64_t nameDepth() const { return openBlocks_.size() + bracelessBodies_; }
    std::set<std::string> classFieldNames_;
    // Array sizes that do not fold, reported together once the file is read: each is a mistake
    // of its own, and an error would stop the parse at the first.
    std::vector<std::pair<std::string, QZSourceLocation>> arraySizesNotConstant_;
    uint64_t nestingDepth_ = 0;
    // Where the list element being read starts, while one is (see startsNextListElement).
    static constexpr uint64_t kNoListElement = UINT64_MAX;
    uint64_t listElementStart_ = kNoListElement;
    std::optional<QZToken> lastSplitPair_;
    // The places of the doubled parentheses split so far: each now holds the second half, the
    // first having been read (for writtenText, which shows both).
    std::set<uint64_t> splitPairs_;
    ArenaReference arena_;
    // Every struct type given fields, with the declarations its fields came from (in order).
    std::vector<std::pair<std::shared_ptr<QZStructType>, QZVariableDeclList>> definedStructs_;
};
