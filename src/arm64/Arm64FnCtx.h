// QZArm64FnCtx: the state of one function's emission. Every operation of the arm64 backend takes
// it and appends its lines to the module's one output text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ir/IRModule.h"

class QZArm64FnCtx {
public:
    QZArm64FnCtx(QZIRFunctionPtr fn, QZIRModulePtr module, std::string& out)
        : fn_(std::move(fn)), module_(std::move(module)), out_(&out) {}

    const QZIRFunctionPtr& fn() const { return fn_; }
    void setFn(QZIRFunctionPtr fn) { fn_ = std::move(fn); }
    const QZIRModulePtr& module() const { return module_; }
    void setModule(QZIRModulePtr module) { module_ = std::move(module); }
    std::string& out() { return *out_; }

    uint64_t frameSize() const { return frameSize_; }
    void setFrameSize(uint64_t size) { frameSize_ = size; }
    uint64_t labelCounter() const { return labelCounter_; }
    void setLabelCounter(uint64_t counter) { labelCounter_ = counter; }
    std::vector<uint64_t>& slotOffsets() { return slotOffsets_; }
    const std::vector<uint64_t>& slotOffsets() const { return slotOffsets_; }

    // Bytes by which sp sits below its usual place while a call's stack arguments are being laid
    // out; every slot offset is read through it so that slots stay reachable meanwhile.
    uint64_t spBias() const { return spBias_; }
    void setSpBias(uint64_t bias) { spBias_ = bias; }

    // Numbers the labels of conditional branches whose edges need copies of their own. Kept apart
    // from labelCounter so that reference-counting labels keep their numbers.
    uint64_t nextEdgeLabel() { return edgeLabelCounter_++; }

    // Where a function that returns its aggregate through memory keeps the address its caller
    // passed in x8 (an extra 8 bytes after the value slots); nothing for other functions.
    std::optional<uint64_t> resultAddressSlot() const { return resultAddressSlot_; }
    void setResultAddressSlot(std::optional<uint64_t> offset) { resultAddressSlot_ = offset; }

    // Appends one line and its line feed.
    void line(const std::string& text) {
        out_->append(text);
        out_->push_back('\n');
    }

private:
    QZIRFunctionPtr fn_;
    QZIRModulePtr module_;
    std::string* out_;
    uint64_t frameSize_ = 16;
    uint64_t labelCounter_ = 0;
    std::vector<uint64_t> slotOffsets_;
    uint64_t spBias_ = 0;
    uint64_t edgeLabelCounter_ = 0;
    std::optional<uint64_t> resultAddressSlot_;
};
