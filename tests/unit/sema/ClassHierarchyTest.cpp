/*
 * Feeds short class programs through the semantic analyzer and checks what it makes of them:
 * parent links, reported errors, class ids and the answers of its static queries. Most tests call
 * `analyzeSource`, stop with an ASSERT if no analyzer came back, then compare the error list and
 * the hierarchy as it stands after the analysis. A broken or unknown link shows up twice, as a
 * message and as a class without a parent, so both are checked. The type identity test needs no
 * source and builds its types by hand.
 */
#include <gtest/gtest.h>

#include "AnalyzeSource.h"
#include "frontend/ArrayType.h"
#include "frontend/FunctionType.h"
#include "frontend/PointerType.h"
#include "frontend/StructType.h"

namespace {

std::string parentOf(const QZAnalyzedSource& a, const std::string& name) {
    auto cls = a.analyzer->classNamed(name);
    if (!cls) return "<no class>";
    auto parent = cls->parentClass();
    return parent ? parent->className() : "<none>";
}

}  // namespace

TEST(ClassHierarchy, ParentLinksAndTheRoot) {
    // B comes before its parent A, so links have to be resolved once all classes are known and not
    // while reading from left to right.
    QZAnalyzedSource a = analyzeSource("class B : A { } class A { } class C : Missing { }");
    ASSERT_TRUE(a.analyzer);
    EXPECT_EQ(parentOf(a, "A"), "Object");
    EXPECT_EQ(parentOf(a, "B"), "A");
    EXPECT_EQ(parentOf(a, "C"), "<none>") << "an unknown parent is not replaced by the root";
    EXPECT_EQ(parentOf(a, "Object"), "<none>");
    ASSERT_EQ(a.errors(), (std::vector<std::string>{"Unknown parent class 'Missing' for class 'C'"}));
    // The error points at the class, not at the parent's name: the first two classes and their
    // spaces take 28 columns, so `class C` starts at 29.
    EXPECT_EQ(a.diagnostics()[0].location().column(), 29u);

    // The type table keeps the type it was seeded with.
    QZTypePtr seeded = QZTypeTable().typeForName("Object");
    ASSERT_TRUE(seeded);
    EXPECT_EQ(a.typeTable->typeForName("Object")->kind(), QZTypeKind::Class);
}

TEST(ClassHierarchy, AProgramsOwnObjectIsTheRoot) {
    QZAnalyzedSource a = analyzeSource("class Object { u8 tag; } class A { }");
    ASSERT_TRUE(a.analyzer);
    // The same node must come back from both lookups, and the count of two below (Object and A)
    // shows that no built-in root was added beside the program's own.
    EXPECT_EQ(a.analyzer->classNamed("Object"), a.classDecl("Object"));
    EXPECT_EQ(parentOf(a, "A"), "Object");
    EXPECT_EQ(a.analyzer->classesByName().size(), 2u);
    EXPECT_TRUE(a.errors().empty());
}

TEST(ClassHierarchy, CyclesAreBrokenAtTheClassTakenFirst) {
    // The message names the class whose parent link closes the cycle.
    QZAnalyzedSource a = analyzeSource("class A : B { } class B : A { }");
    ASSERT_TRUE(a.analyzer);
    EXPECT_EQ(a.errors(),
              (std::vector<std::string>{"Circular inheritance: 'A' eventually inherits from itself via 'B'"}));
    // Only A loses its link. Once that is gone, the walk from B ends at A, so B keeps its parent
    // and no second error appears.
    EXPECT_EQ(parentOf(a, "A"), "<none>");
    EXPECT_EQ(parentOf(a, "B"), "A");

    // The shortest cycle: the class is its own parent, so both names in the message are the same.
    QZAnalyzedSource self = analyzeSource("class S : S { }");
    EXPECT_EQ(self.errors(),
              (std::vector<std::string>{"Circular inheritance: 'S' eventually inherits from itself via 'S'"}));

    // A class below a cycle, walked before the cycle is broken, reports and loses its link too.
    QZAnalyzedSource below = analyzeSource("class X : A { } class A : B { } class B : A { }");
    EXPECT_EQ(below.errors(),
              (std::vector<std::string>{"Circular inheritance: 'X' eventually inherits from itself via 'B'",
                                        "Circular inheritance: 'A' eventually inherits from itself via 'B'"}));
    EXPECT_EQ(parentOf(below, "X"), "<none>");
    EXPECT_EQ(parentOf(below, "B"), "A");
}

