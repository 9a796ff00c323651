// Calls written receiver.method(...): on class names, pointers and instances (with their
// receiver marks), on protocol-typed receivers (virtual slots), on super, the built-in clone,
// and the format check of Stdio's printing calls.
#include <gtest/gtest.h>

#include "AnalyzeSource.h"
#include "NodeFinder.h"
#include "sema/ErrorStandIn.h"

namespace {

// The finder lists an outer call before the calls in its receiver and arguments, so for nested
// calls this is the innermost one furthest to the right, not the outer one. It is null when the
// source has no method call, and the tests dereference it unchecked, so their sources must contain
// one.
QZNodeRef<QZMethodCallExprNode> lastCall(const QZAnalyzedSource& a) {
    auto calls = nodefinder::all<QZMethodCallExprNode>(a.program);
    return calls.empty() ? nullptr : calls.back();
}

// The index counts methods in the order the class declares them, inherited ones excluded. An
// unknown class or an index past the end gives null, which the tests dereference without a check.
QZNodeRef<QZMethodDeclNode> methodOf(const QZAnalyzedSource& a, const std::string& cls, size_t index) {
    auto decl = a.classDecl(cls);
    return decl && index < decl->methods().size() ? decl->methods()[index] : nullptr;
}

// The order of Counter's methods matters, because the tests pick them by position: read is 0, put
// is 1 and make is 2. The method reset stands in Base alone, so a call to it on a Counter has to
// be found through the ancestor.
const char* kCounter =
    "class Base { void reset(void) { } }\n"
    "class Counter : Base { u8 n; u8 read(void) { return n; } void put(u8 v) { } static void make(void) { } }\n";

TEST(MethodCallChecking, ReceiverKindsMarkTheChosenMethod) {
    // Each method is called exactly once and in one way, so a mark found on it can come only from
    // that kind of receiver. Calling put on the instance b as well would break the check that it
    // has no non-heap mark.
    QZAnalyzedSource a = analyzeSource(std::string(kCounter) +
                                       "void f(Counter@ p) { Counter.make(); p.put(1); Counter b; b.read(); }");
    ASSERT_TRUE(a.analyzer);
    EXPECT_TRUE(a.errors().empty()) << a.engine->renderAll();
    EXPECT_TRUE(methodOf(a, "Counter", 2)->hasNonHeapReceiver());  // make, a static call
    EXPECT_TRUE(methodOf(a, "Counter", 1)->hasHeapReceiver());     // put, through a pointer
    EXPECT_FALSE(methodOf(a, "Counter", 1)->hasNonHeapReceiver());
    EXPECT_TRUE(methodOf(a, "Counter", 0)->hasNonHeapReceiver());  // read, on an instance
    // The last call is b.read(), so this is the declared return type of read.
    EXPECT_EQ(lastCall(a)->resolvedType()->displayName(), "u8");
}

TEST(MethodCallChecking, InheritedMethodNamesItsOwner) {
    QZAnalyzedSource a = analyzeSource(std::string(kCounter) + "void f(Counter@ p) { p.reset(); p.read(); }");
    ASSERT_TRUE(a.analyzer);
    auto calls = nodefinder::all<QZMethodCallExprNode>(a.program);
    ASSERT_EQ(calls.size(), 2u);
    // The owner's name is written on a call only when the method comes from an ancestor. p.reset()
    // therefore carries Base, while p.read(), found on the receiver's own class, leaves it empty.
    EXPECT_EQ(calls[0]->resolvedClassName(), "Base");
    EXPECT_EQ(calls[0]->resolvedType()->displayName(), "void");
    EXPECT_FALSE(calls[1]->resolvedClassName());
    // Call edges are keyed by the caller's mangled name and hold the mangled names of the callees.
    // The inherited call must appear under its owner, as _cls_Base_reset, since Counter has no
    // reset of its own.
    EXPECT_EQ(a.analyzer->callEdges().at("_fn_f"), (std::set<std::string>{"_cls_Base_reset", "_cls_Counter_read"}));
}

TEST(MethodCallChecking, ErrorTable) {
    // Each name in Box sets up one situation: put has two overloads that both refuse a u16, one
    // and two are single candidates, and pick and tie have overloads that differ in return type as
    // well as in parameter. The literal 5 counts as a u8, so tie(i16) and tie(u16) suit it equally
    // well and only the return type can separate them.
    const std::string box = "class Box { void put(u8 v) { } void put(i16 v) { } void one(u8 v) { } "
                            "void two(u8 a, ...) { } u8 pick(u16 v) { return 0; } float pick(u32 v) { return 0; } "
                            "u8 tie(i16 v) { return 0; } i32 tie(u16 v) { return 0; } }\n";
    // A single candidate is checked more loosely than an overload set, and its errors name the
    // count or the argument at fault. A u16 passed to one(u8) is accepted as a narrowing, while
    // the same u16 passed to put(u8) and put(i16) matches no overload. The cases without errors
    // check that a choice is made, not which overload it is.
    const std::vector<ErrorCase> cases = {
        {"no method", "void f(Box@ p) { p.missing(); }", {"No method 'missing' on class 'Box'"}},
        {"no overload converts", "void f(Box@ p, u16 x) { p.put(x); }",
         {"No overload of 'Box.put' matches argument types (u16)"}},
        {"single candidate, count", "void f(Box@ p) { p.one(); }", {"'Box.one' takes 1 argument; 0 given"}},
        {"single candidate, variadic count", "void f(Box@ p) { p.two(); }",
         {"'Box.two' takes at least 1 argument; 0 given"}},
        {"single candidate, pointer for an integer", "void f(Box@ p, u8@ s) { p.one(s); }",
         {"argument 1 of 'Box.one': cannot convert 'u8@' to 'u8'"}},
        {"single candidate, narrowing passes", "void f(Box@ p, u16 x) { p.one(x); }", {}},
        {"tie settled by float", "void f(Box@ p, u8 x) { p.pick(x); }", {}},
        {"tie that stands", "void f(Box@ p) { p.tie(5); }", {"Call to 'Box.tie(u8)' is ambiguous"}},
        {"tie settled by the expected type", "void f(Box@ p) { i32 r = p.tie(5); }", {}},
        {"integer receiver", "void f(u16 x) { x.foo(); }", {"No method 'foo' on type 'u16'"}},
        {"struct receiver", "struct S { u8 a; }\nvoid f(S s) { s.foo(); }", {"No method 'foo' on type 'S'"}},
        {"integer pointer receiver", "void f(u8@ p) { p.foo(1); }", {"No method 'foo' on type 'u8@'"}},
        {"receiver from an earlier error says nothing more", "void f() { nothere.foo(); }",
         {"Undefined identifier 'nothere'"}},
        {"a refused call's value says nothing more",
         "void f(Box@ p, u8@ s) { Box@ q = p.missing(); Box@ r = p.one(s); Box@ t = Box.nothing(); }",
         {"No method 'missing' on class 'Box'", "argument 1 of 'Box.one': cannot convert 'u8@' to 'u8'",
          "No method 'nothing' on class 'Box'"}},
    };
    // Box is put in front of each source, so a case need only declare what else it uses.
    for (const ErrorCase& c : cases) {
        QZAnalyzedSource a = analyzeSource(box + c.source);
        ASSERT_TRUE(a.analyzer) << c.name;
        // The whole list is compared, so a follow-on error or a changed order fails the case just
        // as a missing error does.
        EXPECT_EQ(a.errors(), c.errors) << c.name;
        // A refused call has no type: where its value goes, nothing more is said.
        if (!c.errors.empty()) {
            // This looks at the last method call, so a case with errors must end in a refused one.
            // In the case with three refused calls that is Box.nothing(); the two before it are
            // covered by the error list alone.
            EXPECT_TRUE(QZIsErrorStandIn(lastCall(a)->resolvedType())) << c.name;
        }
    }
}

TEST(MethodCallChecking, SuperCalls) {
    // Overloads reached through super are settled differently from those on a class receiver. With
    // greet(i16) and greet(u16), the argument 5 scores the same for both, and the first is taken
    // without an error, where the like pair Box.tie is reported as ambiguous. The message for no
    // match is worded differently too.
    const std::vector<ErrorCase> cases = {
        {"outside any class", "void f(void) { super.greet(); }", {"'super' is only valid inside a class method body"}},
        {"no ancestor declares it", "class A { } class D : A { void m(void) { super.greet(); } }",
         {"No method 'greet' on super-chain of 'D'"}},
        // The refused call's value goes on without a second error of its type.
        {"its value returned or added", "class A { } class D : A { A@ m(void) { return super.clone(); } "
         "u8 n(void) { return super.size() + 1; } }",
         {"No method 'clone' on super-chain of 'D'", "No method 'size' on super-chain of 'D'"}},
        {"no candidate takes the arguments",
         "class B { void greet(u8 v) { } void greet(i8 v) { } } class D : B { void m(void) { super.greet(1, 2); } }",
         {"No overload of 'super.greet' matches (u8, u8)"}},
        {"equal scores keep the first",
         "class B { void greet(i16 v) { } void greet(u16 v) { } } class D : B { void m(void) { super.greet(5); } }",
         {}},
    };
    for (const ErrorCase& c : cases) {
        QZAnalyzedSource a = analyzeSource(c.source);
        ASSERT_TRUE(a.analyzer) << c.name;
        EXPECT_EQ(a.errors(), c.errors) << c.name;
    }
    // Both A and B declare greet, so the search from D must stop at B, the nearest ancestor.
    QZAnalyzedSource a = analyzeSource(
        "class A { void greet(void) { } } class B : A { void greet(void) { } } "
        "class D : B { void m(void) { super.greet(); } }");
    ASSERT_TRUE(a.analyzer);
    EXPECT_EQ(lastCall(a)->resolvedClassName(), "B");
    // A super call leaves both receiver marks unset on the method it chose, unlike calls through a
    // pointer or on an instance.
    EXPECT_FALSE(methodOf(a, "B", 0)->hasHeapReceiver());
    EXPECT_FALSE(methodOf(a, "B", 0)->hasNonHeapReceiver());
    // Here B declares no greet, so the search must go on past it to A. The u8 return type shows
    // that the call takes its type from the declaration found there.
    QZAnalyzedSource grand = analyzeSource(
        "class A { u8 greet(void) { return 1; } } class B : A { } class D : B { void m(void) { super.greet(); } }");
    ASSERT_TRUE(grand.analyzer);
    EXPECT_EQ(lastCall(grand)->resolvedClassName(), "A");
    EXPECT_EQ(lastCall(grand)->resolvedType()->displayName(), "u8");
}

TEST(MethodCallChecking, ProtocolReceiversBindToSlots) {
    // The protocol has a single method named draw, so its slot is filed under the plain name. A
    // protocol with overloads files them under mangled names instead, as the next test shows.
    const std::string decls =
        "protocol Drawable { u16 draw(u8 layer); }\n"
        "class Shape <Drawable> { u16 draw(u8 layer) { return 0; } }\n";
    QZAnalyzedSource a = analyzeSource(decls + "void f(Drawable@ d) { d.draw(1); }");
    ASSERT_TRUE(a.analyzer);
    EXPECT_TRUE(a.errors().empty()) << a.engine->renderAll();
    auto call = lastCall(a);
    // The slot is compared with the analyzer's own table rather than with a fixed number, so the
    // test does not depend on how slots are numbered.
    EXPECT_EQ(call->resolvedVirtualSlot(), a.analyzer->protocolMethodSlots().at("Drawable").at("draw"));
    EXPECT_EQ(call->resolvedType()->displayName(), "u16");
    // A call on a protocol with one method of that name carries its slot but no mangled name.
    EXPECT_FALSE(call->resolvedMangledName());

    const std::vector<ErrorCase> cases = {
        {"missing method", "void f(Drawable@ d) { d.erase(); }", {"Protocol 'Drawable' has no method 'erase'"}},
        {"argument count", "void f(Drawable@ d) { d.draw(); }", {"'Drawable.draw' takes 1 argument; 0 given"}},
        {"argument type", "void f(Drawable@ d, u8@ s) { d.draw(s); }",
         {"argument 1 of 'Drawable.draw': cannot convert 'u8@' to 'u8'"}},
    };
    for (const ErrorCase& c : cases) {
        QZAnalyzedSource e = analyzeSource(decls + c.source);
        ASSERT_TRUE(e.analyzer) << c.name;
        EXPECT_EQ(e.errors(), c.errors) << c.name;
        // A refused call must be left without a slot, or later stages could take it for a bound
        // one.
        EXPECT_FALSE(lastCall(e)->resolvedVirtualSlot()) << c.name;
    }
}

// A protocol declaring one name twice or more: the arguments choose among them as among a class's
// overloads, and each chosen one has its own slot.
TEST(MethodCallChecking, ProtocolOverloadsChooseTheirSlot) {
    // No class adopts Sized here: the calls are checked against the protocol's declarations alone.
    // The two tie methods both accept a u8 literal equally well, and nothing in their use below
    // separates them.
    const std::string decls =
        "protocol Sized { u16 size(u8 k); u16 size(u16 k); u16 size(void); u8 tie(i16 v); u8 tie(u16 v); }\n";
    QZAnalyzedSource a = analyzeSource(
        decls + "void f(Sized@ s, u8 small, u16 wide) { s.size(small); s.size(wide); s.size(300); s.size(3); "
                "s.size((u8)wide); s.size(); }");
    ASSERT_TRUE(a.analyzer);
    EXPECT_TRUE(a.errors().empty()) << a.engine->renderAll();
    const auto& slots = a.analyzer->protocolMethodSlots().at("Sized");
    // One entry for each call in f, in source order. The literal 300 does not fit a u8 and so
    // picks the u16 overload, while 3 picks the u8 one, and the cast makes the u16 variable choose
    // as a u8 would.
    const std::vector<std::string> chosen = {"size__u8", "size__u16", "size__u16", "size__u8", "size__u8",
                                             "size__v_u16"};
    auto calls = nodefinder::all<QZMethodCallExprNode>(a.program);
    // The loop indexes both lists by the same i, so a difference in length has to end the test
    // here.
    ASSERT_EQ(calls.size(), chosen.size());
    for (size_t i = 0; i < calls.size(); ++i) {
        // With overloads the call carries the mangled name of the chosen one, and the same string
        // is the key of its slot.
        EXPECT_EQ(calls[i]->resolvedMangledName(), chosen[i]) << "call " << i;
        EXPECT_EQ(calls[i]->resolvedVirtualSlot(), static_cast<int64_t>(slots.at(chosen[i]))) << "call " << i;
    }
    // The loop would still pass if two overloads shared one slot number, so their difference is
    // checked separately.
    EXPECT_NE(slots.at("size__u8"), slots.at("size__u16"));

    const std::vector<ErrorCase> cases = {
        {"no overload converts", "void f(Sized@ s, u8@ p) { s.size(p); }",
         {"No overload of 'Sized.size' matches argument types (u8@)"}},
        {"no overload of the count", "void f(Sized@ s) { s.size(1, 2); }",
         {"No overload of 'Sized.size' matches argument types (u8, u8)"}},
        {"a tie that stands", "void f(Sized@ s) { s.tie(5); }", {"Call to 'Sized.tie(u8)' is ambiguous"}},
    };
    for (const ErrorCase& c : cases) {
        QZAnalyzedSource e = analyzeSource(decls + c.source);
        ASSERT_TRUE(e.analyzer) << c.name;
        EXPECT_EQ(e.errors(), c.errors) << c.name;
        // Neither a failed match nor an ambiguous one may leave a slot behind from a candidate
        // that was considered.
        EXPECT_FALSE(lastCall(e)->resolvedVirtualSlot()) << c.name;
    }
}

TEST(MethodCallChecking, BuiltInClone) {
    // Box declares no clone, so the built-in one answers. Its type shows as Box, without the
    // pointer mark, and it has no mangled name because no declared method stands behind it.
    QZAnalyzedSource plain = analyzeSource("class Box { u8 v; } void f(Box@ b) { auto c = b.clone(); }");
    ASSERT_TRUE(plain.analyzer);
    EXPECT_TRUE(plain.errors().empty());
    EXPECT_EQ(lastCall(plain)->resolvedType()->displayName(), "Box");
    EXPECT_FALSE(lastCall(plain)->resolvedMangledName());

    // The copy is a new heap object: taken where a pointer to the class or an ancestor is
    // expected (auto holds it through one), refused where a stack instance would hold it.
    const std::string classes = "class Base { u8 k; } class Box : Base { u8 v; } class Other { u8 o; }\n"
                                "void keep(Base@ b) { } void keepBox(Box@ b) { } void keepOther(Other@ o) { }\n";
    // The body holds only the statements of a function, which the loop wraps in g after the shared
    // classes.
    struct Case {
        const char* name;
        const char* body;
        std::vector<std::string> errors;
    };
    // Whether a clone is accepted depends on the place that receives it, so the cases go through
    // initialiser, assignment, argument, discarded value and conditional. In the Object case three
    // clones give exactly three errors: storing the refused value in a Box@ or passing it to keep
    // adds none about subclasses.
    const std::vector<Case> cases = {
        {"auto", "Box@ b = new Box(); auto c = b.clone(); Box@ d = c;", {}},
        {"argument of a stack instance", "Box k; keep(k.clone());", {}},
        {"assignment and return", "Box@ b = new Box(); Base@ a = b.clone(); a = b.clone(); b.clone();", {}},
        {"stack instance",
         "Box@ b = new Box(); Box c = b.clone();",
         {"'b.clone()' makes a new heap object, which the stack instance 'c' cannot hold: keep the clone in a "
          "pointer ('Box@ c = b.clone();'), or copy the object by value ('Box c = @b;')"}},
        {"class name",
         "Box@ b = Box.clone();",
         {"'Box.clone()' names the class, which is no object to copy: clone an object of it ('p.clone()' for a 'p' "
          "of type 'Box@')"}},
        // The copy has its receiver's static type: where that type is refused, so is the copy.
        {"an unrelated class",
         "Base@ b = new Base(); Other@ o = b.clone(); o = b.clone(); keepOther(b.clone());",
         {"initialiser: 'Base' is not a subclass of 'Other'", "assignment: 'Base' is not a subclass of 'Other'",
          "argument 1 of 'keepOther': 'Base' is not a subclass of 'Other'"}},
        {"a subclass of the receiver's type",
         "Base@ b = new Box(); Box@ d = b.clone(); keepBox(b.clone());",
         {"initialiser: 'Base' is not a subclass of 'Box'", "argument 1 of 'keepBox': 'Base' is not a subclass of 'Box'"}},
        // The root class has no layout to copy; the value of the refused call says nothing more.
        {"an object known only as Object",
         "Object@ o = new Box(); Object@ c = o.clone(); Box@ d = o.clone(); keep(o.clone());",
         std::vector<std::string>(3, "'clone()' of an 'Object@' cannot copy: the built-in clone copies the class the "
                                     "receiver's type names, and 'Object' has no fields of its own; clone through a "
                                     "pointer typed with the object's own class")},
        {"an Object made a pointer to its own class", "Object@ o = new Box(); Box@ d = ((Box@)o).clone();", {}},
        {"conditional",
         "Box@ b = new Box(); Box@ c = b.v == 1 ? b.clone() : b;",
         {"'b.clone()' makes a new object that this place cannot take: keep it in a pointer first ('Box@ c = "
          "b.clone();'), then use 'c'"}},
    };
    for (const Case& c : cases) {
        QZAnalyzedSource analyzed = analyzeSource(classes + "void g(void) { " + c.body + " }");
        ASSERT_TRUE(analyzed.analyzer) << c.name;
        EXPECT_EQ(analyzed.errors(), c.errors) << c.name;
    }

    // The mismatch in a return needs a function that returns Box@, while g in the table returns
    // void, so it is checked on its own.
    QZAnalyzedSource returned = analyzeSource(classes + "Box@ giveBox(Base@ b) { return b.clone(); }");
    ASSERT_TRUE(returned.analyzer);
    EXPECT_EQ(returned.errors(), std::vector<std::string>{"return: 'Base' is not a subclass of 'Box'"});

    // A clone declared by the class takes precedence over the built-in one. The call then has the
    // declared type Box@ rather than Box, and it enters the call edges like other method calls.
    QZAnalyzedSource own = analyzeSource("class Box { Box@ clone(void) { return 0; } } void f(Box@ b) { b.clone(); }");
    ASSERT_TRUE(own.analyzer);
    EXPECT_EQ(lastCall(own)->resolvedType()->displayName(), "Box@");
    EXPECT_TRUE(own.analyzer->callEdges().at("_fn_f").count("_cls_Box_clone"));
}

TEST(MethodCallChecking, StdioFormatGuidesAndChecksTheArguments) {
    // The sources declare Stdio themselves. In printfAt the format is the third parameter, so the
    // check has to find it by its place in each method and not assume it comes first.
    const std::string stdio =
        "class Stdio { static void printf(u8@ fmt, ...) { } static void printfAt(u8 r, u8 c, u8@ fmt, ...) { } }\n"
        "i16 v(u8 a) { return 0; } i32 v(u16 a) { return 0; }\n";
    // The %ld asks for a 32-bit value, which would favour the overload returning i32, but the
    // expected type is a tie-breaker only: the exact match on the u8 argument is decided first.
    QZAnalyzedSource guided = analyzeSource(stdio + "void f(u8 x) { Stdio.printf(\"%ld\", v(x)); }");
    ASSERT_TRUE(guided.analyzer);
    EXPECT_TRUE(guided.errors().empty()) << guided.engine->renderAll();
    // The printf call is a method call node, so the first plain call in the tree is v(x).
    auto inner = nodefinder::first<QZCallExprNode>(guided.program);
    // Both overloads of v take a u8 (scores 0 and 2); the u8 one is the better.
    EXPECT_EQ(inner->resolvedMangledName(), "v__u8");
    EXPECT_TRUE(guided.warnings().empty());

    QZAnalyzedSource warned = analyzeSource(stdio + "void f(i32 x) { Stdio.printfAt(1, 2, \"%d %d\", x); }");
    ASSERT_TRUE(warned.analyzer);
    // Arguments are numbered from the first one after the format, so x is argument 1 although it
    // is the fourth value passed. A wrong count does not stop the type check: the one argument
    // supplied is still compared with its %d.
    EXPECT_EQ(warned.warnings(),
              (std::vector<std::string>{
                  "Stdio.printfAt: format string expects 2 arguments, 1 supplied",
                  "Stdio.printfAt: '%d' expects 16-bit signed integer but argument 1 is i32 (use %l<specifier> "
                  "for 32-bit integers)"}));

    // The text of a format held in a variable is not known here, so neither the count nor the
    // types are checked, and the i32 argument passes without a warning.
    QZAnalyzedSource variable = analyzeSource(stdio + "void f(u8@ fmt, i32 x) { Stdio.printf(fmt, x); }");
    ASSERT_TRUE(variable.analyzer);
    EXPECT_TRUE(variable.warnings().empty());
}

TEST(MethodCallChecking, ExpectedTypeFromTheFormatSettlesATie) {
    // Unlike the overloads in the test before, v(i16) and v(i32) take the u8 argument equally
    // well. The 32-bit value that %ld expects then decides for the one returning i32.
    QZAnalyzedSource a = analyzeSource(
        "class Stdio { static void printf(u8@ fmt, ...) { } }\n"
        "i16 v(i16 a) { return 0; } i32 v(i32 a) { return 0; }\n"
        "void f(u8 x) { Stdio.printf(\"%ld\", v(x)); }");
    ASSERT_TRUE(a.analyzer);
    EXPECT_TRUE(a.errors().empty()) << a.engine->renderAll();
    EXPECT_EQ(nodefinder::first<QZCallExprNode>(a.program)->resolvedMangledName(), "v__i32");
}

TEST(MethodCallChecking, UnboxingAnArgumentOfAClassCall) {
    // An Object@ passed where an i16 is wanted is rewritten in the tree as ((Number@)o).asI16().
    // Number has to be declared in the source, since the inserted call is bound to its method.
    QZAnalyzedSource a = analyzeSource(
        "class Number { i16 asI16(void) { return 0; } }\n"
        "class Sink { void take(i16 v) { } }\n"
        "void f(Sink@ s, Object@ o) { s.take(o); }");
    ASSERT_TRUE(a.analyzer);
    EXPECT_TRUE(a.errors().empty()) << a.engine->renderAll();
    // The inserted asI16 call is also a method call node, below take, so the outer call is the
    // front one and lastCall would return the inserted one.
    auto call = nodefinder::all<QZMethodCallExprNode>(a.program).front();
    ASSERT_EQ(call->methodName(), "take");
    auto unboxed = QZNodeCast<QZMethodCallExprNode>(call->arguments()[0]);
    ASSERT_TRUE(unboxed);
    EXPECT_EQ(unboxed->methodName(), "asI16");
    // The receiver of the inserted call must be a cast, because o is typed Object@ and asI16
    // belongs to Number.
    auto cast = QZNodeCast<QZCastExprNode>(unboxed->receiver());
    ASSERT_TRUE(cast);
    EXPECT_EQ(cast->castType()->displayName(), "Number@");
    EXPECT_EQ(unboxed->resolvedType()->displayName(), "i16");
}

}  // namespace
