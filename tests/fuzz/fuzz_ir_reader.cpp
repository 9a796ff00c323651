// The IR reader over any text, and the promise it makes: a module it reads without a message
// prints to a text that reads back without a message and prints the same again.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ir/IRParser.h"
#include "ir/IRPrinter.h"

namespace {

[[noreturn]] void fail(const char* what, const std::string& first, const std::string& second) {
    std::fprintf(stderr, "%s\n--- first ---\n%s\n--- second ---\n%s\n", what, first.c_str(), second.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    QZIRParseResult read = QZIRParser::moduleFromString(text);
    if (!read.module || read.error) return 0;
    const std::string printed = QZIRPrinter::stringFromModule(*read.module);
    QZIRParseResult again = QZIRParser::moduleFromString(printed);
    if (!again.module) fail("the printed text reads back as no module", text, printed);
    if (again.error) fail(("the printed text reads back with: " + again.error->message).c_str(), text, printed);
    const std::string reprinted = QZIRPrinter::stringFromModule(*again.module);
    if (reprinted != printed) fail("print -> read -> print changed the text", printed, reprinted);
    return 0;
}
