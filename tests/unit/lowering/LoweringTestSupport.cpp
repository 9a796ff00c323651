/*
 * Runs a source text through the lexer, the parser, one of two ways of annotating the tree, and
 * the lowering, then prints and verifies the module so that a test can compare it with a golden
 * text. The stages report into one diagnostic engine, which the result keeps beside the type
 * table, program and module. Failed checks are recorded against the calling test while the stages
 * carry on. The kit half skips the front end: it opens an empty function by hand, so that single
 * emission steps can be tried and the instructions they leave printed.
 */
#include "LoweringTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "AnalysisStandIn.h"
#include "frontend/Lexer.h"
#include "frontend/Parser.h"
#include "ir/IRPrinter.h"
#include "ir/IRVerifier.h"
#include "sema/SemanticAnalyzer.h"

namespace {

std::vector<std::string> messagesOfLevel(const QZDiagnosticEngine& engine, QZDiagnosticLevel level) {
    std::vector<std::string> out;
    for (const auto& d : engine.diagnostics()) {
        if (d.level() == level) out.push_back(d.message());
    }
    return out;
}

}  // namespace

std::vector<std::string> LoweredProgram::notes() const {
    return messagesOfLevel(*diagnostics, QZDiagnosticLevel::Note);
}

std::vector<std::string> LoweredProgram::errors() const {
    return messagesOfLevel(*diagnostics, QZDiagnosticLevel::Error);
}

namespace {

std::string firstMessage(const QZDiagnosticEngine& engine) {
    for (const auto& d : engine.diagnostics()) {
        if (d.level() == QZDiagnosticLevel::Error) return d.location().description() + ": " + d.message();
    }
    return "";
}

LoweredProgram lower(const std::string& source, bool analysed, bool arc) {
    LoweredProgram lowered;
    lowered.diagnostics = std::make_shared<QZDiagnosticEngine>();
    lowered.typeTable = std::make_shared<QZTypeTable>();
    QZLexer lexer(source, "test.qz", *lowered.diagnostics);
    QZParser parser(lexer.tokenise(), lowered.typeTable, *lowered.diagnostics);
    lowered.program = parser.parse();
    EXPECT_FALSE(lowered.diagnostics->hasFatalError())
        << "the test source does not parse: " << firstMessage(*lowered.diagnostics);
    if (analysed) {
        QZSemanticAnalyzer analyzer(lowered.typeTable, *lowered.diagnostics);
        analyzer.setAllocator("heap");  // as the corpus front end sets it
        analyzer.setArc(arc);
        analyzer.analyzeProgram(lowered.program);
        EXPECT_FALSE(lowered.diagnostics->hasFatalError())
            << "the test source does not pass the analysis: " << firstMessage(*lowered.diagnostics);
    } else {
        annotateForLowering(*lowered.program);
    }
    lowered.module = QZIRLowering::lowerProgram(lowered.program, "test", *lowered.diagnostics);
    // Without a module the text and the verifier errors both stay empty, so an empty error list
    // alone does not show success.
    if (lowered.module) {
        lowered.text = QZIRPrinter::stringFromModule(*lowered.module);
        QZIRVerifier::verifyModule(*lowered.module, &lowered.verifierErrors);
    }
    return lowered;
}

}  // namespace

LoweredProgram lowerSource(const std::string& source) { return lower(source, false, true); }

LoweredProgram lowerAnalysedSource(const std::string& source, bool arc) { return lower(source, true, arc); }

std::string goldenText(const std::string& name) {
    // The path is relative, so the tests have to run from the directory that holds tests/.
    std::ifstream in("tests/unit/lowering/golden/" + name + ".ir");
    EXPECT_TRUE(in.good()) << "missing golden file " << name;
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void expectMatchesGoldenAndVerifies(const LoweredProgram& lowered, const std::string& name) {
    // A failure here leaves only this helper. The front() calls below run only once their check
    // has failed, when the list has an entry.
    ASSERT_TRUE(lowered.module) << "no module";
    EXPECT_TRUE(lowered.notes().empty()) << lowered.notes().front();
    EXPECT_EQ(goldenText(name), lowered.text);
    EXPECT_TRUE(lowered.verifierErrors.empty()) << lowered.verifierErrors.front();
}

KitFixture::KitFixture(std::vector<QZIRType> params, QZIRType returnType) {
    lowering.module = QZIRModule::initWithName("kit");
    lowering.diag = &diagnostics;
    // Memory comes last: with two given parameters the token is param(2), printed %2, and the
    // first emitted result is %3.
    params.push_back(QZIRType::memoryType());
    auto function = QZIRFunction::initWithName("f", returnType, params, QZIRBlock::named("bb_entry"));
    lowering.module->addFunction(function);
    lowering.currentFunction = function;
    lowering.currentBlock = function->entryBlock();
    lowering.blockOrder.assign(function->entryBlock().get(), 0);
    // Ids are handed out in parameter order from 0, which lets param() use an index as an id; a
    // value allocated before this loop would shift them.
    for (size_t i = 0; i < params.size(); ++i) {
        auto value = QZIRValue::initWithValueId(function->allocateValueId(), params[i], QZIRDefSite::parameterDef());
        function->registerValue(value);
        if (i + 1 == params.size()) lowering.memToken = value;
    }
}

QZIRValuePtr KitFixture::param(size_t index) const {
    return lowering.currentFunction->valueForId(static_cast<uint32_t>(index));
}

std::vector<std::string> KitFixture::functionLines() const {
    auto context = QZIRPrinter::buildContextForFunction(*lowering.currentFunction);
    std::vector<std::string> out;
    for (const auto& block : lowering.currentFunction->blocks())
        for (const auto& insn : block->instructions())
            out.push_back(QZIRPrinter::stringFromInsn(*insn, *lowering.module, context));
    return out;
}

std::vector<std::string> KitFixture::lines() const {
    auto context = QZIRPrinter::buildContextForFunction(*lowering.currentFunction);
    std::vector<std::string> out;
    for (const auto& insn : lowering.currentBlock->instructions()) {
        out.push_back(QZIRPrinter::stringFromInsn(*insn, *lowering.module, context));
    }
    return out;
}
