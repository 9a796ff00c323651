// QZIRCallConv and QZIRClobberSet: small value records carried by calls and runtime helper
// symbols.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class QZIRCallConvKind : uint8_t { Standard = 0, Cloaked = 1, Banked = 2, Inline = 3, RuntimeHelper = 4 };

class QZIRCallConv {
public:
    QZIRCallConv(QZIRCallConvKind kind, bool hwStack, bool naked) : kind_(kind), hwStack_(hwStack), naked_(naked) {}

    // The factories fix the usual flags for each kind: cloaked and inline go without hwStack, and
    // none sets naked, which takes the constructor.
    static QZIRCallConv standard() { return {QZIRCallConvKind::Standard, true, false}; }
    static QZIRCallConv cloaked() { return {QZIRCallConvKind::Cloaked, false, false}; }
    static QZIRCallConv banked() { return {QZIRCallConvKind::Banked, true, false}; }
    static QZIRCallConv inlineConv() { return {QZIRCallConvKind::Inline, false, false}; }
    static QZIRCallConv runtimeHelper() { return {QZIRCallConvKind::RuntimeHelper, true, false}; }

    QZIRCallConvKind kind() const { return kind_; }
    bool hwStack() const { return hwStack_; }
    bool naked() const { return naked_; }
    // Packs naked into bit 0, hwStack into bit 1 and the kind from bit 2 up, so unequal
    // conventions never share a hash: banked() gives (2 << 2) | 2 = 10, standard() gives 2. A new
    // field joins operator== by itself but must be added here by hand.
    uint64_t hash() const {
        return (static_cast<uint64_t>(kind_) << 2) | (hwStack_ ? 2u : 0u) | (naked_ ? 1u : 0u);
    }
    bool operator==(const QZIRCallConv&) const = default;

private:
    QZIRCallConvKind kind_;
    bool hwStack_;
    bool naked_;
};

class QZIRClobberSet {
public:
    // Takes the names as given: order and duplicates are kept, and an empty list is accepted.
    explicit QZIRClobberSet(std::vector<std::string> names) : clobberedNames_(std::move(names)) {}
    const std::vector<std::string>& clobberedNames() const { return clobberedNames_; }

private:
    std::vector<std::string> clobberedNames_;
};

