// The IR text reader: tokens, logical lines, the messages for malformed texts with their logical
// line numbers, the reading of each line kind, and that no input makes it crash or hang.
#include <gtest/gtest.h>

#include <random>

#include "ir/IRParser.h"
#include "ir/IRPrinter.h"
#include "ir/IRVerifier.h"

namespace {

// Writes tokens as one string for the table below: the kind number, the text in quotes if there is
// any, and "=value" for the four kinds that carry a number. "-5" becomes "20'-' 8=5", a minus
// token followed by the number 5.
std::string kinds(const std::vector<QZIRTok>& toks) {
    std::string out;
    for (const auto& t : toks) {
        if (!out.empty()) out += ' ';
        out += std::to_string(t.kind);
        if (!t.text.empty()) out += "'" + t.text + "'";
        if (t.kind == QZIRTokInt || t.kind == QZIRTokNumber || t.kind == QZIRTokHex || t.kind == QZIRTokConstPool)
            out += "=" + std::to_string(t.intValue);
    }
    return out;
}

// Expected strings hold raw kind numbers, so renumbering the token enum means rewriting them. Some
// rows fix what happens to odd input: a lone "#" gives no token, "@0" splits into "@" and a number
// because a symbol name can't start with a digit, an unclosed quote runs to the end of the line,
// and characters such as "?" or a carriage return are dropped.
TEST(IRParserTokens, TableOfInputs) {
    const std::pair<const char*, const char*> cases[] = {
        {"#-12 #$FF #-$10", "5=-12 5=255 5=-16"},
        {"# #- #$", ""},
        {"-5", "20'-' 8=5"},
        {"% x", "2 1'x'"},
        {"%12 %a.b", "2'12' 2'a.b'"},
        {"@0 @x0", "4'@' 8=0 3'x0'"},
        // "$" continues a name, and before a hexadecimal digit starts a bare hexadecimal number.
        {"@A$b %v$2 Noisy$init", "3'A$b' 2'v$2' 1'Noisy$init'"},
        {"$0080 $ff $ $g", "21=128 21=255 1'g'"},
        {"#cpool:7 #cpool: #cpoolx", "22=7 1'cpool' 16':' 1'cpoolx'"},
        {"a::b->c:", "1'a' 19'::' 1'b' 18'->' 1'c' 16':'"},
        {"{}()[],=", "9'{' 10'}' 11'(' 12')' 13'[' 14']' 15',' 17'='"},
        {"\"mod ule\" \"open", "7'mod ule' 7'open'"},
        {"x?y é\r", "1'x' 1'y'"},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(kinds(QZIRParser::tokeniseLine(input)), expected) << input;

    // The digits are the raw bits of a double, so 3ff0000000000000 is 1.0. No digits read as 0,
    // and 17 digits, one more than 64 bits can hold, stop at the largest value instead of
    // wrapping.
    auto fp = QZIRParser::tokeniseLine("#fp3ff0000000000000 #fp #fp11112222333344445");
    ASSERT_EQ(fp.size(), 3u);
    EXPECT_EQ(static_cast<uint64_t>(fp[0].intValue), 0x3ff0000000000000u);
    EXPECT_EQ(fp[1].intValue, 0);
    EXPECT_EQ(static_cast<uint64_t>(fp[2].intValue), UINT64_MAX);
}

TEST(IRParserLines, CommentsBlanksAndContinuations) {
    // A line that ends in a comma takes in the next one with a single space, and an attributes
    // line joins the symbol line above it, but after "d" it stands alone. The no-break space
    // before "e" is trimmed while the carriage return stays; the tokeniser drops that later. The
    // literal before "e" is split because the hex escape would otherwise swallow the letter as
    // another digit.
    auto lines = QZIRParser::preprocessLines(
        "a ; comment\n"
        "  ; only a comment\n"
        "b,\n"
        "\t c\n"
        "symbol s: function () -> Void\n"
        "    attributes: { banked: true }\n"
        "d\n"
        "\n"
        "attributes: { x: true }\n"
        "\xC2\xA0" "e\r\n");
    EXPECT_EQ(lines, (std::vector<std::string>{"a", "b, c", "symbol s: function () -> Void attributes: { banked: true }",
                                               "d", "attributes: { x: true }", "e\r"}));
}

// The text is placed inside an open block of a function and followed by a Return, so it needs no
// module or function of its own.
struct MessageCase {
    const char* text;
    const char* message;  // the whole code-2 message
};

TEST(IRParserMessages, MalformedTextsReportWithLogicalLineNumbers) {
    const std::string head = "module \"m\" {\n  function f(%0: U8, %1: Mem) -> Mem {\n    bb_entry:\n";
    // A malformed left side, such as an unknown result type, brings two messages: the cause, then
    // "expected opcode word", because the reader goes on to look for the opcode from where it
    // stopped. Errors in operands bring only their own. An undefined block or a phi value can be
    // known only after later lines are read, yet its message keeps its place in line order, ahead
    // of those from later lines.
    const MessageCase cases[] = {
        {"      Frob %0\n", "line 4: unknown opcode 'Frob'"},
        {"      %2:Wide = Add %0, %0\n", "line 4: unknown type 'Wide'\nline 4: expected opcode word"},
        {"      %2:Agg(x) = Add %0, %0\n",
         "line 4: expected a layout index and ')' after Agg(\nline 4: expected opcode word"},
        {"      %2:Agg = Add %0, %0\n", "line 4: expected '(' after Agg\nline 4: expected opcode word"},
        {"      %2:Agg(0) = Add %0, %0\n", "line 4: undeclared layout 0\nline 4: expected opcode word"},
        {"      %2:Agg() = Add %0, %0\n",
         "line 4: expected a layout index and ')' after Agg(\nline 4: expected opcode word"},
        {"  symbol odd: mystery\n", "line 4: unknown symbol kind 'mystery'"},
        {"  symbol z: zpequate 80\n", "line 4: expected a 16-bit $address after zpequate"},
        {"  symbol z: zpequate $10000\n", "line 4: expected a 16-bit $address after zpequate"},
        {"  layout 0: size 2\n", "line 4: expected 'layout N: size S, align A'"},
        {"  layout 1: size 2, align 1\n", "line 4: layout 1 out of order (expected 0)"},
        {"  layout 0: size 2, align 256\n", "line 4: layout size or alignment out of range"},
        {"      %2:Ptr(I8) = Add %0, %0\n", "line 4: expected ',' inside Ptr(...)\nline 4: expected opcode word"},
        {"      %2:Ptr(I8, far) = Add %0, %0\n", "line 4: unknown window 'far'\nline 4: expected opcode word"},
        {"      %2:Ptr = Add %0, %0\n", "line 4: expected '(' after Ptr\nline 4: expected opcode word"},
        {"      %2:Ptr(I8, unbanked] = Add %0\n", "line 4: expected ')' after Ptr arguments\nline 4: expected opcode word"},
        {"      %2:U8 = Add %0, %9\n", "line 4: undefined value '%9'"},
        // A use that never finds its definition keeps its place among the messages of its line.
        {"      %2:U8 = Add %9, nope\n", "line 4: undefined value '%9'\nline 4: unexpected token 'nope' as operand"},
        {"      %2:U8 = Phi [(bb_entry, %9), (bb_1, %0)]\n      Frob\n",
         "line 4: undefined value '%9'\nline 4: undefined block 'bb_1'\nline 5: unknown opcode 'Frob'"},
        // (each case is followed by a Return, a second terminator after these)
        {"      Branch bb_9, nope\n",
         "line 4: undefined block 'bb_9'\nline 4: unexpected token 'nope' as operand\nline 5: second terminator in block "
         "'bb_entry'"},
        // A branch to a block that never gets its label would print as "bb_?".
        {"      Branch bb_nowhere\n", "line 4: undefined block 'bb_nowhere'\nline 5: second terminator in block 'bb_entry'"},
        // Outside a phi a value must be defined above its use.
        {"      %2:U8 = Add %3, %0\n      %3:U8 = Const #1:U8\n", "line 4: undefined value '%3'"},
        // Names are defined once: a second value or block of one name would not read back.
        {"      %2:U8 = Const #1:U8\n      %2:U8 = Const #2:U8\n", "line 5: duplicate value '%2'"},
        {"      %0:U8 = Const #1:U8\n", "line 4: duplicate value '%0'"},
        {"  function g(%0: U8, %0: U8, %1: Mem) -> Mem {\n    bb_entry:\n", "line 4: duplicate value '%0'"},
        {"      Branch bb_1\n    bb_1:\n      Branch bb_1\n    bb_1:\n",
         "line 7: duplicate block 'bb_1'"},
        // A line that is no instruction, block, function or attribute is an error where it stands.
        {"      stray words\n", "line 4: unknown opcode 'stray'"},
        {"      42\n", "line 4: not a module, symbol, layout, function, frame, block, instruction or attribute line"},
        {"  frame pinned\n", "line 4: expected '{' after frame"},
        {"  symbol\n", "line 4: expected 'symbol NAME: KIND'"},
        // (the Return after each is before a label as well)
        {"  function g(%1: Mem) -> Mem {\n      %2:U8 = Const #1:U8\n",
         "line 5: instruction before the function's first block label\nline 6: instruction before the function's first "
         "block label"},
        {"  function g(%1: Mem) -> Mem {\n    words before a label\n",
         "line 5: instruction before the function's first block label\nline 6: instruction before the function's first "
         "block label"},
        {"      Return #5:Foo, %1\n", "line 4: unknown type 'Foo'\nline 5: second terminator in block 'bb_entry'"},
        {"      Return -, %1\n",
         "line 4: unexpected token kind 20 as operand\nline 5: second terminator in block 'bb_entry'"},
        {"      %2:U8 = Phi (bb_entry, %0)\n", "line 4: expected '[' after Phi"},
        {"      %2:U8 = Phi [bb_entry, %0]\n", "line 4: expected '(' in phi pair"},
        {"      %2:U8 %3 = Add %0, %0\n", "line 4: expected ',' or '=' in LHS\nline 4: expected opcode word"},
        {"      %2:U8, x = Add %0, %0\n", "line 4: expected '%name' in LHS\nline 4: expected opcode word"},
        // A call that would print as a bare mnemonic is refused.
        {"      Call\n", "line 4: unexpected token kind 0 as operand\nline 4: call without its argument list and memory operand"},
        {"      %2 = Call @f\n", "line 4: call without its argument list and memory operand"},
        {"      %2 = Call @f, [%0], CallConv::Standard\n", "line 4: call without its argument list and memory operand"},
        {"      %2 = Call @f, %1\n", "line 4: call without its argument list and memory operand"},
        // An unknown predicate is refused; so is a number that the printer would write by name.
        {"      %2:Bool = ICmp P3, %0, %0\n", "line 4: unknown predicate 'P3'"},
        {"      %2:Bool = ICmp P255, %0, %0\n", "line 4: unknown predicate 'P255'"},
        {"      %2:Bool = ICmp P012, %0, %0\n", "line 4: unknown predicate 'P012'"},
        {"      %2:Bool = FCmp SLT, %0, %0\n", "line 4: unknown predicate 'SLT'"},
        {"  function g %0: U8) -> Mem {\n", "line 4: expected '(' after function name"},
        {"  function g(x: U8) -> Mem {\n", "line 4: expected '%name' in param list"},
        {"  function g(%0: U8) Mem {\n", "line 4: expected '->' after params"},
        {"  frame: { pinned: [(%: U8 @0)], size: 1 }\n", "line 4: expected '%name' in frame entry"},
    };
    for (const auto& c : cases) {
        // The Return lands in whatever function or block the case has left open. After a case that
        // ends with a terminator it is a second one, and after a new function without a label it
        // is an instruction before the first block; the expected messages include both effects.
        auto r = QZIRParser::moduleFromString(head + c.text + "      Return %1\n  }\n}\n");
        // A faulty line does not cost the caller the module: module and error come back together,
        // so a caller has to look at the error even when a module is there.
        ASSERT_TRUE(r.module) << c.text;
        ASSERT_TRUE(r.error) << c.text;
        EXPECT_EQ(r.error->domain, "QZIRParserErrorDomain");
        EXPECT_EQ(r.error->code, 2);
        // The whole text is compared, so an extra or missing follow-up message fails as well as a
        // wrong one.
        EXPECT_EQ(r.error->message, c.message) << c.text;
    }
}

// Messages name the line of the file, whatever blank, comment and joined lines stand above; a
// logical line made of several is reported where it begins.
TEST(IRParserMessages, LineNumbersCountFileLines) {
    // Nine file lines but only four logical ones: the module, the function, the label and Bogus.
    // Counting logical lines would report 4 here.
    auto r = QZIRParser::moduleFromString(
        "; header comment\n\nmodule \"m\" {\n\n  function f(%0: Mem) -> Mem {\n; note\n\n    bb_entry:\n      Bogus\n");
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.error->message, "line 9: unknown opcode 'Bogus'");

    auto joined = QZIRParser::moduleFromString(
        "module \"m\" {\n"
        "  symbol f: function (Wide) -> Void\n"
        "    attributes: { banked: true }\n"
        "  function f(%0: Mem) -> Mem {\n"
        "    bb_entry:\n"
        "      %1:U8 = Phi [(bb_entry, %0),\n"
        "                   (bb_1, %9)]\n"
        "      Frob\n"
        "  }\n}\n");
    ASSERT_TRUE(joined.error);
    EXPECT_EQ(joined.error->message,
              "line 2: unknown type 'Wide'\nline 6: undefined block 'bb_1'\nline 6: undefined value '%9'\nline 8: "
              "unknown opcode 'Frob'");
}

TEST(IRParserMessages, ModuleLineIsRequired) {
    // Nothing to read, only a comment, and a function without a module all end the same way. Code
    // 1 means there is no module at all, unlike code 2, which comes with one.
    for (const char* text : {"", "; only a comment\n", "function f(%0: Mem) -> Mem {\n}\n"}) {
        auto r = QZIRParser::moduleFromString(text);
        EXPECT_FALSE(r.module);
        ASSERT_TRUE(r.error);
        EXPECT_EQ(r.error->code, 1);
        EXPECT_EQ(r.error->message, "no module declaration found");
    }
    // A module line without a name is enough and gives "unnamed". The second module line neither
    // renames the module nor counts as an error.
    auto unnamed = QZIRParser::moduleFromString("module {\nmodule \"second\"\n}\n");
    ASSERT_TRUE(unnamed.module);
    EXPECT_FALSE(unnamed.error);
    EXPECT_EQ(unnamed.module->name(), "unnamed");
}

TEST(IRParserReading, SymbolsFunctionsAndFrames) {
    // Written ids are only names. The reader numbers values in the order it meets them: %0 and %1
    // become 0 and 1, the pinned %4 becomes 2, %2 becomes 3 and %3 becomes 4. The checks below use
    // these numbers, not the written ones.
    auto r = QZIRParser::moduleFromString(
        "module \"m\" {\n"
        "  symbol g: function (I16, Mem) -> Void\n"
        "  symbol e: zpequate $0080\n"
        "  symbol d: dataglobal U8 init [#$01, #$FF, #256] attributes: { volatile: true, banked: yes }\n"
        "  symbol z: dataglobal U8 init []\n"
        "  symbol v: vtable\n"
        "  symbol f: function (I16) -> I16\n"
        "  function f(%0: I16, %1: Mem) -> (I16, Mem) {\n"
        "    frame: { pinned: [(%4:I16 @2)], size: 6 }\n"
        "    bb_first:\n"
        "      %2:I16 = Add %0, #1:I16\n"
        "      %3 = Store %4, %2, %1\n"
        "      %5:Bool = ICmp %2, %2\n"
        "      %7 = Call @g, [%2, %1], CallConv::Banked, %3\n"
        "      Branch bb_9\n"
        "      %8:I16 = Add %2, %2\n"
        "    bb_9:\n"
        "      Unreachable\n"
        "  }\n"
        "  function h(%a: I16) -> Mem {\n"
        "  }\n"
        "}\n");
    ASSERT_TRUE(r.module);
    // The text after << is evaluated only when the check fails, so the error is not dereferenced
    // when there is none.
    EXPECT_FALSE(r.error) << r.error->message;
    const auto& m = *r.module;
    // Six symbol lines and a seventh symbol for h, which has a body but no line of its own.
    ASSERT_EQ(m.symbols().size(), 7u);
    // The signature lists two types and three are kept: the reader adds one of its own, even
    // though Mem is already written.
    EXPECT_EQ(m.symbols()[0]->function->paramTypes().size(), 3u);
    EXPECT_EQ(m.symbols()[1]->address, 0x80);
    EXPECT_EQ(m.symbols()[4]->kind, QZIRSymbolKind::VTable);
    // Each entry is cut to its low byte, so #256 is stored as 0.
    EXPECT_EQ(*m.symbols()[2]->initialBytes, (std::vector<uint8_t>{1, 255, 0}));
    EXPECT_TRUE(m.symbols()[2]->volatileAccess);
    // Only "true" sets an attribute; "yes" is read without an error and leaves it off.
    EXPECT_FALSE(m.symbols()[2]->attribute("banked"));
    // An empty init list leaves no byte vector at all, so code that reads initialBytes has to test
    // for null first.
    EXPECT_FALSE(m.symbols()[3]->initialBytes);

    ASSERT_EQ(m.functions().size(), 2u);
    const auto& f = *m.functions()[0];
    // Of the pair (I16, Mem) only I16 is the return type.
    EXPECT_EQ(f.returnType(), QZIRType::i16Type());
    EXPECT_EQ(f.paramTypes().size(), 2u);
    EXPECT_EQ(f.frameInfo().pinnedLocalSize, 6u);
    ASSERT_EQ(f.frameInfo().pinnedLocals.size(), 1u);
    EXPECT_EQ(f.frameInfo().pinnedLocals[0]->byteOffset(), 2u);
    EXPECT_EQ(f.frameInfo().pinnedLocals[0]->valueId(), 2u);
    const auto& entry = *f.entryBlock();
    EXPECT_EQ(*entry.name(), "bb_first");
    // Add, Store, ICmp, Call and the late Add make five. The Branch is held as the terminator and
    // not in this list.
    ASSERT_EQ(entry.instructions().size(), 5u);  // the Add after Branch is kept as written
    EXPECT_TRUE(entry.instructions()[4]->is(QZIROpcode::Add));
    // The reader keeps an instruction that follows the terminator, where appendInstruction would
    // assert, and the block remembers that this happened.
    EXPECT_TRUE(entry.hasInstructionAfterTerminator());
    EXPECT_EQ(entry.instructions()[1]->memoryResult()->valueId(), 4u);
    // A result written without a type, as in "%3 = Store", is the memory result; the ordinary
    // result stays null.
    EXPECT_FALSE(entry.instructions()[1]->result());
    // ICmp without a predicate is accepted and reads as 0, whereas an unknown predicate name is an
    // error.
    EXPECT_EQ(entry.instructions()[2]->predicate(), 0);
    const auto& call = *entry.instructions()[3];
    // The callee, the two arguments in brackets and the memory value %3 make four operands; the
    // calling convention is kept beside them.
    EXPECT_EQ(call.operands().size(), 4u);
    EXPECT_EQ(call.operands()[0].symbolId, 0u);
    EXPECT_EQ(call.callConv(), QZIRCallConv::banked());
    // The branch target named before its label is the block the label placed.
    ASSERT_EQ(f.blocks().size(), 2u);
    EXPECT_EQ(entry.terminator()->operands()[0].block(), f.blocks()[1]);

    const auto& h = *m.functions()[1];
    // h writes only one parameter, and the second is added by the reader. Its return type of Mem
    // alone reads as Void.
    EXPECT_EQ(h.paramTypes().size(), 2u);
    EXPECT_EQ(h.returnType(), QZIRType::voidType());
}

TEST(IRParserReading, ForwardSymbolsResolveAndUnknownOnesStayUnresolved) {
    auto r = QZIRParser::moduleFromString(
        "module \"m\" {\n"
        "  function f(%0: Mem) -> Mem {\n"
        "    bb_entry:\n"
        "      %1:Ptr(I8, unbanked) = AddrOf @g\n"
        "      %2:Ptr(I8, unbanked) = AddrOf @nowhere\n"
        "      Return %0\n"
        "  }\n"
        "  symbol g: dataglobal I8\n"
        "}\n");
    ASSERT_TRUE(r.module);
    // A symbol never declared is refused: it would print as a marker that reads back as nothing.
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.error->message, "line 5: unknown symbol '@nowhere'");
    const auto& insns = r.module->functions()[0]->entryBlock()->instructions();
    EXPECT_EQ(insns[0]->operands()[0].symbolId, 1u);  // after the function's own symbol
    // The operand that found no symbol stays in the instruction with the largest 64-bit value as
    // its id. Code that walks a module returned with an error must not use this as an index.
    EXPECT_EQ(insns[1]->operands()[0].symbolId, UINT64_MAX);
}

