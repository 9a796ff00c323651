// QZCloakedRegion: one cloaked address range of a layout, optionally tied to one bank or a range
// of banks, named by an id that is unique within the layout. Made by the layout reader from its
// "cloaked" sections; a value, so a model's list is copied, never shared.
#pragma once

#include <cstdint>
#include <string>

class QZCloakedRegion {
public:
    static constexpr int32_t kNotBanked = -1;

    // A region for one bank (or none): bankIndexEnd equals bankIndex.
    static QZCloakedRegion regionWithStart(uint16_t start, uint16_t end, int32_t bankIndex,
                                           std::string regionId) {
        QZCloakedRegion region;
        region.start_ = start;
        region.end_ = end;
        region.bankIndex_ = bankIndex;
        region.bankIndexEnd_ = bankIndex;
        region.regionId_ = std::move(regionId);
        return region;
    }

    uint16_t start() const { return start_; }
    uint16_t end() const { return end_; }
    int32_t bankIndex() const { return bankIndex_; }
    int32_t bankIndexEnd() const { return bankIndexEnd_; }
    const std::string& regionId() const { return regionId_; }

    void setStart(uint16_t value) { start_ = value; }
    void setEnd(uint16_t value) { end_ = value; }
    void setBankIndex(int32_t value) { bankIndex_ = value; }
    void setBankIndexEnd(int32_t value) { bankIndexEnd_ = value; }
    void setRegionId(std::string value) { regionId_ = std::move(value); }

    bool operator==(const QZCloakedRegion&) const = default;

private:
    uint16_t start_ = 0;
    uint16_t end_ = 0;
    int32_t bankIndex_ = kNotBanked;
    int32_t bankIndexEnd_ = kNotBanked;
    std::string regionId_;
};
