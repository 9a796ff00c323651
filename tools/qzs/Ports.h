// QZSPorts: the four host ports that both machines decode.
//
//   $D5F0  console: the byte written is appended to the program's output unchanged
//   $D5F1  exit: the run ends with the byte written as exit status
//   $D5F2  host service: the host performs the service whose number is written
//   $D5F3  error console: the byte written is appended to the program's error output (qzs's
//          standard error), where the runtime says why it stopped a run
//
// Exit and service writes raise an event; the CPU finishes the current instruction and returns
// to the simulator, which handles the event outside the hot loop.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

enum class QZSEvent : uint8_t { None, Exit, Service };

// The bytes of one output port: with a sink they are written there in chunks; without one they
// collect in text().
class QZSPortStream {
public:
    void put(char c) {
        written_ = true;
        text_.push_back(c);
        if (sink_ && text_.size() >= kFlushThreshold) flush();
    }
    void setSink(FILE* sink) { sink_ = sink; }
    const std::string& text() const { return text_; }
    // Whether any byte came, also one already written to the sink.
    bool written() const { return written_; }
    void flush() {
        if (sink_ && !text_.empty()) {
            fwrite(text_.data(), 1, text_.size(), sink_);
            fflush(sink_);
            text_.clear();
        }
    }

private:
    static constexpr size_t kFlushThreshold = 4096;
    std::string text_;
    FILE* sink_ = nullptr;
    bool written_ = false;
};

class QZSPorts {
public:
    static constexpr uint16_t kConsole = 0xD5F0;
    static constexpr uint16_t kExit = 0xD5F1;
    static constexpr uint16_t kService = 0xD5F2;
    static constexpr uint16_t kErrorConsole = 0xD5F3;

    // True for the addresses decoded here; the others of $D5F0-$D5FF are plain RAM.
    static bool isPort(uint16_t address) { return address >= kConsole && address <= kErrorConsole; }

    // Out of line: the machines' writes, inlined into every store of the CPU loop, stay small.
    // True when the write raised an event, so that the CPU looks for one only after a port write.
    [[gnu::noinline]] bool write(uint16_t address, uint8_t value) {
        if (address == kConsole) {
            output_.put(static_cast<char>(value));
            return false;
        }
        if (address == kErrorConsole) {
            errorOutput_.put(static_cast<char>(value));
            return false;
        }
        event_ = address == kExit ? QZSEvent::Exit : QZSEvent::Service;
        eventValue_ = value;
        return true;
    }

    QZSEvent event() const { return event_; }
    uint8_t eventValue() const { return eventValue_; }
    void clearEvent() { event_ = QZSEvent::None; }

    void setSink(FILE* sink) { output_.setSink(sink); }
    void setErrorSink(FILE* sink) { errorOutput_.setSink(sink); }
    const std::string& output() const { return output_.text(); }
    const std::string& errorOutput() const { return errorOutput_.text(); }
    // Whether the program wrote to the error console: the runtime says there why it stops a run.
    bool errorWritten() const { return errorOutput_.written(); }
    void flush() {
        output_.flush();
        errorOutput_.flush();
    }

private:
    QZSEvent event_ = QZSEvent::None;
    uint8_t eventValue_ = 0;
    QZSPortStream output_;
    QZSPortStream errorOutput_;
};