TEST(IRParserReading, RedefinitionKeepsTheIdAndAnUndefinedForwardUseIsReported) {
    auto r = QZIRParser::moduleFromString(
        "module \"m\" {\n"
        "  function f(%0: I16, %1: Mem) -> Mem {\n"
        "    bb_entry:\n"
        "      %0:I16 = Copy #5:I16\n"
        "      %2:I16 = Add %0, %never\n"
        "      Return %1\n"
        "  }\n"
        "}\n");
    ASSERT_TRUE(r.module);
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.error->message, "line 4: duplicate value '%0'\nline 5: undefined value '%never'");
    const auto& fn = *r.module->functions()[0];
    const auto& copy = *fn.entryBlock()->instructions()[0];
    // The refused definition still yields an instruction whose result has id 0, but the function's
    // table keeps the parameter, as the next check shows. The result and valueForId(0) therefore
    // disagree about where the value is defined.
    EXPECT_EQ(copy.result()->valueId(), 0u);
    EXPECT_TRUE(fn.valueForId(0)->defSite()->isParameter());
    // An undefined value is marked with the largest 32-bit id, so the operand keeps its position
    // in the list.
    EXPECT_EQ(fn.entryBlock()->instructions()[1]->operands()[1].valueId, UINT32_MAX);
}