TEST(ClassHierarchy, RedeclaredIvarNamesTheNearestDeclaringAncestor) {
    // K's `y` is declared in both P and G, and P must be named as the nearer one. Its `x` skips P
    // and is found in G, and counts as redeclared although the type changes from u8 to u16. `z` is
    // new and gives no error.
    QZAnalyzedSource a = analyzeSource(
        "class G { u8 x; u8 y; }\n"
        "class P : G { u8 y; }\n"
        "class K : P { u16 x; u8 y; u8 z; }\n");
    ASSERT_TRUE(a.analyzer);
    // The class visits that follow report each repeated ivar name again as a redefinition.
    std::vector<std::string> errors = a.errors();
    // Taking the smaller size keeps `resize` from padding a short list with empty strings, which
    // would blur the failure output.
    errors.resize(std::min<size_t>(errors.size(), 3));
    EXPECT_EQ(errors, (std::vector<std::string>{"Subclass 'P' redeclares ivar 'y' inherited from 'G'",
                                                    "Subclass 'K' redeclares ivar 'x' inherited from 'G'",
                                                    "Subclass 'K' redeclares ivar 'y' inherited from 'P'"}));
    // Index 1 is the report on K's `x`, so the line must be K's, not that of G where the ivar was
    // first declared.
    EXPECT_EQ(a.diagnostics()[1].location().line(), 3u);
}

TEST(ClassHierarchy, DeepChainsAreWalkedWithoutRecursion) {
    std::string source = "class C0 { }";
    const int depth = 5000;
    // Each class names the one before it, so the last, C4999, is 5000 links away from Object. One
    // stack frame per link, in the analysis or in the query below, would risk running out of
    // stack.
    for (int i = 1; i < depth; ++i) source += " class C" + std::to_string(i) + " : C" + std::to_string(i - 1) + " { }";
    QZAnalyzedSource a = analyzeSource(source);
    ASSERT_TRUE(a.analyzer);
    EXPECT_TRUE(a.errors().empty());
    auto last = a.analyzer->classNamed("C" + std::to_string(depth - 1));
    auto root = a.analyzer->classNamed("Object");
    EXPECT_TRUE(QZSemanticAnalyzer::inheritsFromOrEquals(last.get(), root.get()));
}

TEST(ClassHierarchy, Queries) {
    QZAnalyzedSource a = analyzeSource(
        "protocol P { void draw(void); } protocol Unused { }\n"
        "class A <P> { void draw(void) { } static u8 count(void) { return 0; } u8 size(void) { return 1; } }\n"
        "class B : A { u8 count(u8 a) { return a; } u8 count(u8 fmt, ...) { return 0; } }\n"
        "class C : B { }\n"
        "class Lost : Nowhere { }\n");
    ASSERT_TRUE(a.analyzer);
    // The handles returned by `classNamed` are gone at the end of each statement, so these raw
    // pointers rely on `a` to keep the classes alive for the rest of the test.
    const auto A = a.analyzer->classNamed("A").get();
    const auto B = a.analyzer->classNamed("B").get();
    const auto C = a.analyzer->classNamed("C").get();
    const auto lost = a.analyzer->classNamed("Lost").get();
    const auto root = a.analyzer->classNamed("Object").get();

    EXPECT_TRUE(QZSemanticAnalyzer::inheritsFromOrEquals(A, A));
    EXPECT_TRUE(QZSemanticAnalyzer::inheritsFromOrEquals(C, A));
    EXPECT_TRUE(QZSemanticAnalyzer::inheritsFromOrEquals(C, root));
    EXPECT_FALSE(QZSemanticAnalyzer::inheritsFromOrEquals(A, C));
    // Lost has an unknown parent, so its chain ends at itself and never reaches the root. It still
    // equals itself, which needs no link.
    EXPECT_FALSE(QZSemanticAnalyzer::inheritsFromOrEquals(lost, root));
    EXPECT_TRUE(QZSemanticAnalyzer::inheritsFromOrEquals(lost, lost));
    EXPECT_FALSE(QZSemanticAnalyzer::inheritsFromOrEquals(nullptr, root));

    EXPECT_TRUE(QZSemanticAnalyzer::conformsToProtocol(C, "P")) << "listed by a grandparent";
    EXPECT_FALSE(QZSemanticAnalyzer::conformsToProtocol(C, "Unused"));

    // The owner starts with a marker value, so the test can tell that a failed search leaves the
    // output alone. The search for `count` passes B's two overloads and A's static method before
    // it gives up.
    std::string owner = "unchanged";
    EXPECT_EQ(QZSemanticAnalyzer::zeroArgMethodNamed("count", C, &owner), nullptr)
        << "static, with parameters or variadic: none qualifies";
    EXPECT_EQ(owner, "unchanged");
    // The search climbs from C over B to A, and the owner is the class that declares the method,
    // not the one the search began at.
    auto size = QZSemanticAnalyzer::zeroArgMethodNamed("size", C, &owner);
    ASSERT_TRUE(size);
    EXPECT_EQ(size->methodName(), "size");
    EXPECT_EQ(owner, "A");
    // The owner output is optional: null is accepted when only the method is wanted.
    EXPECT_TRUE(QZSemanticAnalyzer::zeroArgMethodNamed("size", B, nullptr));

    // The setter name is "set" plus the property name with its first letter in upper case. A name
    // that already starts so is kept, and an empty name has no letter to change.
    EXPECT_EQ(QZSemanticAnalyzer::propertySetterNameFor("x"), "setX");
    EXPECT_EQ(QZSemanticAnalyzer::propertySetterNameFor("count"), "setCount");
    EXPECT_EQ(QZSemanticAnalyzer::propertySetterNameFor("Value"), "setValue");
    EXPECT_EQ(QZSemanticAnalyzer::propertySetterNameFor(""), "set");
}

