// The layout reader over any file text. The reader takes a path, so each input is written to
// a file of this process's own; includes are resolved next to it, where nothing else lives.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/Files.h"
#include "common/Paths.h"
#include "target/LinkerScriptParser.h"

namespace {

const std::string& layoutPath() {
    static const std::string path = [] {
        std::string pattern = QZPathJoin(QZTemporaryDirectory(), "qz-fuzz-layout-XXXXXX");
        std::string directory = ::mkdtemp(pattern.data()) ? pattern : QZTemporaryDirectory();
        return QZPathJoin(directory, "fuzz.lnk");
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (QZWriteFileAtomically(layoutPath(), text)) return 0;
    auto model = QZLinkerScriptParser::parseFile(layoutPath());
    return model.ok() || !model.ok() ? 0 : 1;
}
