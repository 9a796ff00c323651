// The layout reader over any file text: each must give a model or a stated error. The reader
// takes a path, so each input is written to
// a file of this process's own; includes are resolved next to it, where nothing else lives.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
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
    // A text is read into a memory model or refused with a message that says why.
    if (model.ok()) QZ_FUZZ_CHECK(*model != nullptr);
    else QZ_FUZZ_CHECK(!model.error().domain.empty() && !model.error().message.empty());
    return 0;
}
