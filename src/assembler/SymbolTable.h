// QASymbolTable: the assembler's symbols (name, exactly as written, to a signed 64-bit value)
// with hashed exact lookup and a hashed case-insensitive fallback.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class QASymbolTable {
public:
    QASymbolTable() = default;
    QASymbolTable(const QASymbolTable& other) { *this = other; }
    QASymbolTable& operator=(const QASymbolTable& other);
    QASymbolTable(QASymbolTable&&) noexcept = default;
    QASymbolTable& operator=(QASymbolTable&&) noexcept = default;

    void set(const std::string& name, int64_t value);
    std::optional<int64_t> find(std::string_view name) const;
    // A symbol whose name equals the text ignoring ASCII case. Among several such symbols the
    // one defined first wins, so the choice does not depend on hash order.
    std::optional<int64_t> findIgnoringCase(std::string_view name) const;
    bool contains(std::string_view name) const { return find(name).has_value(); }
    size_t size() const { return values_.size(); }
    bool empty() const { return values_.empty(); }

    struct Hash {
        using is_transparent = void;
        // FNV-1a: symbol names are short, and the general-purpose string hash spends more on
        // its setup than on their few bytes.
        size_t operator()(std::string_view s) const {
            uint64_t h = 14695981039346656037ull;
            for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
            return static_cast<size_t>(h);
        }
    };
    using Map = std::unordered_map<std::string, int64_t, Hash, std::equal_to<>>;
    // Unordered: callers that produce ordered output sort what they take from here.
    const Map& values() const { return values_; }

private:
    Map values_;
    // The first characters of the names present: most failed lookups (numbers, which the
    // evaluator tries as names first) are answered without hashing.
    std::array<bool, 256> firstChars_{};
    // Lower-cased name to the first name (in definition order) that lowers to it. Built on the
    // first case-insensitive lookup, since most programs never need it.
    void addLowerName(const std::string& name) const;
    mutable std::unordered_map<std::string, std::string, Hash, std::equal_to<>> byLowerName_;
    mutable bool lowerIndexBuilt_ = false;
    // Names in definition order, for building the index in that order.
    std::vector<const std::string*> order_;
};
