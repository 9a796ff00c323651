// QZSSession: one run of an image on one machine type. Kept a template so that the CPU sees
// the concrete machine; QZSSimulator instantiates it for the flat and the banked machine.
#pragma once

#include <algorithm>
#include <csignal>
#include <memory>

#include "common/Format.h"
#include "qzs/Cpu.h"
#include "qzs/HostServiceRunner.h"
#include "qzs/Simulator.h"

// Good for a single run(), because memory, registers, counters and result_ are not reset
// afterwards. run() loads segments and starts routines through call(), which drives the CPU until
// the routine returns or the run is over; fail() and listActiveCalls() fill result_ on the way,
// and finish() completes it.
template <class Machine>
class QZSSession {
public:
    // Members are initialised in declaration order, so machine_ must stay declared before cpu_,
    // which is built from it. The sinks are borrowed: the session flushes them but does not close
    // them.
    explicit QZSSession(const QZSRunOptions& options)
        : options_(options), machine_(std::make_unique<Machine>()), cpu_(*machine_) {
        machine_->ports().setSink(options.outputSink);
        machine_->ports().setErrorSink(options.errorSink);
        cpu_.checkStack = options.checksStack();
    }

    // Loading and init calls alternate, so an init routine runs before the next segment is placed
    // and can influence where that one lands.
    QZSRunResult run(const std::vector<QZSXexSegment>& segments) {
        bool runAddressSet = false;
        bool initCalled = false;
        for (const auto& segment : segments) {
            // A segment from $0000 to $FFFF has 65536 bytes, so k must be wider than 16 bits for
            // the loop to end.
            for (size_t k = 0; k < segment.bytes.size(); ++k)
                machine_->poke(static_cast<uint16_t>(segment.start + k), segment.bytes[k]);
            // One byte of the vector is enough, and the flag survives later segments that do not
            // touch it.
            runAddressSet |= segment.covers(QZSSimulator::kRunAddress) ||
                             segment.covers(QZSSimulator::kRunAddress + 1);
            // Every segment that touches the vector triggers a call. The address is read back from
            // memory, so a segment that writes only $02E3 is combined with the low byte already
            // there.
            if (segment.covers(QZSSimulator::kInitAddress) || segment.covers(QZSSimulator::kInitAddress + 1)) {
                initCalled = true;
                // An exit or error inside an init routine ends the whole run: later segments are
                // not loaded and RUNAD is not started.
                if (!call(vectorAt(QZSSimulator::kInitAddress))) return finish();
            }
        }
        // The result can be ignored, since finish() follows either way. An image with init
        // routines but no run address ends normally once they have returned.
        if (runAddressSet)
            call(vectorAt(QZSSimulator::kRunAddress));
        else if (!initCalled)
            fail("image sets no run address (RUNAD $02E0) and no init routine");
        return finish();
    }

