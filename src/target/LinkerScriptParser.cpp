// The layout reader's driver: includes first (merged as defaults), then every line in order —
// headers switch the section, settings go to the section's handler (LayoutSections.cpp) — then
// the cloaked regions are checked, the name and symbol file defaulted and the banking derived.
#include "target/LinkerScriptParser.h"

#include <map>
#include <optional>
#include <set>
#include <vector>

#include "common/Files.h"
#include "common/Format.h"
#include "common/Paths.h"
#include "target/LayoutSections.h"
#include "target/TextScan.h"

using namespace qztarget;

namespace {

QZError layoutError(QZLinkerScriptErrorCode code, std::string message) {
    return QZError{QZLinkerScriptErrorDomain, static_cast<int64_t>(code), std::move(message)};
}

bool isIncludeLine(std::string_view line) {
    while (!line.empty() && isSpace(line.front())) line.remove_prefix(1);
    return line.rfind("#include", 0) == 0;
}

// The file name between the line's first and last double quote, if it has two.
std::optional<std::string> includedName(std::string_view line) {
    size_t first = line.find('"');
    size_t last = line.rfind('"');
    if (first == std::string_view::npos || first == last) return std::nullopt;
    return std::string(line.substr(first + 1, last - first - 1));
}

// Beside the including file; failing that, in the sibling "layouts" directory of its directory.
// A name that exists in neither place resolves beside the file, so its read error names that path.
std::string resolveInclude(const std::string& includingPath, const std::string& name) {
    std::string dir = QZPathDeletingLastComponent(includingPath);
    std::string beside = QZPathJoin(dir, name);
    if (QZFileExists(beside)) return beside;
    std::string sibling = QZPathJoin(QZPathJoin(QZPathDeletingLastComponent(dir), "layouts"), name);
    return QZFileExists(sibling) ? sibling : beside;
}

// The first 32 bytes of a text, cut at a character boundary, and "..." when there was more.
std::string shortenedForMessage(const std::string& text) {
    if (text.size() <= 32) return text;
    size_t cut = 32;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return text.substr(0, cut) + "...";
}

// A pending region with a bank range becomes one region per bank, "<n>" replaced by the bank.
QZResult<std::vector<QZCloakedRegion>> expandPendingCloaked(const QZCloakedRegion& pending,
                                                            const std::string& path) {
    const std::string& id = pending.regionId();
    bool hasPlaceholder = id.find("<n>") != std::string::npos;
    // Measured before anything is expanded: the widest bank number stands in every "<n>".
    uint64_t placeholders = 0;
    for (size_t at = id.find("<n>"); at != std::string::npos; at = id.find("<n>", at + 3)) ++placeholders;
    const uint64_t widest = std::to_string(std::max(pending.bankIndex(), pending.bankIndexEnd())).size();
    const uint64_t expandedLength = id.size() - 3 * placeholders + widest * placeholders;
    if (expandedLength > QZLinkerScriptParser::kMaxCloakedIdLength) {
        return layoutError(QZLinkerScriptErrorCode::CloakedIdTooLong,
                           QZFormat("%@: [cloaked] id '%@' is longer than %lu characters once '<n>' holds "
                                    "the bank number",
                                    path, shortenedForMessage(id),
                                    QZLinkerScriptParser::kMaxCloakedIdLength));
    }
    if (pending.bankIndexEnd() > pending.bankIndex()) {
        if (!hasPlaceholder) {
            return layoutError(
                QZLinkerScriptErrorCode::RangeWithoutPlaceholder,
                QZFormat("%@: [cloaked] bank = %d-%d (range) needs '<n>' placeholder in id (e.g. "
                         "`id = ext<n>`); got '%@'",
                         path, pending.bankIndex(), pending.bankIndexEnd(), id));
        }
        std::vector<QZCloakedRegion> regions;
        for (int64_t bank = pending.bankIndex(); bank <= pending.bankIndexEnd(); ++bank) {
            std::string bankId;
            std::string number = std::to_string(bank);
            for (size_t at = 0; at < id.size();) {
                if (id.compare(at, 3, "<n>") == 0) {
                    bankId += number;
                    at += 3;
                } else {
                    bankId += id[at++];
                }
            }
            regions.push_back(QZCloakedRegion::regionWithStart(pending.start(), pending.end(),
                                                               int32_t(bank), bankId));
        }
        return regions;
    }
    if (hasPlaceholder) {
        return layoutError(QZLinkerScriptErrorCode::PlaceholderWithoutRange,
                           QZFormat("%@: [cloaked] id '%@' contains '<n>' but bank is not a range — "
                                    "placeholder is only valid with `bank = N-M`",
                                    path, id));
    }
    return std::vector<QZCloakedRegion>{pending};
}

// The path component directly before the first "layouts" component, if any.
std::string platformFromPath(const std::string& path) {
    auto components = split(path, '/');
    for (size_t i = 0; i < components.size(); ++i) {
        if (components[i] == "layouts") return i == 0 ? "" : std::string(components[i - 1]);
    }
    return "";
}

// Layouts already read during one parseFile call, by resolved path. A file included along several
// paths is read once, so a lattice of includes costs one read per file, not one per path to it.
using ReadCache = std::map<std::string, std::shared_ptr<const QZMemoryModel>>;

class LayoutReader {
public:
    LayoutReader(const std::string& path, int depth, ReadCache& cache) : path_(path), depth_(depth), cache_(cache) {}

