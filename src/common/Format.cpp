/*
 * Turns a printf-style format and a list of typed arguments into text. One pass over the format
 * copies plain characters and takes each conversion apart into flags, width, precision and letter,
 * drawing arguments strictly from left to right. Text and single characters are padded here, while
 * numbers go to snprintf through a rebuilt spec. The argument's own kind decides how its value is
 * read, so a wrong length modifier in the format cannot misread it.
 */
#include "Format.h"

#include <cstdio>

#include "AssertionFailure.h"
#include "Utf.h"

// Converts whichever number is held; a real loses its fraction, so 2.9 gives 2. Only text is
// refused.
int64_t QZFormatArg::asSigned() const {
    switch (kind_) {
    case Kind::Signed: return signed_;
    case Kind::Unsigned: return static_cast<int64_t>(unsigned_);
    case Kind::Real: return static_cast<int64_t>(real_);
    case Kind::Text: break;
    }
    throw QZAssertionFailure("format argument is text where a number is expected");
}

// A negative signed value wraps modulo 2^64, so -1 under %x prints sixteen f's whatever integer
// type it came from.
uint64_t QZFormatArg::asUnsigned() const {
    switch (kind_) {
    case Kind::Signed: return static_cast<uint64_t>(signed_);
    case Kind::Unsigned: return unsigned_;
    case Kind::Real: return static_cast<uint64_t>(real_);
    case Kind::Text: break;
    }
    throw QZAssertionFailure("format argument is text where a number is expected");
}

double QZFormatArg::asReal() const {
    switch (kind_) {
    case Kind::Signed: return static_cast<double>(signed_);
    case Kind::Unsigned: return static_cast<double>(unsigned_);
    case Kind::Real: return real_;
    case Kind::Text: break;
    }
    throw QZAssertionFailure("format argument is text where a number is expected");
}

namespace {

// Runs snprintf on one conversion spec ("%-08.3" + "ll" + 'd') with one argument.
template <class T>
void appendPrintf(std::string& out, const std::string& spec, T value) {
    char small[128];
    // snprintf returns the full length without the terminating null, even when it had to cut. Up
    // to 127 characters fit in the small buffer; from 128 on, the text is formatted again into one
    // of the exact size.
    int n = std::snprintf(small, sizeof small, spec.c_str(), value);
    if (n < 0) return;
    if (static_cast<size_t>(n) < sizeof small) {
        out.append(small, static_cast<size_t>(n));
        return;
    }
    std::string big(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), spec.c_str(), value);
    out.append(big.data(), static_cast<size_t>(n));
}

// Works on a view, which need not end in a null as snprintf's %s would require. Precision cuts
// first, then width pads, both counted in bytes: "abcdef" with width 5 and precision 3 gives "
// abc", or "abc  " when left-aligned. A negative precision means no cut.
void appendPadded(std::string& out, std::string_view text, bool leftAlign, int width, int precision) {
    if (precision >= 0 && static_cast<size_t>(precision) < text.size()) text = text.substr(0, precision);
    size_t pad = width > 0 && static_cast<size_t>(width) > text.size() ? width - text.size() : 0;
    if (!leftAlign) out.append(pad, ' ');
    out.append(text);
    if (leftAlign) out.append(pad, ' ');
}

}  // namespace

std::string QZFormatArgs(std::string_view format, const std::vector<QZFormatArg>& args) {
    std::string out;
    out.reserve(format.size() + 16 * args.size());
    size_t next = 0;
    // Hands out the arguments in order, including those used up by a "*". Arguments left over at
    // the end are ignored.
    auto take = [&]() -> const QZFormatArg& {
        if (next >= args.size())
            throw QZAssertionFailure("format '" + std::string(format) + "' needs more arguments");
        return args[next++];
    };

    for (size_t i = 0; i < format.size(); ++i) {
        char c = format[i];
        if (c != '%') {
            out.push_back(c);
            continue;
        }
        if (i + 1 >= format.size()) throw QZAssertionFailure("format ends inside a conversion");
        if (format[i + 1] == '%') {
            out.push_back('%');
            ++i;
            continue;
        }
        size_t j = i + 1;
        // Flags are read before the width, so a leading zero is a flag: "%04x" gives flag "0" and
        // width 4.
        std::string flags;
        while (j < format.size() && std::string_view("-+ #0").find(format[j]) != std::string_view::npos)
            flags.push_back(format[j++]);
        // -1 means that no width was given; the first digit replaces it, so "12" goes from -1 to 1
        // to 12.
        int width = -1;
        if (j < format.size() && format[j] == '*') {
            // A "*" takes its number before the value itself is taken, as in printf.
            width = static_cast<int>(take().asSigned());
            ++j;
        } else {
            while (j < format.size() && format[j] >= '0' && format[j] <= '9')
                width = (width < 0 ? 0 : width * 10) + (format[j++] - '0');
        }
        int precision = -1;
        if (j < format.size() && format[j] == '.') {
            ++j;
            // A point without digits means precision 0, which differs from having no precision
            // (-1).
            precision = 0;
            if (j < format.size() && format[j] == '*') {
                precision = static_cast<int>(take().asSigned());
                ++j;
            } else {
                while (j < format.size() && format[j] >= '0' && format[j] <= '9')
                    precision = precision * 10 + (format[j++] - '0');
            }
        }
        while (j < format.size() && std::string_view("hlqjztL").find(format[j]) != std::string_view::npos) ++j;
        if (j >= format.size()) throw QZAssertionFailure("format ends inside a conversion");
        char conv = format[j];
        // The loop's own increment then steps past the conversion letter.
        i = j;

        // The length modifier skipped above is left out of the spec. Integers are held in 64 bits
        // and get "ll" instead: "%04x" with 255 becomes "%04llx" and prints "00ff".
        std::string spec = "%" + flags;
        if (width >= 0) spec += std::to_string(width);
        if (precision >= 0) spec += "." + std::to_string(precision);
        bool leftAlign = flags.find('-') != std::string::npos;

        switch (conv) {
        case '@':
        case 's': {
            const QZFormatArg& a = take();
            // A number is not converted to text here; a mismatch has to show up as an error.
            if (a.kind() != QZFormatArg::Kind::Text)
                throw QZAssertionFailure("format argument for %s is not text");
            appendPadded(out, a.text(), leftAlign, width, precision);
            break;
        }
        case 'c': {
            // Only the low byte is kept. Precision does not apply to characters, hence the -1.
            char byte = static_cast<char>(take().asUnsigned() & 0xFF);
            appendPadded(out, std::string_view(&byte, 1), leftAlign, width, -1);
            break;
        }
        case 'C': {
            std::u16string unit(1, static_cast<char16_t>(take().asUnsigned() & 0xFFFF));
            // The padding counts UTF-8 bytes: U+00E9 takes two, so width 4 adds two spaces.
            appendPadded(out, QZUtf16ToUtf8(unit), leftAlign, width, -1);
            break;
        }
        case 'd':
        case 'i':
            // The cast makes the argument's type match "lld", as a variadic call requires.
            appendPrintf(out, spec + "lld", static_cast<long long>(take().asSigned()));
            break;
        case 'u':
        case 'x':
        case 'X':
        case 'o':
            appendPrintf(out, spec + "ll" + conv, static_cast<unsigned long long>(take().asUnsigned()));
            break;
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            // The value is passed as a double, which needs no length modifier.
            appendPrintf(out, spec + conv, take().asReal());
            break;
        default:
            throw QZAssertionFailure(std::string("unsupported format conversion %") + conv);
        }
    }
    return out;
}
