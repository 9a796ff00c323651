// QZLinkerScriptParser: reads a layout file (".lnk") and the layouts it includes into a new
// QZMemoryModel, finished by deriveBackwardCompatFields.
//
// Usage (the assembler's "-L", the corpus sweep, the self-check, the "-m" lookup):
//
//     auto read = QZLinkerScriptParser::parseFile("support/atari/layouts/qz.lnk");
//     if (!read) { print read.error().message; ... }
//     std::shared_ptr<QZMemoryModel> model = read.value();
//
// On failure the error is either the file system's (domain QZFileErrorDomain, when the file or an
// included file cannot be read or is not UTF-8 text) or one of the layout's own, domain
// "QZLinkerScript" with a QZLinkerScriptErrorCode and a one-line message that begins with the
// layout's path. Nothing of a partly read model is returned. Every call reads the files afresh.
//
// Format summary: "[section]" headers; "key = value" settings (keys and section names are
// case-insensitive); "#" starts a comment; '#include "other.lnk"' lines are read first and fill
// whatever the file leaves unset (the first include that sets a field wins). See
// LayoutSections.cpp for the keys of each section and LayoutValues.h for the value syntaxes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/Error.h"
#include "target/MemoryModel.h"

inline constexpr const char* QZLinkerScriptErrorDomain = "QZLinkerScript";

enum class QZLinkerScriptErrorCode : int64_t {
    ExpectedKeyValue = 1,          // "%@:%lu: expected 'key = value'"
    KeyOutsideSection = 2,         // "%@:%lu: key '%@' outside any section"
    PlaceholderWithoutRange = 3,   // a cloaked id holds "<n>" but its bank is not a range
    RangeWithoutPlaceholder = 4,   // a cloaked bank range whose id lacks "<n>"
    DuplicateCloakedId = 5,        // two cloaked regions end with the same id
    NumberOutOfRange = 6,          // a number wider than its field, or a negative decimal
    IncludeTooDeep = 7,            // includes nested deeper than kMaxIncludeDepth (a cycle)
    CloakedIdTooLong = 8,          // a cloaked id longer than kMaxCloakedIdLength once expanded
};

class QZLinkerScriptParser {
public:
    QZLinkerScriptParser() = delete;

    // Includes may nest this deep; a layout that includes itself, directly or through others,
    // stops here with IncludeTooDeep instead of recursing without end.
    static constexpr int kMaxIncludeDepth = 16;

    // A cloaked region's id names symbols; a longer one, once every "<n>" holds its bank number,
    // is refused, since a bank range repeats the id for each of up to 65536 banks.
    static constexpr uint64_t kMaxCloakedIdLength = 64;

    static QZResult<std::shared_ptr<QZMemoryModel>> parseFile(const std::string& path);
};