// A function read before the module line reaches no module and is dropped; the blocks of the
// functions read after it must still all join their own function.
TEST(IRParserReading, BlocksAfterAFunctionOutsideTheModuleJoinTheirFunction) {
    // All four functions use the same three labels, so a block that went to the wrong function
    // would show as a missing or extra one. Each Branch names its target before the label appears,
    // which makes the reader create the block ahead of its place.
    std::string body = "    bb_entry:\n      Branch bb_1\n    bb_1:\n      Branch bb_2\n    bb_2:\n      Return %0\n  }\n";
    std::string text = "  function early(%0: Mem) -> Mem {\n" + body + "module \"m\" {\n";
    for (int i = 0; i < 3; ++i) text += "  function f" + std::to_string(i) + "(%0: Mem) -> Mem {\n" + body;
    auto r = QZIRParser::moduleFromString(text + "}\n");
    ASSERT_TRUE(r.module);
    EXPECT_FALSE(r.error);
    ASSERT_EQ(r.module->functions().size(), 3u);
    for (const auto& fn : r.module->functions()) {
        // Checked before the third block is read by index, since a lost block would otherwise mean
        // reading past the end.
        ASSERT_EQ(fn->blocks().size(), 3u) << fn->name();
        EXPECT_EQ(*fn->blocks()[2]->name(), "bb_2");
    }
    std::vector<std::string> messages;
    // The first message is fetched only when verification fails, so the empty list of a good
    // module is never asked for its front.
    EXPECT_TRUE(QZIRVerifier::verifyModule(*r.module, &messages)) << messages.front();
}

