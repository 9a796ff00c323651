// QZFormat: printf-style formatting of the system's message texts, so that texts can be written
// exactly as they stand ("%@:%lu: undefined symbol '%s'").
//
// Conversions: %@ and %s take text; %d %i %ld %lld %lu %llu %u %zu %x %X %o (with flags, width
// and precision, e.g. %02X, %04x, %-12s) take integers; %f %e %g (e.g. %.0f) take floating
// point; %c takes one byte and %C one UTF-16 code unit (written as UTF-8); %% is a percent sign.
// Text from the input is always an argument, never the format. A format that asks for more
// arguments than given, or a mismatched kind, throws QZAssertionFailure: that is a programming
// error, not an input problem.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// One argument of one formatting call: text, or a signed or unsigned integer (a char and a bool
// count as signed), or a real number. It lives only for the call that formats it, so text is
// viewed, not copied.
class QZFormatArg {
public:
    enum class Kind { Text, Signed, Unsigned, Real };

    QZFormatArg(const std::string& s) : kind_(Kind::Text), text_(s) {}
    QZFormatArg(std::string_view s) : kind_(Kind::Text), text_(s) {}
    QZFormatArg(const char* s) : kind_(Kind::Text), text_(s ? s : "(null)") {}
    QZFormatArg(char c) : kind_(Kind::Signed), signed_(static_cast<unsigned char>(c)) {}
    QZFormatArg(bool b) : kind_(Kind::Signed), signed_(b ? 1 : 0) {}
    QZFormatArg(double d) : kind_(Kind::Real), real_(d) {}
    QZFormatArg(float d) : kind_(Kind::Real), real_(d) {}
    template <class T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool> &&
                                            !std::is_same_v<T, char>,
                                        int> = 0>
    QZFormatArg(T v) {
        if constexpr (std::is_signed_v<T>) {
            kind_ = Kind::Signed;
            signed_ = static_cast<int64_t>(v);
        } else {
            kind_ = Kind::Unsigned;
            unsigned_ = static_cast<uint64_t>(v);
        }
    }
    template <class E, std::enable_if_t<std::is_enum_v<E>, int> = 0>
    QZFormatArg(E e) : QZFormatArg(static_cast<std::underlying_type_t<E>>(e)) {}

    Kind kind() const { return kind_; }
    std::string_view text() const { return text_; }
    int64_t asSigned() const;
    uint64_t asUnsigned() const;
    double asReal() const;

private:
    Kind kind_ = Kind::Signed;
    std::string_view text_;
    int64_t signed_ = 0;
    uint64_t unsigned_ = 0;
    double real_ = 0;
};

std::string QZFormatArgs(std::string_view format, const std::vector<QZFormatArg>& args);

template <class... Args>
std::string QZFormat(std::string_view format, const Args&... args) {
    return QZFormatArgs(format, std::vector<QZFormatArg>{QZFormatArg(args)...});
}
