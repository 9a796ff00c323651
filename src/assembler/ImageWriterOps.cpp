// QAAssembler's image and listing operations: they gather the assembler's settings, hand the
// segments to the writers and write the result atomically. Messages go to standard error.
#include <iostream>

#include "assembler/Assembler.h"
#include "assembler/TextScan.h"
#include "assembler/BankedXex.h"
#include "assembler/ImageWriter.h"
#include "assembler/ImageWriterSettings.h"
#include "assembler/Listing.h"
#include "assembler/PrgWriter.h"
#include "assembler/ShadowStaging.h"
#include "assembler/XexWriter.h"
#include "common/Format.h"

namespace {

std::vector<QAImageSegment> segmentViews(const std::vector<QASegment>& segments) {
    std::vector<QAImageSegment> views;
    views.reserve(segments.size());
    for (const QASegment& segment : segments)
        views.push_back({segment.origin, segment.data, segment.isCloaked, segment.cloakedBankIndex, segment.bankNumber});
    return views;
}

QAShadowRanges rangePairs(const std::vector<QAAddressRange>& ranges) {
    QAShadowRanges pairs;
    for (const QAAddressRange& range : ranges) pairs.emplace_back(range.start, range.end);
    return pairs;
}

}  // namespace

bool QAAssembler::writeIfBuilt(const std::optional<std::vector<uint8_t>>& image, const std::string& path) {
    imageRefused_ = !image;
    return image && QAImageWriter::writeFile(path, *image);
}

bool QAAssembler::writeXEX(const std::vector<QASegment>& segments, uint16_t entryPoint, const std::string& path) {
    return writeIfBuilt(QAXexWriter::imageBytes(segmentViews(segments), entryPoint, imageWriterSettings(), std::cerr),
                        path);
}

bool QAAssembler::writePRG(const std::vector<QASegment>& segments, uint16_t, const std::string& path) {
    const std::vector<QAImageSegment> views = segmentViews(segments);
    // A PRG image is one run of memory: two lines that place bytes at one address cannot both be
    // in it. Both lines are named when they are the assembler's own segments.
    if (const auto overlap = QAImageWriter::firstOverlap(views); overlap && segments == segments_) {
        const std::string earlier = locationOfAddress(overlap->first, overlap->firstShared);
        const std::string later = locationOfAddress(overlap->second, overlap->firstShared);
        if (!earlier.empty() && !later.empty()) {
            std::cerr << QZFormat("qza: error: %@: bytes at $%04X overlap the bytes %@ placed there (segments "
                                  "$%04X-$%04X and $%04X-$%04X); a PRG image holds one byte per address\n",
                                  later, overlap->firstShared, earlier, views[overlap->first].origin,
                                  views[overlap->first].lastAddress(), views[overlap->second].origin,
                                  views[overlap->second].lastAddress());
            imageRefused_ = true;
            return false;
        }
    }
    return writeIfBuilt(QAPrgWriter::imageBytes(views, std::cerr), path);
}

bool QAAssembler::writeBankedXEX(const std::vector<QASegment>& segments, uint16_t entryPoint,
                                 const std::string& path) {
    QABankedXex writer(imageWriterSettings(), std::cerr);
    return writeIfBuilt(writer.imageBytes(segmentViews(segments), entryPoint), path);
}

std::string QAAssembler::listedText(size_t index) const {
    const QAParsedLine& line = parsedLines_[index];
    if (line.sourceLine < 1 || line.sourceLine > expandedText_.size()) return line.rawText;
    const std::string_view written = expandedText_[line.sourceLine - 1];
    // A line of one piece is listed as written, its comment included; the pieces of a line
    // joined by " : " one by one, the comment after the last.
    const std::string_view code = qa_text::withoutComment(written);
    if (line.rawText == code) return std::string(written);
    const bool lastPiece = index + 1 == parsedLines_.size() || parsedLines_[index + 1].sourceLine != line.sourceLine;
    if (!lastPiece || code.size() == written.size()) return line.rawText;
    return line.rawText + " " + std::string(written.substr(code.size()));
}

std::string QAAssembler::generateListing() {
    std::vector<QAListingLine> lines;
    lines.reserve(parsedLines_.size());
    // The lines that define macros are listed before the line they stood before (a macro
    // call's lines stand at the call, an included file's where it is included).
    size_t nextDefinition = 0;
    auto listDefinitionsBefore = [&](size_t expandedLine) {
        for (; nextDefinition < definitionLines_.size() && definitionLines_[nextDefinition].first <= expandedLine;
             ++nextDefinition)
            lines.push_back({int64_t(QAParsedLineType::Empty), definitionLines_[nextDefinition].second, "", 0});
    };
    for (size_t index = 0; index < parsedLines_.size(); ++index) {
        const QAParsedLine& line = parsedLines_[index];
        if (line.sourceLine >= 1) listDefinitionsBefore(line.sourceLine - 1);
        // An ".org" is listed at the address pass 1 placed its bytes at.
        std::string operand = line.type == QAParsedLineType::Org && line.placedOrigin
                                  ? QZFormat("$%04X", *line.placedOrigin)
                                  : line.operand.value_or("");
        lines.push_back({int64_t(line.type), listedText(index), std::move(operand), line.byteSize});
    }
    listDefinitionsBefore(SIZE_MAX);
    return QAListing::generate(lines, [this](const std::string& operand) { return evaluateExpression(operand); });
}

void QAAssembler::splitMainSegment(const QASegment& segment, const std::vector<QAAddressRange>& ranges,
                                   std::vector<QAMainPiece>& mainPieces,
                                   std::vector<QAShadowPiece>& shadowPieces) const {
    QAShadowStaging::splitMainSegment(segment.origin, segment.data, rangePairs(ranges), shadowStageBase_,
                                      mainPieces, shadowPieces);
}

bool QAAssembler::appendShadowStagingTo(std::vector<uint8_t>& image, const std::vector<QAShadowPiece>& pieces) const {
    return QAShadowStaging::appendShadowStagingTo(image, pieces, shadowStageBase_, std::cerr);
}