    QZResult<std::shared_ptr<QZMemoryModel>> read();

private:
    QZStatus mergeIncludes(const std::vector<std::string_view>& lines);
    QZStatus readLines(const std::vector<std::string_view>& lines);
    QZStatus finishPendingCloaked();
    void finishModel();

    const std::string& path_;
    int depth_;
    ReadCache& cache_;
    std::shared_ptr<QZMemoryModel> model_ = std::make_shared<QZMemoryModel>();
    std::optional<std::string> section_;
    std::optional<QZCloakedRegion> pendingCloaked_;
    qzlayout::SectionState sectionState_;
    bool stackHeaderSeen_ = false;
    std::vector<QZCloakedRegion> cloaked_;
};

QZResult<std::shared_ptr<QZMemoryModel>> LayoutReader::read() {
    auto text = QZReadFile(path_);
    if (!text) return text.error();
    // A layout is UTF-8 text; bytes that are not cannot be read as such, like a file that cannot
    // be opened.
    if (!isValidUtf8(text.value())) {
        return QZError{QZFileErrorDomain, 2, "cannot read '" + path_ + "': the file is not valid UTF-8 text"};
    }
    model_->setLoadedFromLinkerScript(true);
    model_->setLnkPath(path_);

    std::vector<std::string_view> lines = split(text.value(), '\n');
    if (auto error = mergeIncludes(lines)) return *error;
    if (auto error = readLines(lines)) return *error;
    if (auto error = finishPendingCloaked()) return *error;
    if (sectionState_.declaresBuffers) {
        // The file's buffers replace those of the same name that the includes brought.
        QZBufferTable table = model_->buffers() ? *model_->buffers() : QZBufferTable{};
        for (auto& [name, range] : sectionState_.buffers) table[name] = range;
        model_->setBuffers(std::make_shared<const QZBufferTable>(std::move(table)));
    }

    // The first id, in list order, that an earlier region already has. (A set keeps this linear:
    // one bank range can expand into thousands of regions.)
    std::set<std::string> seen;
    for (const QZCloakedRegion& region : cloaked_) {
        if (!seen.insert(region.regionId()).second) {
            return layoutError(QZLinkerScriptErrorCode::DuplicateCloakedId,
                               QZFormat("%@: duplicate [cloaked] id '%@' (check for overlapping "
                                        "`bank = N-M` ranges or repeated `id = ` lines)",
                                        path_, region.regionId()));
        }
    }
    if (!cloaked_.empty()) model_->setCloakedRegions(cloaked_);
    finishModel();
    return model_;
}

QZStatus LayoutReader::mergeIncludes(const std::vector<std::string_view>& lines) {
    for (size_t index = 0; index < lines.size(); ++index) {
        if (!isIncludeLine(lines[index])) continue;
        auto name = includedName(lines[index]);
        if (!name) continue;
        if (depth_ >= QZLinkerScriptParser::kMaxIncludeDepth) {
            return layoutError(QZLinkerScriptErrorCode::IncludeTooDeep,
                               QZFormat("%@:%lu: include '%@' nested more than %d levels deep "
                                        "(does a layout include itself?)",
                                        path_, index + 1, *name, QZLinkerScriptParser::kMaxIncludeDepth));
        }
        std::string includedPath = resolveInclude(path_, *name);
        auto cached = cache_.find(includedPath);
        if (cached == cache_.end()) {
            auto included = LayoutReader(includedPath, depth_ + 1, cache_).read();
            if (!included) return included.error();
            cached = cache_.emplace(includedPath, included.value()).first;
        }
        model_->mergeDefaultsFrom(*cached->second);
    }
    return std::nullopt;
}

QZStatus LayoutReader::readLines(const std::vector<std::string_view>& lines) {
    for (size_t index = 0; index < lines.size(); ++index) {
        const size_t lineNumber = index + 1;
        if (isIncludeLine(lines[index])) continue;
        std::string_view line = lines[index];
        line = trim(line.substr(0, line.find('#')));
        if (line.empty()) continue;

        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            if (auto error = finishPendingCloaked()) return error;
            section_ = lowercase(line.substr(1, line.size() - 2));
            if (*section_ == "stack" && !stackHeaderSeen_) {
                // The file's own stack section replaces whatever stack the includes described.
                model_->resetStackFields();
                stackHeaderSeen_ = true;
            }
            if (*section_ == "cloaked") {
                pendingCloaked_ = QZCloakedRegion::regionWithStart(0, 0, QZCloakedRegion::kNotBanked, "lib");
            }
            continue;
        }

        size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            return layoutError(QZLinkerScriptErrorCode::ExpectedKeyValue,
                               QZFormat("%@:%lu: expected 'key = value'", path_, lineNumber));
        }
        std::string key = lowercase(trim(line.substr(0, equals)));
        std::string value(trim(line.substr(equals + 1)));
        if (!section_) {
            return layoutError(QZLinkerScriptErrorCode::KeyOutsideSection,
                               QZFormat("%@:%lu: key '%@' outside any section", path_, lineNumber, key));
        }
        sectionState_.pendingCloaked = pendingCloaked_ ? &*pendingCloaked_ : nullptr;
        if (auto problem = qzlayout::applySetting(*section_, *model_, sectionState_, key, value)) {
            return layoutError(QZLinkerScriptErrorCode::NumberOutOfRange,
                               QZFormat("%@:%lu: key '%@': number in '%@' is %@", path_, lineNumber, key,
                                        value, *problem));
        }
    }
    return std::nullopt;
}

QZStatus LayoutReader::finishPendingCloaked() {
    if (!pendingCloaked_) return std::nullopt;
    auto regions = expandPendingCloaked(*pendingCloaked_, path_);
    pendingCloaked_.reset();
    if (!regions) return regions.error();
    cloaked_.insert(cloaked_.end(), regions.value().begin(), regions.value().end());
    return std::nullopt;
}

void LayoutReader::finishModel() {
    if (!model_->name()) model_->setName(QZPathDeletingExtension(QZPathLastComponent(path_)));
    if (!model_->symbolsFile()) {
        std::string platform = model_->platform() && !model_->platform()->empty() ? *model_->platform()
                                                                                 : platformFromPath(path_);
        if (platform == "atari") model_->setSymbolsFile("atari.sym");
        if (platform == "commodore") model_->setSymbolsFile("c64.sym");
    }
    model_->deriveBackwardCompatFields();
}

}  // namespace

QZResult<std::shared_ptr<QZMemoryModel>> QZLinkerScriptParser::parseFile(const std::string& path) {
    ReadCache cache;
    return LayoutReader(path, 0, cache).read();
}
