#include "assembler/DataRuns.h"

bool qaIsDataLine(const QAParsedLine& line) {
    switch (line.type) {
        case QAParsedLineType::Byte:
        case QAParsedLineType::Word:
        case QAParsedLineType::Long:
        case QAParsedLineType::String:
        case QAParsedLineType::Space:
            return true;
        default:
            return false;
    }
}

bool qaMayStartDataRun(const QAParsedLine& line) {
    return line.type == QAParsedLineType::Label || qaIsDataLine(line) ||
           (line.type == QAParsedLineType::Instruction && line.mnemonic && *line.mnemonic == "JSR");
}

namespace {

// A line that places no bytes and leaves where the next bytes go as it is. A ".part" line does
// too, but it starts another piece of the program: data after it is not the table before it.
bool leavesPlacementAlone(const QAParsedLine& line) {
    return (line.type == QAParsedLineType::Empty || line.type == QAParsedLineType::Assignment) && !line.label();
}

// A "." or ">" label standing alone: a place inside the table around it, when data follows.
bool isInnerLabelLine(const QAParsedLine& line) {
    return line.type == QAParsedLineType::Label && line.labelIsLocal;
}

void addLine(QADataRun& run, const QAParsedLine& line) {
    run.bytes += line.byteSize;
    if (line.sizeIsGuessed) run.sizeKnown = false;
}

}  // namespace

QADataRun qaDataRunAt(const std::vector<QAParsedLine>& lines, size_t start) {
    QADataRun run;
    size_t index = start;
    while (index < lines.size() &&
           (lines[index].type == QAParsedLineType::Label || lines[index].type == QAParsedLineType::Part ||
            leavesPlacementAlone(lines[index]))) {
        if (!run.label && lines[index].label()) run.label = lines[index].label();
        ++index;
    }
    run.end = index;
    if (index < lines.size() && lines[index].type == QAParsedLineType::Instruction && lines[index].mnemonic &&
        *lines[index].mnemonic == "JSR") {
        size_t arguments = index + 1;
        while (arguments < lines.size() && leavesPlacementAlone(lines[arguments])) ++arguments;
        if (arguments == lines.size() || !qaIsDataLine(lines[arguments]) || lines[arguments].label()) {
            // A JSR without arguments is code: the look went up to it and through it.
            if (index == start) run.end = index + 1;
            return run;
        }
        run.isCallWithArguments = true;
        if (!run.label) run.label = lines[index].label();
        run.bytes += lines[index].byteSize;
        index = arguments;
    }
    if (index == lines.size() || !qaIsDataLine(lines[index])) return run;
    run.isData = true;
    if (!run.label) run.label = lines[index].label();
    addLine(run, lines[index]);
    run.end = ++index;
    for (;;) {
        // What stands between this data line and the next goes with the run only when the next
        // is data of the same table: a label alone before code, or a new table's label, ends it.
        size_t next = index;
        while (next < lines.size() && (leavesPlacementAlone(lines[next]) || isInnerLabelLine(lines[next]))) ++next;
        if (next == lines.size() || !qaIsDataLine(lines[next])) break;
        if (lines[next].label() && !lines[next].labelIsLocal) break;
        addLine(run, lines[next]);
        index = run.end = next + 1;
    }
    return run;
}