TEST(ClassHierarchy, SignatureMatch) {
    struct Case {
        std::string first, second;
        bool match;
    };
    // The method name, the number of parameters and the identity of each parameter type decide.
    // The return type, the parameter names, `static` and a `banked:` qualifier do not. Structs,
    // enums and classes are told apart by name, also behind a pointer.
    const std::vector<Case> cases = {
        {"void f(A@ a)", "void f(B@ b)", false},
        {"void f(A@ a)", "u8 f(A@ other)", true},
        {"void f(u8@ s)", "void f(banked:u8@ s)", true},
        {"void f(u8 a)", "void f(u16 a)", false},
        {"void f(u8 a)", "void f(u8 a, u8 b)", false},
        {"void f(u8 a)", "void g(u8 a)", false},
        {"void f(S s)", "void f(T t)", false},
        {"void f(S s)", "void f(S t)", true},
        {"void f(S@ s)", "void f(T@ t)", false},
        {"void f(E e)", "void f(G g)", false},
        {"void f(E e)", "void f(E g)", true},
        {"void f(A a)", "void f(B b)", false},
        {"void f(u8@ p)", "void f(u16@ p)", false},
        {"void f(u8@@ p)", "void f(u16@@ p)", false},
        {"void f(void)", "static void f(void)", true},
    };
    for (const Case& c : cases) {
        // X and Y are unrelated classes, so each holds just one of the two methods and the
        // comparison cannot be affected by inheritance or by overloads within one class.
        QZAnalyzedSource a = analyzeSource("struct S { u8 a; } struct T { u16 b; } enum E = [e1]; enum G = [g1];"
                                           "class A { } class B { }"
                                           "class X { " + c.first + " { } } class Y { " + c.second + " { } }");
        ASSERT_TRUE(a.analyzer) << c.first;
        EXPECT_EQ(QZSemanticAnalyzer::methodSignaturesMatch(*a.classDecl("X")->methods()[0],
                                                            *a.classDecl("Y")->methods()[0]),
                  c.match)
            << c.first << " / " << c.second;
    }
}

// The identity under the signature comparison, for the types no parameter list above spells.
TEST(ClassHierarchy, TypeIdentityOfArraysAndFunctions) {
    auto array = [](QZTypePtr element, uint64_t count) { return QZArrayType::arrayOfType(std::move(element), count); };
    auto fn = [](QZTypePtr result, std::vector<QZTypePtr> params) {
        return QZFunctionType::functionWithReturnTypes({std::move(result)}, std::move(params), false);
    };
    // Both structs have no fields, so nothing but the name can tell them apart in the rows below.
    const QZTypePtr small = QZStructType::structNamed("Small", {});
    const QZTypePtr big = QZStructType::structNamed("Big", {});
    struct Case {
        QZTypePtr a, b;
        bool same;
    };
    // An array's length is no part of its identity, even behind a pointer, but its element type
    // is: u8 of 4 equals u8 of 8, and differs from u16 of 4. Functions compare by result and by
    // parameters. Two structs without a name are not the same just because their names are equal.
    const std::vector<Case> cases = {
        {array(QZType::u8Type(), 4), array(QZType::u8Type(), 8), true},
        {array(QZType::u8Type(), 4), array(QZType::u16Type(), 4), false},
        {array(small, 2), array(big, 2), false},
        {QZPointerType::pointerToType(array(small, 2)), QZPointerType::pointerToType(array(small, 3)), true},
        {fn(QZType::u8Type(), {QZType::u8Type()}), fn(QZType::u8Type(), {QZType::u8Type()}), true},
        {fn(QZType::u8Type(), {QZType::u8Type()}), fn(QZType::u16Type(), {QZType::u8Type()}), false},
        {fn(QZType::u8Type(), {small}), fn(QZType::u8Type(), {big}), false},
        {QZStructType::structNamed("", {}), QZStructType::structNamed("", {}), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QZSemanticAnalyzer::sameTypeIdentity(c.a, c.b), c.same) << c.a->displayName() << " / " << c.b->displayName();
    }
}

TEST(ClassHierarchy, ClassIdsFollowTheSortedNames) {
    QZAnalyzedSource a = analyzeSource("class b { } class Z { } class A { }");
    ASSERT_TRUE(a.analyzer);
    // Ids start at 1 and follow the byte order of the names, so upper case comes first and `b` is
    // last although it is declared first. The implicit root takes part and gets 2.
    EXPECT_EQ(a.analyzer->classIdsByName(),
              (std::map<std::string, uint64_t>{{"A", 1}, {"Object", 2}, {"Z", 3}, {"b", 4}}));
}
