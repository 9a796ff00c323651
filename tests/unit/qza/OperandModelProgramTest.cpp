// The operand model's rows (tests/unit/assembler/OperandModel.h) through the qza program, as a
// user runs it: every row the model gives bytes for, one a line, assembles into exactly those
// bytes in order (so `LDA %1+1` taking a zero-page form shows as the bytes that follow shifting),
// and every row it refuses is an error at its own line.
#include <gtest/gtest.h>

#include <sstream>

#include "../assembler/OperandModel.h"
#include "RunProgram.h"
#include "common/Files.h"

namespace {

struct Row {
    std::string line;
    std::string context;
    std::optional<std::vector<uint8_t>> bytes;
};

std::vector<Row> modelRows() {
    std::vector<Row> rows;
    const std::vector<operand_model::Expression> all = operand_model::expressions();
    for (const operand_model::Mode& mode : operand_model::kModes) {
        for (const operand_model::Expression& e : all) {
            if (operand_model::unmodelled(mode, e)) continue;
            const std::string line = std::string(mode.before) + e.text + mode.after;
            rows.push_back({line, std::string(mode.name) + ": " + line + " (worth " + std::to_string(e.value) + ")",
                            operand_model::expectedBytes(mode, e)});
        }
    }
    return rows;
}

}  // namespace

TEST(OperandModelThroughQza, EveryRowAssemblesToTheModelsBytesOrIsRefusedAtItsLine) {
    ScratchDirectory dir;
    std::string accepted = operand_model::kPrelude, refused = operand_model::kPrelude;
    std::vector<const Row*> acceptedRows, refusedRows;
    const std::vector<Row> rows = modelRows();
    for (const Row& row : rows) {
        (row.bytes ? accepted : refused) += "  " + row.line + "\n";
        (row.bytes ? acceptedRows : refusedRows).push_back(&row);
    }
    ASSERT_GT(acceptedRows.size(), 1000u);
    ASSERT_GT(refusedRows.size(), 100u);
    const std::string qza = repositoryPath("bin/osx/qza");

    dir.write("accepted.asm", accepted);
    const ProgramRun run = runProgram(qza, {"-f", "prg", "-o", "accepted.prg", "accepted.asm"}, dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    const auto image = QZReadFile(dir.file("accepted.prg"));
    ASSERT_TRUE(image && image->size() >= 2);
    // A PRG image: the load address, then the bytes
    EXPECT_EQ(image->substr(0, 2), std::string("\x00\x20", 2));
    size_t at = 2;
    for (const Row* row : acceptedRows) {
        const std::vector<uint8_t>& want = *row->bytes;
        const std::string got = image->substr(std::min(at, image->size()), want.size());
        ASSERT_EQ(got, std::string(want.begin(), want.end())) << row->context << " at $" << std::hex << (0x2000 + at - 2);
        at += want.size();
    }
    EXPECT_EQ(at, image->size());

    dir.write("refused.asm", refused);
    const ProgramRun wrong = runProgram(qza, {"-f", "prg", "-o", "refused.prg", "refused.asm"}, dir.path());
    EXPECT_NE(wrong.status, 0);
    EXPECT_FALSE(QZFileExists(dir.file("refused.prg")));
    for (size_t k = 0; k < refusedRows.size(); ++k) {
        const std::string where = "refused.asm:" + std::to_string(operand_model::kOperandLine + k) + ": ";
        EXPECT_NE(wrong.err.find(where), std::string::npos) << refusedRows[k]->context;
    }
}