    Machine& machine() { return *machine_; }
    QZSCpu<Machine>& cpu() { return cpu_; }

private:
    // A pretend JSR from the host: fresh stack, a return address the RTS trap recognises.
    // False when the whole run is over (exit port or error).
    bool call(uint16_t address) {
        static constexpr uint16_t kReturnPc = 0xFFFF;
        cpu_.regs.s = 0xFF;
        // RTS adds 1 to the address it pulls, so $FFFE is pushed to arrive at $FFFF.
        cpu_.push16(static_cast<uint16_t>(kReturnPc - 1));
        // The push takes S from $FF to $FD and the matching RTS brings it back, so these are the S
        // and PC that mark the routine's own return.
        cpu_.setReturnTrap(0xFF, kReturnPc);
        cpu_.regs.pc = address;
        for (;;) {
            // The budget covers all calls of the run together. Taking the minimum keeps the
            // unsigned subtraction from wrapping if the CPU went past the budget; left is then 0.
            const uint64_t left = options_.instructionBudget - std::min(options_.instructionBudget, cpu_.instructions);
            // Checked ahead of the budget, so a run that meets both is reported as stopped by the
            // signal. SIGTERM, number 15, gives status 143.
            if (const int signal = stopSignal()) {
                // The status a shell reports for a process the signal ended.
                fail(QZFormat("stopped by %s after %llu instructions at $%04X%s", signalName(signal),
                              static_cast<unsigned long long>(cpu_.instructions), cpu_.regs.pc,
                              machine_->bankOf(cpu_.regs.pc)),
                     128 + signal);
                listActiveCalls();
                return false;
            }
            // Run in slices, so that a request to stop (the caller's deadline) is seen soon.
            const uint64_t slice = std::min(left, kSliceInstructions);
            QZSStop stop = left == 0 ? QZSStop::Budget : cpu_.run(slice);
            // Only a slice that was cut short of the budget goes round again. With 2,500,000 left
            // the slices are 1,000,000, 1,000,000 and 500,000; the last equals left, so its Budget
            // stop reaches the switch as a real exhaustion.
            if (stop == QZSStop::Budget && slice < left) continue;
            switch (stop) {
                case QZSStop::Returned:
                    return true;
                case QZSStop::Event: {
                    QZSPorts& ports = machine_->ports();
                    uint8_t value = ports.eventValue();
                    if (ports.event() == QZSEvent::Exit) {
                        ports.clearEvent();
                        result_.exitStatus = value;
                        // A stop of the runtime (a line on the error console, then a failure
                        // status) lists the calls it stopped in, as a fault does.
                        if (value != 0 && ports.errorWritten()) listActiveCalls();
                        return false;
                    }
                    // event() keeps reporting the service until cleared, so this comes before the
                    // CPU resumes.
                    ports.clearEvent();
                    // A value here is the failure message; an empty result lets the program go on
                    // after the next signal and budget check.
                    if (auto error = QZSHostServiceRunner::perform(value, *machine_, cpu_.regs)) {
                        fail(QZFormat("%s at $%04X", *error, cpu_.regs.pc));
                        return false;
                    }
                    continue;
                }
                case QZSStop::Budget:
                    fail(QZFormat("instruction budget of %llu exhausted at $%04X%s (raise it with -l N)",
                                  static_cast<unsigned long long>(options_.instructionBudget), cpu_.regs.pc,
                                  machine_->bankOf(cpu_.regs.pc)));
                    listActiveCalls();
                    return false;
                case QZSStop::InvalidOpcode:
                    fail(QZFormat("invalid opcode $%02X at $%04X%s", machine_->read(cpu_.faultPc), cpu_.faultPc,
                                  machine_->bankOf(cpu_.faultPc)));
                    listActiveCalls();
                    return false;
                case QZSStop::BrkWithoutHandler:
                    fail(QZFormat("BRK at $%04X%s with no IRQ handler (vector $FFFE is $0000)", cpu_.faultPc,
                                  machine_->bankOf(cpu_.faultPc)));
                    listActiveCalls();
                    return false;
                case QZSStop::StackOverflow:
                case QZSStop::StackUnderflow:
                    fail(QZFormat("hardware stack %s at $%04X%s (%s with S=$%02X)",
                                  stop == QZSStop::StackOverflow ? "overflow" : "underflow", cpu_.faultPc,
                                  machine_->bankOf(cpu_.faultPc),
                                  QZSOpcodeTable::mnemonic(machine_->read(cpu_.faultPc)), cpu_.regs.s),
                         QZSSimulator::kStackFaultStatus);
                    listActiveCalls();
                    return false;
            }
        }
    }

    // The longest stretch, in instructions, before a stop request is noticed; smaller slices react
    // sooner but leave the CPU loop more often.
    static constexpr uint64_t kSliceInstructions = 1'000'000;

    // 0 means no request, also when the caller gave no flag.
    int stopSignal() const { return options_.stopRequest ? *options_.stopRequest : 0; }

    static std::string signalName(int signal) {
        switch (signal) {
            case SIGTERM: return "SIGTERM";
            case SIGINT: return "SIGINT";
            case SIGXCPU: return "SIGXCPU (its processor time ran out)";
            default: return QZFormat("signal %d", signal);
        }
    }

    // Low byte first: $00 at $02E0 and $20 at $02E1 give $2000.
    uint16_t vectorAt(uint16_t address) const {
        return static_cast<uint16_t>(machine_->peek(address) | (machine_->peek(static_cast<uint16_t>(address + 1)) << 8));
    }

    // Walks the calls backwards to put the innermost first. With none active the result stays
    // unset, so no line is printed; bank 0 is left unnamed.
    void listActiveCalls() {
        if (cpu_.activeCalls.empty()) return;
        std::string text = "calls on the stack:";
        for (auto call = cpu_.activeCalls.rbegin(); call != cpu_.activeCalls.rend(); ++call) {
            text += QZFormat("%s $%04X", call == cpu_.activeCalls.rbegin() ? "" : ",", call->pc);
            if (call->bank != 0) text += QZFormat(" in code bank %u", static_cast<unsigned>(call->bank));
        }
        result_.activeCalls = std::move(text);
    }

    // Sets message and status together, so an error does not keep the default status 0.
    void fail(std::string message, int status = QZSSimulator::kErrorStatus) {
        result_.error = std::move(message);
        result_.exitStatus = status;
    }

    // The flush comes first: with a sink it writes out the last bytes below the chunk size and
    // leaves the text empty, without one the collected text is kept and copied here.
    QZSRunResult finish() {
        machine_->ports().flush();
        result_.output = machine_->ports().output();
        result_.errorOutput = machine_->ports().errorOutput();
        result_.cycles = cpu_.cycles;
        result_.instructions = cpu_.instructions;
        return result_;
    }

    QZSRunOptions options_;
    std::unique_ptr<Machine> machine_;
    QZSCpu<Machine> cpu_;
    QZSRunResult result_;
};
