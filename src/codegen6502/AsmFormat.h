// Formatting of the generated assembly lines. The generator writes millions of short lines with
// a handful of conversions (%@, %s, %d, %ld, %lu, %u, %02X, %04lX...), and the general QZFormat
// builds an argument vector with a string per argument for each of them. These functions write
// the same text straight into the output: text arguments are views, numbers go through
// to_chars. Any conversion outside that set (other flags, precision, '*', %o, %c, floating
// point) and any mismatch hands the whole format to QZFormat, so the text and the failures are
// always QZFormat's own.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>

namespace qz6502 {

// One argument, kept the way QZFormatArg keeps it: text, or a signed or unsigned integer (a
// char and a bool count as signed), or a real number.
class AsmFormatArg {
public:
    enum class Kind { Text, Signed, Unsigned, Real };

    AsmFormatArg(const std::string& s) : kind_(Kind::Text), text_(s) {}
    AsmFormatArg(std::string_view s) : kind_(Kind::Text), text_(s) {}
    AsmFormatArg(const char* s) : kind_(Kind::Text), text_(s ? std::string_view(s) : std::string_view("(null)")) {}
    AsmFormatArg(char c) : kind_(Kind::Signed), signed_(static_cast<unsigned char>(c)) {}
    AsmFormatArg(bool b) : kind_(Kind::Signed), signed_(b ? 1 : 0) {}
    AsmFormatArg(double d) : kind_(Kind::Real), real_(d) {}
    AsmFormatArg(float d) : kind_(Kind::Real), real_(d) {}
    template <class T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool> &&
                                            !std::is_same_v<T, char>,
                                        int> = 0>
    AsmFormatArg(T v) {
        if constexpr (std::is_signed_v<T>) {
            kind_ = Kind::Signed;
            signed_ = static_cast<int64_t>(v);
        } else {
            kind_ = Kind::Unsigned;
            unsigned_ = static_cast<uint64_t>(v);
        }
    }
    template <class E, std::enable_if_t<std::is_enum_v<E>, int> = 0>
    AsmFormatArg(E e) : AsmFormatArg(static_cast<std::underlying_type_t<E>>(e)) {}

    Kind kind() const { return kind_; }
    std::string_view text() const { return text_; }
    int64_t signedValue() const { return signed_; }
    uint64_t unsignedValue() const { return unsigned_; }
    double realValue() const { return real_; }

private:
    Kind kind_ = Kind::Signed;
    std::string_view text_;
    int64_t signed_ = 0;
    uint64_t unsigned_ = 0;
    double real_ = 0;
};

// Appends the formatted text to out; the same text QZFormat(format, args...) gives.
void appendAsmFormat(std::string& out, std::string_view format, std::initializer_list<AsmFormatArg> args);

template <class... Args>
std::string asmFormat(std::string_view format, const Args&... args) {
    std::string out;
    appendAsmFormat(out, format, {AsmFormatArg(args)...});
    return out;
}

}  // namespace qz6502
