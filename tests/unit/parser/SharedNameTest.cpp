// Names in syntax-tree nodes: a name made from a token shares the token's text record (the same
// string object, no copy), keeps it alive after the token and the lexer are gone, and reads the
// same as a name made from a string. Copies share, moves leave the empty name behind.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ParseHelpers.h"
#include "frontend/DiagnosticEngine.h"
#include "frontend/Lexer.h"
#include "frontend/SharedName.h"

namespace {

std::vector<QZToken> lex(const std::string& source) {
    QZDiagnosticEngine diagnostics;
    QZLexer lexer(source, "names.qz", diagnostics);
    return lexer.tokenise();
}

// The function declared at that place in a source that must parse cleanly; null otherwise.
QZNodeRef<QZFunctionDeclNode> parsedFunction(const ParsedProgram& parsed, size_t index) {
    EXPECT_EQ("", parsed.firstError());
    return index < parsed.decls().size() ? QZNodeCast<QZFunctionDeclNode>(parsed.decls()[index])
                                         : nullptr;
}

TEST(SharedName, NamesFromTokensShareTheLexersTextAndOutliveTokensAndLexer) {
    std::optional<QZSharedName> first, second, other;
    {
        std::vector<QZToken> tokens = lex("alpha beta alpha");
        ASSERT_EQ(QZTokenKind::Identifier, tokens[2].type());
        first.emplace(tokens[0]);
        second.emplace(tokens[2]);
        other.emplace(tokens[1]);
        EXPECT_EQ(&tokens[0].value(), &first->str());
    }
    // The lexer and every token are gone; the names hold the records.
    EXPECT_EQ("alpha", first->str());
    EXPECT_EQ("beta", other->str());
    EXPECT_EQ(&first->str(), &second->str());
    EXPECT_TRUE(*first == *second);
    EXPECT_FALSE(*first == *other);
}

// Whatever record a token has (counted and shared, permanent, a float literal's own), the name
// reads its text and keeps reading it after the token is gone.
TEST(SharedName, NameReadsTheTextOfEveryKindOfRecord) {
    const struct {
        const char* source;
        QZTokenKind kind;
        std::string text;
        bool sharesTheTokensText;
    } cases[] = {
        {"counter", QZTokenKind::Identifier, "counter", true},
        {"a_name_long_enough_to_live_on_the_heap", QZTokenKind::Identifier,
         "a_name_long_enough_to_live_on_the_heap", true},
        {"release", QZTokenKind::Release, "release", true},  // a record made once for the run
        {"42", QZTokenKind::IntegerLiteral, "42", true},
        {"1.5", QZTokenKind::FloatLiteral, "1.5", false},  // a float record is never shared
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        std::optional<QZSharedName> name;
        {
            std::vector<QZToken> tokens = lex(c.source);
            ASSERT_EQ(c.kind, tokens[0].type());
            name.emplace(tokens[0]);
            EXPECT_EQ(c.sharesTheTokensText, &tokens[0].value() == &name->str());
            EXPECT_EQ(tokens[0].value(), name->str());
        }
        EXPECT_EQ(c.text, name->str());
        const QZSharedName copy = *name;
        name.reset();
        EXPECT_EQ(c.text, copy.str());
    }
}

TEST(SharedName, NameOfAStandaloneTokenSurvivesIt) {
    std::optional<QZSharedName> name;
    {
        const QZToken token(QZTokenKind::Identifier, "solo", QZSourceLocation("n.qz", 1, 1));
        name.emplace(token);
    }
    EXPECT_EQ("solo", name->str());
}

TEST(SharedName, CopiesShareMovesEmptyAndAssignmentsKeepTheRightText) {
    QZSharedName name(std::string("width"));
    QZSharedName copy = name;
    EXPECT_EQ(&name.str(), &copy.str());

    QZSharedName moved = std::move(copy);
    EXPECT_EQ(&name.str(), &moved.str());
    EXPECT_TRUE(copy.empty());  // NOLINT(bugprone-use-after-move): a moved-from name is empty
    EXPECT_EQ("", copy.str());

    QZSharedName target("height");
    target = name;  // the old record goes, the new one is shared
    EXPECT_EQ(&name.str(), &target.str());
    const QZSharedName& same = target;  // named twice, so the self-assignment reads as meant
    target = same;
    EXPECT_EQ("width", target.str());
    target = QZSharedName("depth");
    EXPECT_EQ("depth", target.str());
    moved = std::move(target);
    EXPECT_EQ("depth", moved.str());
    EXPECT_EQ("width", name.str());

    // A name made from a string reads the same as one made from a token of that spelling.
    const std::vector<QZToken> tokens = lex("width");
    EXPECT_TRUE(QZSharedName(tokens[0]) == name);
    EXPECT_FALSE(QZSharedName(tokens[0]) == moved);
}

TEST(SharedName, EmptyNamesAreAllTheSame) {
    const QZSharedName made, fromString{std::string()}, fromLiteral("");
    for (const QZSharedName* name : {&made, &fromString, &fromLiteral}) {
        EXPECT_TRUE(name->empty());
        EXPECT_EQ("", name->str());
        EXPECT_TRUE(*name == made);
    }
    EXPECT_FALSE(made == QZSharedName("x"));
}

// The nodes the parser makes for one spelling all read one copy of its text, after the tokens
// and the lexer are gone: parameters, variables, identifiers, member accesses, and the calls
// and method calls made from a parsed name or member access.
TEST(SharedName, ParsedNodesOfOneSpellingShareItsText) {
    ParsedProgram parsed = parseSource(
        "struct S { u8 field; }\n"
        "u8 helper(u8 value) { return value; }\n"
        "void f(u8 value, S@ s) {\n"
        "    u8 local = value;\n"
        "    local = helper(value) + s->field;\n"
        "    s.field(1); s.field(2); (helper)(3);\n"
        "}\n");
    const auto fn = parsedFunction(parsed, 2);
    ASSERT_TRUE(fn);
    const auto& param = fn->parameters()[0];
    EXPECT_EQ("value", param->paramName());
    EXPECT_EQ("s", fn->parameters()[1]->paramName());

    const QZNodeList& body = fn->body()->statements();
    ASSERT_EQ(5u, body.size());
    auto expressionOf = [&](size_t n) {
        const auto statement = QZNodeCast<QZExpressionStatementNode>(body[n]);
        return statement ? statement->expression() : nullptr;
    };
    const auto local = QZNodeCast<QZVariableDeclNode>(body[0]);
    ASSERT_TRUE(local);
    EXPECT_EQ("local", local->varName());
    const auto init = QZNodeCast<QZIdentifierNode>(local->initialiser());
    ASSERT_TRUE(init);
    EXPECT_EQ(&param->paramName(), &init->identName());

    const auto assign = QZNodeCast<QZAssignExprNode>(expressionOf(1));
    ASSERT_TRUE(assign);
    EXPECT_EQ(&local->varName(), &QZNodeCast<QZIdentifierNode>(assign->lhs())->identName());
    const auto sum = QZNodeCast<QZBinaryExprNode>(assign->rhs());
    ASSERT_TRUE(sum);
    const auto call = QZNodeCast<QZCallExprNode>(sum->left());
    ASSERT_TRUE(call);
    EXPECT_EQ("helper", call->calleeName());
    EXPECT_EQ(&param->paramName(),
              &QZNodeCast<QZIdentifierNode>(call->arguments()[0])->identName());
    const auto member = QZNodeCast<QZMemberAccessNode>(sum->right());
    ASSERT_TRUE(member);
    EXPECT_EQ("field", member->memberName());
    const auto structDecl = QZNodeCast<QZStructDeclNode>(parsed.decls()[0]);
    ASSERT_TRUE(structDecl);
    EXPECT_EQ(&structDecl->fields()[0]->varName(), &member->memberName());

    const auto method = QZNodeCast<QZMethodCallExprNode>(expressionOf(2));
    const auto again = QZNodeCast<QZMethodCallExprNode>(expressionOf(3));
    ASSERT_TRUE(method && again);
    EXPECT_EQ("field", method->methodName());
    EXPECT_EQ(&member->memberName(), &method->methodName());
    EXPECT_EQ(&method->methodName(), &again->methodName());
    const auto parenthesised = QZNodeCast<QZCallExprNode>(expressionOf(4));
    ASSERT_TRUE(parenthesised);
    EXPECT_EQ(&call->calleeName(), &parenthesised->calleeName());
}

}  // namespace
