// IR build checks: one small function built by hand with the IR core's construction operations,
// the shape it gets, and four misuses that the IR core must refuse with its internal assertion
// failure - the one place in the program where such a failure is expected and caught.
#include <cstdint>
#include <memory>

#include "../CheckGroups.h"
#include "../CheckReport.h"
#include "common/AssertionFailure.h"
#include "ir/IRFunction.h"
#include "ir/IRInsn.h"
#include "ir/IRModule.h"

namespace {

// The built graph with direct handles to the parts the checks look at. The four numbers are the
// value ids of the parameters a, b and m and of the sum s, kept so that their sequence can be
// compared.
struct BuiltFunction {
    std::shared_ptr<QZIRModule> module;
    std::shared_ptr<QZIRFunction> function;
    QZIRBlockPtr entry;
    QZIRInsnPtr add;
    QZIRInsnPtr ret;
    uint32_t a = 0, b = 0, m = 0, s = 0;
};

// module "test" { function add(U8, U8, Mem) -> U8 { bb_entry: s = Add a, b; Return s, m } }
BuiltFunction buildAddFunction() {
    BuiltFunction built;
    built.module = QZIRModule::initWithName("test");
    // The block is made before the function because the function takes its entry block at
    // construction.
    built.entry = QZIRBlock::init();
    built.entry->setName("bb_entry");
    built.function = QZIRFunction::initWithName(
        "add", QZIRType::u8Type(), {QZIRType::u8Type(), QZIRType::u8Type(), QZIRType::memoryType()}, built.entry);
    built.module->addFunction(built.function);

    QZIRFunction& fn = *built.function;
    // The order of the allocateValueId calls matters: a, b, m and then s must receive 0, 1, 2 and
    // 3, which the shape check compares and the duplicate-id misuse relies on.
    auto a = QZIRValue::initWithValueId(fn.allocateValueId(), QZIRType::u8Type(), QZIRDefSite::parameterDef());
    auto b = QZIRValue::initWithValueId(fn.allocateValueId(), QZIRType::u8Type(), QZIRDefSite::parameterDef());
    auto m = QZIRValue::initWithValueId(fn.allocateValueId(), QZIRType::memoryType(), QZIRDefSite::parameterDef());
    fn.registerValue(a);
    fn.registerValue(b);
    fn.registerValue(m);
    // The definition site names index 0 of the entry block, so the Add that produces s has to be
    // the first instruction appended there.
    auto s = QZIRValue::initWithValueId(fn.allocateValueId(), QZIRType::u8Type(),
                                        QZIRDefSite::initWithBlock(built.entry, 0));
    fn.registerValue(s);

    built.add = std::make_shared<QZIRInsn>(
        2, s, std::vector<QZIROperand>{QZIROperand::useWithValueId(a->valueId()), QZIROperand::useWithValueId(b->valueId())});
    built.entry->appendInstruction(built.add);
    // Return defines no value, hence the null result. It uses the memory value m besides s, which
    // gives it the two operands the shape check expects.
    built.ret = std::make_shared<QZIRInsn>(
        58, nullptr,
        std::vector<QZIROperand>{QZIROperand::useWithValueId(s->valueId()), QZIROperand::useWithValueId(m->valueId())});
    // This has to follow the append, since a block with a terminator refuses further instructions.
    // The terminator is held apart from the instruction list, so that list still has one entry.
    built.entry->setTerminator(built.ret);
    built.a = a->valueId();
    built.b = b->valueId();
    built.m = m->valueId();
    built.s = s->valueId();
    return built;
}

// Returns the number of mismatches. It does not stop at the first one, so a single run prints a
// line for each.
int32_t shapeFailures(const BuiltFunction& built) {
    int32_t failures = 0;
    auto fail = [&failures](const std::string& line) {
        QZCheckPrint(line);
        ++failures;
    };
    const auto& entry = *built.entry;
    const size_t blocks = built.function->blocks().size();
    if (blocks != 1) fail(QZFormat("  FAIL: expected 1 block, got %lu\n", blocks));
    if (!entry.phiNodes().empty()) fail(QZFormat("  FAIL: expected 0 phis, got %lu\n", entry.phiNodes().size()));
    if (entry.instructions().size() != 1)
        fail(QZFormat("  FAIL: expected 1 instruction, got %lu\n", entry.instructions().size()));
    if (!entry.terminator()) fail("  FAIL: expected terminator, got nil\n");
    // A missing terminator reads as opcode 0, which avoids a null dereference; it then counts
    // twice, once as missing and once as not being Return.
    const int32_t opcode = entry.terminator() ? entry.terminator()->opcode() : 0;
    if (opcode != 58) fail(QZFormat("  FAIL: expected Return terminator, got opcode %d\n", opcode));
    if (built.add->operands().size() != 2)
        fail(QZFormat("  FAIL: expected 2 operands on Add, got %lu\n", built.add->operands().size()));
    if (built.ret->operands().size() != 2)
        fail(QZFormat("  FAIL: expected 2 operands on Return, got %lu\n", built.ret->operands().size()));
    if (built.a != 0 || built.b != 1 || built.m != 2 || built.s != 3)
        fail(QZFormat("  FAIL: unexpected value id sequence (%u %u %u %u)\n", built.a, built.b, built.m, built.s));
    return failures;
}

// Whether the operation raised the IR core's assertion failure; any other error passes through.
template <class Operation>
bool asserts(Operation operation) {
    // An operation that returns normally gives false, which the caller counts as a misuse that
    // went unnoticed.
    try {
        operation();
    } catch (const QZAssertionFailure&) {
        return true;
    }
    return false;
}

// Each misuse breaks one rule while the rest of the call is acceptable, so the assertion can be
// put down to that rule. The first three act on the function already built and depend on its
// state; the reference is const, but the objects behind its pointers can still be changed.
int32_t misuseFailures(const BuiltFunction& built) {
    int32_t failures = 0;
    auto expectAssertion = [&failures](bool raised, const char* line) {
        if (raised) return;
        QZCheckPrint(line);
        ++failures;
    };
    // An instruction with no result and no operands; only its opcode matters to these checks.
    auto bare = [](uint16_t opcode) { return std::make_shared<QZIRInsn>(opcode, nullptr, std::vector<QZIROperand>{}); };
    // Opcode 2 was accepted as an ordinary instruction during the build, so what is wrong here is
    // the terminator already in place.
    expectAssertion(asserts([&] { built.entry->appendInstruction(bare(2)); }),
                    "  FAIL: appending after terminator should have asserted\n");
    // Opcode 58 is a valid terminator, so the refusal has to come from the block already having
    // one.
    expectAssertion(asserts([&] { built.entry->setTerminator(bare(58)); }),
                    "  FAIL: setting second terminator should have asserted\n");
    // Id 0 already belongs to parameter a.
    expectAssertion(asserts([&] {
                        built.function->registerValue(QZIRValue::initWithValueId(0, QZIRType::u8Type(),
                                                                                 QZIRDefSite::parameterDef()));
                    }),
                    "  FAIL: registering duplicate value id should have asserted\n");
    // A fresh block has no terminator yet, which leaves the opcode as the reason to refuse.
    expectAssertion(asserts([&] { QZIRBlock::init()->setTerminator(bare(2)); }),
                    "  FAIL: setting non-terminator as terminator should have asserted\n");
    return failures;
}

int32_t runIRBuildTests() {
    QZCheckPrint("  QZIRBuildTests\n");
    const BuiltFunction built = buildAddFunction();
    const int32_t failures = shapeFailures(built) + misuseFailures(built);
    // On failure the helpers have already printed their own lines, so only success needs a
    // summary.
    if (failures == 0) {
        // Looks up s, whose id the shape check has just confirmed as 3; the summary prints the id
        // found, or 0 when the lookup gives nothing.
        const auto value3 = built.function->valueForId(3);
        QZCheckPrintf("  PASS (%lu blocks, %lu insns, %lu phis, %u values)\n", built.function->blocks().size(),
                      built.entry->instructions().size(), built.entry->phiNodes().size(),
                      value3 ? value3->valueId() : 0u);
    }
    return failures;
}

}  // namespace

QZ_CHECK_GROUP(IRBuild, runIRBuildTests);
