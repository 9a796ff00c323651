// QZCommandLineOptions::parseArgc: a pre-scan for "-H" fixes the support home for the whole parse,
// then every argument is matched against the option rows in a fixed order (the first row that
// matches wins, so every argument that begins with "-D" is a definition). Options marked "falls
// through" take their value only when one follows; otherwise the argument ends as an unknown
// option. The first error ends the parse.
#include "target/CommandLineOptions.h"

#include <limits>

#include "common/Format.h"
#include "frontend/WarningCategory.h"
#include "target/TextScan.h"

using namespace qztarget;

namespace {

bool startsWith(std::string_view text, std::string_view prefix) {
    // The substr call clamps to the text's length, so a text shorter than the prefix compares
    // unequal instead of throwing: "-" does not start with "-D".
    return text.substr(0, prefix.size()) == prefix;
}

// Leading white space, an optional sign, the digits up to the first other character; 0 without
// digits. Saturates instead of overflowing.
int64_t lenientDecimal(std::string_view text) {
    size_t at = 0;
    while (at < text.size() && isSpace(text[at])) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    uint64_t value = 0;
    // A negative number may reach 2^63, one more than the largest positive int64_t, so the limit
    // depends on the sign and the sign has to be read first.
    const uint64_t cap = uint64_t(std::numeric_limits<int64_t>::max()) + (negative ? 1 : 0);
    for (; at < text.size() && isDecimalDigit(text[at]); ++at) {
        value = value * 10 + unsigned(text[at] - '0');
        if (value > cap) value = cap;
    }
    // The magnitude 2^63 has no positive int64_t to negate, so the minimum is returned directly
    // for it.
    if (negative) return value == cap ? std::numeric_limits<int64_t>::min() : -int64_t(value);
    return int64_t(value);
}

// A stack size: decimal with an optional sign, "$hex" or "0xhex", white space around it allowed,
// read whole, from 1 to 65535.
std::optional<int64_t> stackSizeValue(std::string_view text) {
    text = trim(text);
    // The prefix picks the base, and a sign is accepted only in the decimal branch. "$400" and
    // "0x400" both give 1024, while "-$400" goes down the sign branch in base 10 and then fails on
    // the "$".
    unsigned base = 10;
    bool negative = false;
    if (startsWith(text, "$")) {
        base = 16;
        text.remove_prefix(1);
    } else if (startsWith(text, "0x") || startsWith(text, "0X")) {
        base = 16;
        text.remove_prefix(2);
    } else if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // Catches blank text as well as a bare "$", "0x" or "+", where nothing is left once the prefix
    // is gone.
    if (text.empty()) return std::nullopt;
    uint64_t value = 0;
    for (char c : text) {
        bool digit = base == 16 ? isHexDigit(c) : isDecimalDigit(c);
        if (!digit) return std::nullopt;
        value = value * base + hexDigitValue(c);
        // Testing after each digit keeps the value at 65535 or less before the next
        // multiplication, so a long digit string cannot overflow. "$FFFF" passes, and "$10000" is
        // rejected at its fifth digit.
        if (value > 65535) return std::nullopt;
    }
    // Zero and every negative number end up here, so "-5" is read as digits first and then
    // refused.
    if (negative || value < 1) return std::nullopt;
    return int64_t(value);
}

std::string joinedCategoryNames() {
    std::string joined;
    for (const std::string& name : QZWarningCategoryAllNames()) {
        if (!joined.empty()) joined += ", ";
        joined += name;
    }
    return joined;
}

// The state of one parse: a cursor into argv, the record being filled and the support home fixed
// at the start. It keeps references to the caller's argv and hooks, so both must outlive run().
class ArgumentWalk {
public:
    ArgumentWalk(int argc, const char* const argv[], const QZConsoleHooks& hooks)
        : argc_(argc), argv_(argv), hooks_(hooks), options_(std::make_shared<QZCommandLineOptions>()) {}

    std::shared_ptr<QZCommandLineOptions> run();

private:
    // Stop makes run() give up the record and return nullptr, so whatever has to be reported must
    // be written before Stop is returned.
    enum class Step { Next, Stop };

