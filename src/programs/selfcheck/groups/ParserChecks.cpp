// Parser checks: short sources parsed without preprocessing or analysis; the checks look at the
// shape of the tree (node classes, counts, names) and at the values the parser itself gives to
// enum members. A check whose subject is missing fails; later checks of the source still run.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../CheckGroups.h"
#include "../CheckReport.h"
#include "frontend/DiagnosticEngine.h"
#include "frontend/Lexer.h"
#include "frontend/Parser.h"

namespace {

using Program = QZNodeRef<QZProgramNode>;

// Parse errors go to an engine nobody reads: they matter only through the tree they leave.
Program parseSource(const std::string& source) {
    // The engine is declared before the lexer and parser that use it, so it is destroyed after
    // both of them.
    QZDiagnosticEngine engine;
    QZLexer lexer(source, "test.qz", engine);
    auto tokens = lexer.tokenise();
    // Each call makes its own type table, so nothing recorded there while one source is parsed can
    // affect the next. The token list is moved into the parser and must not be used after this
    // line.
    QZParser parser(std::move(tokens), std::make_shared<QZTypeTable>(), engine);
    return parser.parse();
}

// Gives a top-level declaration as class T. The "Is ..." checks read a null result as "not that
// kind of node"; null also stands for a missing program and for an index past the last
// declaration, so callers need only one test.
template <class T>
QZNodeRef<T> decl(const Program& p, size_t index = 0) {
    if (!p || index >= p->declarations().size()) return nullptr;
    return QZNodeCast<T>(p->declarations()[index]);
}

// A missing program counts as 0 declarations, so a check for exactly one fails instead of
// dereferencing null.
size_t declCount(const Program& p) { return p ? p->declarations().size() : 0; }

// Statement 0 of declaration 0's body.
QZNodePtr firstStatement(const Program& p) {
    // Null comes back when the first declaration is not a function, has no body or has an empty
    // one. The order of the tests matters, as each guards the dereference in the next.
    auto fn = decl<QZFunctionDeclNode>(p);
    if (!fn || !fn->body() || fn->body()->statements().empty()) return nullptr;
    return fn->body()->statements()[0];
}

// A result of 0 can mean an empty body, no body or no function at all, so this suits checks that
// expect at least one statement.
size_t bodyStatementCount(const Program& p) {
    auto fn = decl<QZFunctionDeclNode>(p);
    // The conditional binds looser than &&, so both pointers are tested before the statements are
    // read.
    return fn && fn->body() ? fn->body()->statements().size() : 0;
}

// The resolved value of member `index` of the enum declared first, when there is one.
std::optional<int64_t> enumValue(const Program& p, size_t index) {
    // An empty optional never equals a number, not even 0, so "hearts = 0" cannot pass because the
    // enum or the member is missing. For [hearts=5, clubs, diamonds, spades], index 0 must give 5
    // and index 1 must give 6, one more than the member before it.
    auto e = decl<QZEnumDeclNode>(p);
    if (!e || index >= e->members().size()) return std::nullopt;
    return e->members()[index]->resolvedValue();
}

// The runner calls holds without looking at the program first, so each predicate must cope with a
// null program itself, directly or through the helpers above.
struct ParserCheck {
    const char* label;
    std::function<bool(const Program&)> holds;
};

// The source is parsed once and its checks run in the order listed, all against that one tree.
struct ParserSource {
    const char* source;
    std::vector<ParserCheck> checks;
};

// Holds for whatever tree the parser returns, even one left after parse errors; the shape of the
// tree is left to the other checks.
bool returned(const Program& p) { return p != nullptr; }

// The table is built on the first call and lives until the program ends, so the returned reference
// stays valid.
const std::vector<ParserSource>& sources() {
    static const std::vector<ParserSource> table = {
        {"void main(void) { return; }",
         {{"Parse simple function", returned},
          {"One declaration", [](const Program& p) { return declCount(p) == 1; }},
          {"Is FunctionDecl", [](const Program& p) { return decl<QZFunctionDeclNode>(p) != nullptr; }},
          {"Function name is main",
           [](const Program& p) {
               auto fn = decl<QZFunctionDeclNode>(p);
               return fn && fn->funcName() == "main";
           }}}},
        {"u8 x = 5;",
         {{"One var decl", [](const Program& p) { return declCount(p) == 1; }},
          {"Is VarDecl", [](const Program& p) { return decl<QZVariableDeclNode>(p) != nullptr; }},
          {"Var name is x",
           [](const Program& p) {
               auto v = decl<QZVariableDeclNode>(p);
               return v && v->varName() == "x";
           }},
          {"Has initialiser",
           [](const Program& p) {
               // Only the presence of an initialiser is tested, not its value 5.
               auto v = decl<QZVariableDeclNode>(p);
               return v && v->initialiser() != nullptr;
           }}}},
        {"void foo(void) (( return; ))",
         {{"Parse with (( )) blocks", returned},
          {"Function has body",
           [](const Program& p) {
               // A body written with (( )) is reached through the same body() accessor as one
               // written with braces.
               auto fn = decl<QZFunctionDeclNode>(p);
               return fn && fn->body() != nullptr;
           }}}},
        {"void f(void) { if (x) { y; } else { z; } }",
         {{"Parse if-else", returned},
          {"One statement in body", [](const Program& p) { return bodyStatementCount(p) == 1; }},
          {"Is IfNode", [](const Program& p) { return QZNodeIs<QZIfNode>(firstStatement(p)); }},
          {"Has else block",
           [](const Program& p) {
               // A cast is used here instead of QZNodeIs because the else block has to be read
               // from the node.
               auto node = QZNodeCast<QZIfNode>(firstStatement(p));
               return node && node->elseBlock() != nullptr;
           }}}},
        {"void f(void) { for (u8 x in arr) { x; } }",
         {{"Parse for-in", returned},
          {"Is ForInNode", [](const Program& p) { return QZNodeIs<QZForInNode>(firstStatement(p)); }}}},
        {"void f(void) { for (u8 i = 0; i < 10; i++) { i; } }",
         {{"Parse C-style for", returned},
          {"Is ForCStyleNode", [](const Program& p) { return QZNodeIs<QZForCStyleNode>(firstStatement(p)); }}}},
        {"struct Point { u16 x; u8 y; };",
         {{"Parse struct", returned},
          {"Is StructDecl", [](const Program& p) { return decl<QZStructDeclNode>(p) != nullptr; }},
          {"Struct has 2 fields",
           [](const Program& p) {
               auto s = decl<QZStructDeclNode>(p);
               return s && s->fields().size() == 2;
           }}}},
        {"enum suits = [hearts, clubs, diamonds, spades];",
         {{"Parse enum", returned},
          {"Is EnumDecl", [](const Program& p) { return decl<QZEnumDeclNode>(p) != nullptr; }},
          {"Enum has 4 members",
           [](const Program& p) {
               auto e = decl<QZEnumDeclNode>(p);
               return e && e->members().size() == 4;
           }},
          {"hearts = 0", [](const Program& p) { return enumValue(p, 0) == 0; }},
          {"spades = 3", [](const Program& p) { return enumValue(p, 3) == 3; }}}},
        {"enum suits = [hearts=5, clubs, diamonds, spades];",
         {{"hearts = 5", [](const Program& p) { return enumValue(p, 0) == 5; }},
          {"clubs = 6", [](const Program& p) { return enumValue(p, 1) == 6; }}}},
        {"u8,u16 dual(void) { return 1,2; }",
         {{"Parse multi-return function", returned},
          {"Two return types",
           [](const Program& p) {
               auto fn = decl<QZFunctionDeclNode>(p);
               return fn && fn->returnTypes().size() == 2;
           }}}},
        {"void f(void) { asm { LDA #$00 } }",
         {{"Parse asm block", returned},
          {"Is AsmBlock", [](const Program& p) { return QZNodeIs<QZAsmBlockNode>(firstStatement(p)); }}}},
        {"u8 x = a ? 1 : 0;",
         {{"Parse ternary", returned},
          {"Initialiser is ternary",
           [](const Program& p) {
               // The ternary belongs to a top-level variable, so it is reached through the
               // declaration and not through firstStatement.
               auto v = decl<QZVariableDeclNode>(p);
               return v && QZNodeIs<QZTernaryExprNode>(v->initialiser());
           }}}},
        {"u8 @ ptr = $400;", {{"Parse pointer type", returned}}},
        {"typedef struct { u16 x; u8 y; } Cursor;",
         {{"Parse typedef struct", returned},
          {"Is TypedefNode", [](const Program& p) { return decl<QZTypedefNode>(p) != nullptr; }},
          {"Alias is Cursor",
           [](const Program& p) {
               // The declaration must be the typedef node itself, with the name after the closing
               // brace as its alias; the struct inside has no name.
               auto t = decl<QZTypedefNode>(p);
               return t && t->aliasName() == "Cursor";
           }}}},
        {"u8 myFunc(string fmt, ...) { return 0; }",
         {{"Parse varargs function", returned},
          {"Function is varargs",
           [](const Program& p) {
               auto fn = decl<QZFunctionDeclNode>(p);
               return fn && fn->isVarArgs();
           }}}},
        {"class Colour { u8 red; u8 green; u8 blue; void set(u8 r, u8 g, u8 b) { red = r; } }",
         {{"Parse class", returned},
          {"Is ClassDecl", [](const Program& p) { return decl<QZClassDeclNode>(p) != nullptr; }},
          {"3 ivars",
           [](const Program& p) {
               // red, green and blue make 3; the method's parameters r, g and b must not be
               // counted, and the method is listed apart under methods().
               auto c = decl<QZClassDeclNode>(p);
               return c && c->ivars().size() == 3;
           }},
          {"1 method",
           [](const Program& p) {
               auto c = decl<QZClassDeclNode>(p);
               return c && c->methods().size() == 1;
           }}}},
    };
    return table;
}

int32_t runParserTests() {
    QZCheckTally tally;
    for (const auto& source : sources()) {
        // The const program is shared by the checks of this source, and a failed check does not
        // stop the ones after it.
        const Program program = parseSource(source.source);
        for (const auto& check : source.checks) tally.check(check.holds(program), check.label);
    }
    return tally.failures();
}

}  // namespace

QZ_CHECK_GROUP(Parser, runParserTests);
