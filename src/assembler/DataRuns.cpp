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

QADataRun qaDataRunAt(const std::vector<QAParsedLine>& lines, size_t start) {
    QADataRun run;
    size_t index = start;
    while (index < lines.size() &&
           (lines[index].type == QAParsedLineType::Label || lines[index].type == QAParsedLineType::Empty)) {
        if (!run.label && lines[index].label()) run.label = lines[index].label();
        ++index;
    }
    run.end = index;
    if (index == lines.size() || !qaIsDataLine(lines[index])) return run;
    run.isData = true;
    if (!run.label) run.label = lines[index].label();
    run.bytes = lines[index].byteSize;
    run.end = ++index;
    for (; index < lines.size(); ++index) {
        const QAParsedLine& line = lines[index];
        if (line.type == QAParsedLineType::Empty) continue;
        if (!qaIsDataLine(line) || (line.label() && !line.labelIsLocal)) break;
        run.bytes += line.byteSize;
        run.end = index + 1;
    }
    return run;
}