    Step apply(const std::string& arg);
    Step fail(const std::string& message) {
        hooks_.writeError(message);
        return Step::Stop;
    }
    Step exitWithSuccess() {
        hooks_.exitProcess(0);
        return Step::Stop;  // only reached when the hook returns
    }
    bool hasNext() const { return index_ + 1 < argc_; }
    // Moves the cursor onto the value, so the loop in run() steps past it. Call it only after
    // hasNext(). The value is taken whatever it looks like: "-o -q" sets the output path to "-q"
    // and does not turn on quiet.
    std::string takeNext() { return argv_[++index_]; }
    Step requireValue(const char* option, std::string& value) {
        if (!hasNext()) return fail(QZFormat("qzc: error: %s requires an argument\n", option));
        value = takeNext();
        return Step::Next;
    }
    Step stackSize(const std::string& arg);
    Step finish();

    int argc_;
    const char* const* argv_;
    const QZConsoleHooks& hooks_;
    std::shared_ptr<QZCommandLineOptions> options_;
    std::optional<std::string> home_;
    int index_ = 0;
};

std::shared_ptr<QZCommandLineOptions> ArgumentWalk::run() {
    // The home serves "-m" and "-ll" for the whole parse, even when a later "-H" changes qzcHome.
    for (int i = 1; i + 1 < argc_; ++i) {
        std::string arg = argv_[i];
        if (arg == "-H" || arg == "--qzc-home") {
            options_->setQzcHome(QZCommandLineOptions::sanitiseEnvPath(std::string(argv_[i + 1])));
            break;
        }
    }
    // Runs without a "-H" too; the explicit path is then absent and the home comes from the other
    // places that resolveQzcHome searches.
    home_ = QZCommandLineOptions::resolveQzcHome(options_->qzcHome());

    for (index_ = 1; index_ < argc_; ++index_) {
        if (apply(argv_[index_]) == Step::Stop) return nullptr;
    }
    return finish() == Step::Stop ? nullptr : options_;
}

// Handles the argument at index_ and any value it takes. A repeated option that sets a single
// field overwrites the earlier value, while include paths, input files and suppressed warnings
// accumulate in command-line order.
ArgumentWalk::Step ArgumentWalk::apply(const std::string& arg) {
    QZCommandLineOptions& o = *options_;
    std::string value;
    if (arg == "-I" || arg == "--include") {
        if (requireValue("-I", value) == Step::Stop) return Step::Stop;
        o.mutableIncludePaths().push_back(value);
        return Step::Next;
    }
    if (arg == "-m" || arg == "--memory-model") {
        if (requireValue("-m", value) == Step::Stop) return Step::Stop;
        // Layout files are tried before the built-in models, so a layout found under a name such
        // as "xl" takes precedence over the built-in model of that name.
        auto model = QZCommandLineOptions::tryLoadLinkerScript(value, home_, hooks_);
        if (!model) model = QZMemoryModel::modelFromSpec(value, hooks_);
        if (!model) return Step::Stop;  // both lookups reported why
        // The record changes only once a model is loaded, which keeps the name and the model in
        // step and the model non-null for finish().
        o.setTargetName(value);
        o.setMemoryModel(model);
        return Step::Next;
    }
    if (arg == "-o" || arg == "--output") {
        if (requireValue("-o", value) == Step::Stop) return Step::Stop;
        o.setOutputPath(value);
        return Step::Next;
    }
    if (startsWith(arg, "-D")) {
        std::string definition = arg.substr(2);
        // "-DNAME" carries its definition in the same argument; a bare "-D" takes the next
        // argument instead.
        if (arg == "-D" && requireValue("-D", definition) == Step::Stop) return Step::Stop;
        // Only the first "=" separates name from value: "-DA=b=c" defines A as "b=c", and "-DA="
        // defines it as empty text rather than "1". Defining a name again replaces its value.
        size_t equals = definition.find('=');
        if (equals == std::string::npos) {
            // Moved in as a string: g++ 12 takes the copy of the literal into the map's string
            // for one that may overlap itself, which a literal and a fresh string never do.
            o.mutableDefines()[definition] = std::string("1");
        } else {
            o.mutableDefines()[definition.substr(0, equals)] = definition.substr(equals + 1);
        }
        return Step::Next;
    }
    if ((arg == "-E" || arg == "--preprocessed") && hasNext()) {
        o.setPreprocessedOutputPath(takeNext());
        return Step::Next;
    }
    if ((arg == "-H" || arg == "--qzc-home") && hasNext()) {
        o.setQzcHome(QZCommandLineOptions::sanitiseEnvPath(takeNext()));
        return Step::Next;
    }
    if ((arg == "-Fli" || arg == "--fn-leaf-inline") && hasNext()) {
        // Read leniently, unlike the stack size: "12abc" counts as 12 and "abc" as 0, without a
        // message.
        o.setMaxLeafInlineSize(lenientDecimal(takeNext()));
        return Step::Next;
    }
    if ((arg == "-Flu" || arg == "--fn-loop-unroll") && hasNext()) {
        o.setLoopUnrollMax(lenientDecimal(takeNext()));
        // Tells finish() to keep this value, so even "-Flu 0" survives at the higher optimisation
        // levels.
        o.setLoopUnrollMaxExplicit(true);
        return Step::Next;
    }
    if ((arg == "-Fmb" || arg == "--fn-min-banked") && hasNext()) {
        o.setFnMinBanked(lenientDecimal(takeNext()));
        return Step::Next;
    }
    if (arg == "-h" || arg == "--help") {
        QZCommandLineOptions::printUsage(hooks_);
        return exitWithSuccess();
    }
    // The setter returns nothing, so the comma operator supplies Step::Next as the value of the
    // return. The other one-line switches below do the same.
    if (arg == "-dl" || arg == "--dump-layout") return o.setDumpLayout(true), Step::Next;
    if (arg == "-dp" || arg == "--dump-placement") return o.setDumpPlacement(true), Step::Next;
    if (arg == "-du" || arg == "--dump-usage") return o.setDumpUsage(true), Step::Next;
    if (arg == "-ll" || arg == "--list-layouts") {
        QZCommandLineOptions::listLayouts(home_, hooks_);
        return exitWithSuccess();
    }
    if (arg == "-Q" || arg == "--quit-style") {
        if (!hasNext()) return fail("qzc: -Q requires 'rts' or 'loop'\n");
        std::string style = lowercase(takeNext());
        if (style != "rts" && style != "loop") {
            return fail(QZFormat("qzc: -Q expects 'rts' or 'loop', got '%s'\n", style));
        }
        o.setQuitLoop(style == "loop");
        return Step::Next;
    }
    if (arg == "-a" || arg == "--assemble-only") return o.setAssembleOnly(true), Step::Next;
    if (arg == "-q" || arg == "--quiet") return o.setQuiet(true), Step::Next;
    if (arg == "-V" || arg == "--verbose") return o.setVerbose(true), Step::Next;
    if (arg == "-S" || arg == "--qzc-stack") return o.setUseQzcStack(true), Step::Next;
    if (startsWith(arg, "-falloc=")) {
        std::string allocator = lowercase(arg.substr(8));
        if (allocator != "bump" && allocator != "heap") {
            return fail(QZFormat("qzc: -falloc= expects 'bump' or 'heap', got '%s'\n", allocator));
        }
        o.setAllocator(allocator);
        // Marks the choice as the user's, so finish() checks it against the target instead of
        // picking an allocator itself.
        o.setAllocatorExplicit(true);
        return Step::Next;
    }
    if (arg == "-fdce-trace") return o.setDceTrace(true), Step::Next;
    if (arg == "--emit-ir") return o.setEmitIR(true), Step::Next;
    if (arg == "--emit-ir-opt") return o.setEmitIROpt(true), Step::Next;
    if (arg == "--emit-asm-from-ir") return o.setEmitAsmFromIR(true), Step::Next;
    if (startsWith(arg, "-fauto-cloak=")) {
        std::string mode = lowercase(arg.substr(13));
        if (mode != "never" && mode != "auto" && mode != "always") {
            return fail(QZFormat("qzc: -fauto-cloak= expects 'never|auto|always', got '%s'\n", mode));
        }
        o.setAutoCloakMode(mode);
        return Step::Next;
    }
    if (arg == "-farc") return o.setArc(true), Step::Next;
    if (startsWith(arg, "-farc=")) {
        std::string setting = lowercase(arg.substr(6));
        if (setting == "on" || setting == "yes" || setting == "1") return o.setArc(true), Step::Next;
        if (setting == "off" || setting == "no" || setting == "0") return o.setArc(false), Step::Next;
        return fail(QZFormat("qzc: -farc= expects 'on|yes|1' or 'off|no|0', got '%s'\n", setting));
    }
    // The two "=" spellings are matched by prefix and the bare ones exactly, so "--stack-sizes" is
    // not taken for this option and ends as an unknown one.
    if (startsWith(arg, "--stack-size=") || startsWith(arg, "-ss=") || arg == "--stack-size" || arg == "-ss") {
        return stackSize(arg);
    }
    if (startsWith(arg, "-Wno-")) {
        std::string name = arg.substr(5);
        // Uncategorised stands for a name that was not recognised. Such a name costs only a
        // warning that lists the known ones; it is not stored, and the parse goes on.
        if (QZWarningCategoryFromName(name) != QZWarningCategory::Uncategorised) {
            o.mutableSuppressedWarnings().push_back(name);
        } else {
            hooks_.writeError(QZFormat("qzc: warning: unknown warning category '%s' \u2014 known: %s\n", name,
                                       joinedCategoryNames()));
        }
        return Step::Next;
    }
    if (arg == "-O3") return o.setOptimisationLevel(3), Step::Next;
    if (arg == "-O2") return o.setOptimisationLevel(2), Step::Next;
    if (arg == "-O" || arg == "-O1") return o.setOptimisationLevel(1), Step::Next;
    if (arg == "-O0") return o.setOptimisationLevel(0), Step::Next;
    // Must come after all the option rows, since it takes whatever still begins with "-",
    // including a lone "-" and levels such as "-O4". These are warned about and ignored, never
    // treated as input files.
    if (startsWith(arg, "-")) {
        hooks_.writeError(QZFormat("qzc: warning: unknown option '%s'\n", arg));
        return Step::Next;
    }
    o.mutableInputFiles().push_back(arg);
    return Step::Next;
}

ArgumentWalk::Step ArgumentWalk::stackSize(const std::string& arg) {
    std::string value;
    // With "=" the value is the rest of this argument, possibly empty, which stackSizeValue then
    // refuses. Without it the next argument is consumed, and a missing one is reported under the
    // spelling the user typed.
    size_t equals = arg.find('=');
    if (equals != std::string::npos) {
        value = arg.substr(equals + 1);
    } else if (requireValue(arg.c_str(), value) == Step::Stop) {
        return Step::Stop;
    }
    auto size = stackSizeValue(value);
    if (!size) return fail(QZFormat("qzc: --stack-size expects a positive integer up to 65535, got '%s'\n", value));
    options_->setStackSize(*size);
    return Step::Next;
}

// Checks and defaults that depend on several options wait until here, because the options may come
// in any order: "-falloc=heap" can precede the "-m" that decides whether it is allowed.
ArgumentWalk::Step ArgumentWalk::finish() {
    QZCommandLineOptions& o = *options_;
    // Dumping the layout needs no source file; the placement and usage dumps do not lift the
    // requirement.
    if (o.mutableInputFiles().empty() && !o.dumpLayout()) {
        hooks_.writeError("qzc: error: no input files\n");
        QZCommandLineOptions::printUsage(hooks_);
        return Step::Stop;
    }
    // The level starts at 3, so a command line with neither "-O" nor "-Flu" gets 5, while "-O1"
    // leaves the limit at 0.
    if (!o.loopUnrollMaxExplicit() && o.optimisationLevel() >= 2) o.setLoopUnrollMax(5);
    const QZMemoryModel& model = *o.memoryModel();
    // Either field being non-zero counts as having a heap region. With one, the allocator becomes
    // "heap" unless "-falloc=" was given; an explicit "bump" is kept, and an explicit "heap"
    // without a region is an error.
    bool hasHeapRegion = model.heapLow() != 0 || model.heapBank() != 0;
    if (o.allocatorExplicit()) {
        if (o.allocator() == "heap" && !hasHeapRegion) {
            return fail(QZFormat("qzc: -falloc=heap requires a target with a dedicated heap region (currently "
                                 "xl-shadow or xe-nobank); target '%s' has none\n",
                                 o.targetName()));
        }
    } else if (hasHeapRegion) {
        o.setAllocator("heap");
    }
    return Step::Next;
}

}  // namespace

std::shared_ptr<QZCommandLineOptions> QZCommandLineOptions::parseArgc(int argc, const char* const argv[]) {
    return parseArgc(argc, argv, QZConsoleHooks::standard());
}

std::shared_ptr<QZCommandLineOptions> QZCommandLineOptions::parseArgc(int argc, const char* const argv[],
                                                                      const QZConsoleHooks& hooks) {
    // The walk is a temporary used for a single parse; the returned record is shared and outlives
    // it.
    return ArgumentWalk(argc, argv, hooks).run();
}