// Two bodies of one name would be merged block by block; the second is refused and the first
// stays as it was read.
TEST(IRParserReading, AFunctionDefinedTwiceIsRefused) {
    const std::string body = "    bb_b:\n      Return %0\n  }\n";
    auto r = QZIRParser::moduleFromString("module \"m\" {\n  function f(%0: Mem) -> Mem {\n" + body +
                                          "  function f(%0: Mem) -> Mem {\n" + body + "}\n");
    ASSERT_TRUE(r.module);
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.error->message, "line 6: function 'f' defined twice");
    ASSERT_EQ(r.module->functions().size(), 1u);
    ASSERT_EQ(r.module->symbols().size(), 1u);
    EXPECT_EQ(r.module->functions()[0]->blocks().size(), 1u);
}

// A second symbol of a name already taken would print as a line that reads back as the first
// one's (its attributes lost); it is refused, whichever kinds the two are.
TEST(IRParserReading, ASecondSymbolOfANameIsRefused) {
    struct Case {
        const char* lines;
        const char* message;
    };
    // The cases pair different kinds, the same kind with other attributes, and a data symbol with
    // a function body. The last one has no second symbol line: the function itself would declare g
    // again.
    const Case cases[] = {
        {"  symbol g: dataglobal I16 attributes: { banked: true }\n  symbol g: function (U8) -> Void\n",
         "line 3: symbol 'g' declared twice"},
        {"  symbol g: function (U8) -> Void\n  symbol g: function (U8) -> Void attributes: { x: true }\n",
         "line 3: symbol 'g' declared twice"},
        {"  symbol g: stringlit [#1]\n  symbol g: zpequate $80\n", "line 3: symbol 'g' declared twice"},
        {"  symbol g: dataglobal I16\n  function g(%0: Mem) -> Mem {\n    bb_entry:\n      Return %0\n  }\n",
         "line 3: symbol 'g' declared twice"},
    };
    for (const Case& c : cases) {
        auto r = QZIRParser::moduleFromString(std::string("module \"m\" {\n") + c.lines + "}\n");
        ASSERT_TRUE(r.module) << c.lines;
        ASSERT_TRUE(r.error) << c.lines;
        EXPECT_EQ(r.error->message, c.message) << c.lines;
        EXPECT_EQ(r.module->symbols().size(), 1u) << c.lines;
        // If a function was kept, the one symbol has to be a function symbol. A body attached to
        // the data symbol g would break that.
        EXPECT_TRUE(r.module->functions().empty() || r.module->symbols()[0]->function) << c.lines;
    }
}

