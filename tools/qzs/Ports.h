// QZSPorts: the three host ports that both machines decode.
//
//   $D5F0  console: the byte written is appended to the program's output unchanged
//   $D5F1  exit: the run ends with the byte written as exit status
//   $D5F2  host service: the host performs the service whose number is written
//
// Exit and service writes raise an event; the CPU finishes the current instruction and returns
// to the simulator, which handles the event outside the hot loop.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

enum class QZSEvent : uint8_t { None, Exit, Service };

class QZSPorts {
public:
    static constexpr uint16_t kConsole = 0xD5F0;
    static constexpr uint16_t kExit = 0xD5F1;
    static constexpr uint16_t kService = 0xD5F2;

    // True for the addresses decoded here; the others of $D5F0-$D5FF are plain RAM.
    static bool isPort(uint16_t address) { return address >= kConsole && address <= kService; }

    void write(uint16_t address, uint8_t value) {
        if (address == kConsole) {
            output_.push_back(static_cast<char>(value));
            if (sink_ && output_.size() >= kFlushThreshold) flush();
        } else {
            event_ = address == kExit ? QZSEvent::Exit : QZSEvent::Service;
            eventValue_ = value;
        }
    }

    QZSEvent event() const { return event_; }
    uint8_t eventValue() const { return eventValue_; }
    void clearEvent() { event_ = QZSEvent::None; }

    // With a sink the output is written there in chunks; without one it collects in output().
    void setSink(FILE* sink) { sink_ = sink; }
    const std::string& output() const { return output_; }
    void flush() {
        if (sink_ && !output_.empty()) {
            fwrite(output_.data(), 1, output_.size(), sink_);
            fflush(sink_);
            output_.clear();
        }
    }

private:
    static constexpr size_t kFlushThreshold = 4096;
    QZSEvent event_ = QZSEvent::None;
    uint8_t eventValue_ = 0;
    std::string output_;
    FILE* sink_ = nullptr;
};
