// QZSharedName: a name held by a syntax-tree node as one counted reference to a text record
// (see qz::token::TextRecord), so that every node naming the same spelling shares the lexer's
// one copy of its text instead of holding a string of its own.
//
// A name made from a token shares that token's record and outlives the token and the lexer. A
// name made from a std::string (names the analysis and the lowering compute, tests) gets a
// record of its own; such names are few. Either way `str()` hands out the text as a
// `const std::string&` that stays valid for as long as the name does.
#pragma once

#include <string>
#include <utility>

#include "frontend/Token.h"

class QZSharedName {
public:
    // The empty name.
    QZSharedName() : record_(emptyRecord()) {}
    // Shares the token's record (a float literal's is copied: see qz::token::share).
    explicit QZSharedName(const QZToken& token);
    // Implicit, so that node constructors taking a name keep taking strings.
    QZSharedName(std::string text);
    QZSharedName(const char* text) : QZSharedName(std::string(text)) {}
    // A number's record for a number the compiler makes: its decimal spelling and its value.
    static QZSharedName number(int64_t value);

    QZSharedName(const QZSharedName& other) : record_(other.record_) { record_->retain(); }
    // A moved-from name is empty.
    QZSharedName(QZSharedName&& other) noexcept
        : record_(std::exchange(other.record_, emptyRecord())) {}
    QZSharedName& operator=(const QZSharedName& other) {
        other.record_->retain();
        release();
        record_ = other.record_;
        return *this;
    }
    QZSharedName& operator=(QZSharedName&& other) noexcept {
        if (this != &other) {
            release();
            record_ = std::exchange(other.record_, emptyRecord());
        }
        return *this;
    }
    ~QZSharedName() { release(); }

    const std::string& str() const { return record_->text; }
    operator const std::string&() const { return record_->text; }
    bool empty() const { return record_->text.empty(); }
    // A number's value (a number token's or number()'s); 0 for any other name.
    int64_t intValue() const { return record_->intValue; }

    // Equal texts, whether or not the records are the same.
    bool operator==(const QZSharedName& other) const {
        return record_ == other.record_ || record_->text == other.record_->text;
    }

private:
    explicit QZSharedName(const qz::token::TextRecord* adopted) : record_(adopted) {}
    void release() { qz::token::drop(record_); }
    // Made once, never counted nor freed.
    static const qz::token::TextRecord* emptyRecord() {
        static const auto* const sEmpty =
            new qz::token::TextRecord(QZTokenKind::Identifier, "", 0, std::nullopt, true);
        return sEmpty;
    }

    const qz::token::TextRecord* record_;
};

static_assert(sizeof(QZSharedName) == sizeof(void*), "a name is one pointer");