// A symbol line before the module line is read for its messages like any other.
TEST(IRParserMessages, SymbolLinesBeforeTheModuleLineAreChecked) {
    // The type is checked and reported with its own line number, but with no module yet the symbol
    // has nowhere to go, so the module that follows stays empty.
    auto r = QZIRParser::moduleFromString("symbol f: function (Foo) -> Void\nmodule \"m\" {\n}\n");
    ASSERT_TRUE(r.module);
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.error->code, 2);
    EXPECT_EQ(r.error->message, "line 1: unknown type 'Foo'");
    EXPECT_TRUE(r.module->symbols().empty());
    // The data symbol reads its type by itself and not inside a signature, so it is checked
    // separately.
    auto data = QZIRParser::moduleFromString("symbol d: dataglobal Wide\nmodule \"m\" {\n}\n");
    ASSERT_TRUE(data.error);
    EXPECT_EQ(data.error->message, "line 1: unknown type 'Wide'");
}

// Mutated printer texts: the reader must come back, whatever it makes of them.
TEST(IRParserFuzz, MutatedTextsNeverCrashOrHang) {
    // The seed uses many line kinds at once: nested attributes, a frame, a call with two results,
    // a floating constant, and a phi that refers to a value defined after it. A small edit can
    // therefore land in almost any part of the reader.
    std::string seed =
        "module \"fuzz\" {\n"
        "  symbol f: function (U8) -> U8\n    attributes: { banked: false, cloaked: { x: true } }\n"
        "  symbol g: dataglobal Ptr(U8, qz_data) init [#$01, #-$02]\n"
        "  function f(%0: U8, %1: Mem) -> (U8, Mem) {\n"
        "    frame: { pinned: [(%2:I16 @0)], size: 2 }\n"
        "    bb_entry:\n      preds: -\n"
        "      %3:U8, %4 = Call @f, [%0], CallConv::Cloaked, %1\n"
        "      %5:Bool = FCmp OLT, #fp3ff0000000000000:F64, %0\n"
        "      CondBranch %5, bb_1, bb_entry\n"
        "    bb_1:\n      preds: bb_entry\n"
        "      %6:U8 = Phi [(bb_entry, %3), (bb_1, %7)]\n"
        "      %7:U8 = Add %6, #1:U8\n"
        "      Return %7, %4\n  }\n}\n";
    // Mostly characters that carry meaning in the text format, so that an insertion often makes a
    // new token or breaks a bracket instead of being skipped.
    const std::string alphabet = "%@#$:,=()[]{}-> \n;\"bb_fpxUI8Ptr0123456789";
    // The fixed start value makes each run produce the same texts, so a failing round can be
    // repeated.
    std::mt19937 rng(12345);
    for (int round = 0; round < 3000; ++round) {
        std::string text = seed;
        int edits = 1 + static_cast<int>(rng() % 8);
        for (int e = 0; e < edits; ++e) {
            // The position may be the very end, which insertion accepts. Erasing and overwriting
            // need an existing character, and their guards skip that one position.
            size_t at = rng() % (text.size() + 1);
            switch (rng() % 4) {
            case 0: text.insert(at, 1, alphabet[rng() % alphabet.size()]); break;
            case 1:
                if (at < text.size()) text.erase(at, 1 + rng() % 6);
                break;
            case 2:
                // Any byte value can appear, zero and bytes outside ASCII included.
                if (at < text.size()) text[at] = static_cast<char>(rng() % 256);
                break;
            case 3: {  // duplicate a slice somewhere else
                // The remainder needs a text that is not empty. At most eight edits remove six
                // characters each, 48 in all, far less than the seed holds.
                size_t from = rng() % text.size();
                text.insert(at, text.substr(from, rng() % 40));
                break;
            }
            }
        }
        auto r = QZIRParser::moduleFromString(text);
        // An edit that breaks the module line gives no module, and then there is nothing to print
        // or verify.
        if (!r.module) continue;
        // Whatever the reader made of it, the printer and the verifier must take it as well.
        QZIRPrinter::stringFromModule(*r.module);
        // The verdict is ignored because a mutated module may well be invalid; what counts is that
        // the call returns.
        QZIRVerifier::verifyModule(*r.module);
    }
    // Deep nesting is refused rather than recursed into.
    std::string deep = "module \"d\" {\n  symbol g: dataglobal ";
    // A hundred thousand open Ptr( levels: one nested call for each would be likely to run out of
    // stack, so the reader has to stop at a limit and report it.
    for (int i = 0; i < 100000; ++i) deep += "Ptr(";
    auto r = QZIRParser::moduleFromString(deep + "\n}\n");
    ASSERT_TRUE(r.module);
    // Looks for the phrase only, so the line number and any messages around it can change without
    // failing the test.
    EXPECT_NE(r.error->message.find("nested too deeply"), std::string::npos);
}

}  // namespace
