// Helpers shared by the sound tests: a booted PC with the sound state cleared, a log of
// port writes taken from the bus, a stand-in DSP, a log of XMS driver calls and a capture of
// what the program prints.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/environment.h"
#include "platform/interrupts.h"
#include "platform/machine.h"
#include "platform/ports.h"
#include "sound/cues.h"
#include "sound/xms.h"
#include "support/test_support.h"

namespace soundtest {

inline pc::MachineConfig WithCard(uint16_t dsp_version = 0x0405, uint8_t dma16 = 5) {
    pc::MachineConfig config = support::Machine::Quiet();
    config.card.present = true;
    config.card.dsp_version = dsp_version;
    config.card.dma16 = dma16;
    config.xms_present = true;
    config.xms_kb = 16384;
    return config;
}

// A machine whose game-side sound state starts from nothing.
struct SoundMachine {
    explicit SoundMachine(pc::MachineConfig config = WithCard()) : machine(std::move(config)) {
        ResetSoundState();
    }
    ~SoundMachine() { ResetSoundState(); }
    support::Machine machine;
};

using Write = std::pair<uint16_t, uint8_t>;

// Every write to the given ports, in order. Writes are taken off the bus: the devices behind
// those ports no longer see them (readers stay as they are).
struct PortLog {
    std::shared_ptr<std::vector<Write>> writes = std::make_shared<std::vector<Write>>();
    void Record(uint16_t port) {
        auto log = writes;
        pc::RegisterPortWriter(port, [log](uint16_t p, uint8_t v) { log->emplace_back(p, v); });
    }
    void RecordRange(uint16_t first, uint16_t last) {
        auto log = writes;
        pc::RegisterPortWriter(first, [log](uint16_t p, uint8_t v) { log->emplace_back(p, v); },
                               uint32_t(last - first + 1));
    }
    void RecordDma() {
        RecordRange(0x00, 0x0F);
        RecordRange(0xC0, 0xDF);
        RecordRange(0x81, 0x8B);
    }
    std::vector<Write> Take() {
        std::vector<Write> out = *writes;
        writes->clear();
        return out;
    }
};

// A DSP that answers the reset and the version and logs every byte written to it into the
// same log as the other ports. A silent one never sets its status bits.
struct FakeDsp {
    uint16_t base = 0x220;
    uint16_t version = 0x0405;
    bool silent = false;
    std::shared_ptr<std::deque<uint8_t>> out = std::make_shared<std::deque<uint8_t>>();
    std::shared_ptr<std::vector<uint16_t>> reads = std::make_shared<std::vector<uint16_t>>();
    std::shared_ptr<int> polls = std::make_shared<int>(0);

    void Install(PortLog& log) {
        auto queue = out;
        auto logged = log.writes;
        auto read_log = reads;
        auto poll_count = polls;
        const uint16_t b = base;
        const uint16_t v = version;
        const bool mute = silent;
        auto reset_high = std::make_shared<bool>(false);
        pc::RegisterPortWriter(uint16_t(b + 0x06), [=](uint16_t p, uint8_t value) {
            logged->emplace_back(p, value);
            if (value == 1) *reset_high = true;
            if (value == 0 && *reset_high && !mute) queue->push_back(0xAA);
        });
        pc::RegisterPortWriter(uint16_t(b + 0x0C), [=](uint16_t p, uint8_t value) {
            logged->emplace_back(p, value);
            if (value == 0xE1 && !mute) {
                queue->push_back(uint8_t(v >> 8));
                queue->push_back(uint8_t(v));
            }
        });
        pc::RegisterPortReader(uint16_t(b + 0x0C), [=](uint16_t) -> uint8_t {
            ++*poll_count;
            return mute ? 0xFF : 0x00;
        });
        pc::RegisterPortReader(uint16_t(b + 0x0E), [=](uint16_t p) -> uint8_t {
            ++*poll_count;
            read_log->push_back(p);
            return !queue->empty() ? 0x80 : 0x00;
        });
        pc::RegisterPortReader(uint16_t(b + 0x0F), [=](uint16_t p) -> uint8_t {
            read_log->push_back(p);
            return 0xFF;
        });
        pc::RegisterPortReader(uint16_t(b + 0x0A), [=](uint16_t) -> uint8_t {
            if (queue->empty()) return 0xFF;
            const uint8_t value = queue->front();
            queue->pop_front();
            return value;
        });
    }
};

// The bytes written to the DSP's command port, in order.
inline std::vector<uint8_t> DspBytes(const std::vector<Write>& writes, uint16_t base = 0x220) {
    std::vector<uint8_t> bytes;
    for (auto [port, value] : writes) {
        if (port == base + 0x0C) bytes.push_back(value);
    }
    return bytes;
}

inline std::vector<Write> WritesTo(const std::vector<Write>& writes, std::initializer_list<uint16_t> ports) {
    std::vector<Write> out;
    for (auto w : writes) {
        for (uint16_t p : ports) {
            if (w.first == p) out.push_back(w);
        }
    }
    return out;
}

// One call of the XMS driver as the program made it.
struct XmsCall {
    uint8_t function;
    uint16_t dx, bx;
    uint32_t length = 0;   // moves: the structure's fields
    uint16_t source_handle = 0, dest_handle = 0;
    uint32_t source_offset = 0, dest_offset = 0;
};

// Puts a logging entry in front of the real driver (XMSInit must have run).
struct XmsSpy {
    static inline std::vector<XmsCall> calls;
    static inline pc::FarPtr real;
    static void Entry(pc::Registers& r) {
        XmsCall c{r.ah(), r.dx, r.bx};
        if (c.function == 0x0B) {
            const uint8_t* m = pc::Ptr(pc::FarPtr{r.si, r.ds});
            auto u32 = [m](int at) {
                return uint32_t(m[at]) | uint32_t(m[at + 1]) << 8 | uint32_t(m[at + 2]) << 16 |
                       uint32_t(m[at + 3]) << 24;
            };
            c.length = u32(0);
            c.source_handle = uint16_t(m[4] | (m[5] << 8));
            c.source_offset = u32(6);
            c.dest_handle = uint16_t(m[10] | (m[11] << 8));
            c.dest_offset = u32(12);
        }
        calls.push_back(c);
        pc::CallFar(real, r);
    }
    static void Attach() {
        calls.clear();
        real = ExtendedMemory.XMSDriver;
        ExtendedMemory.XMSDriver = pc::RegisterRoutine(Entry, 0x0900);
    }
    static std::vector<XmsCall> Of(uint8_t function) {
        std::vector<XmsCall> out;
        for (const auto& c : calls) {
            if (c.function == function) out.push_back(c);
        }
        return out;
    }
};

// What the program writes to standard output while body runs.
template <typename Body>
std::string Printed(Body body) {
    testing::internal::CaptureStdout();
    body();
    return testing::internal::GetCapturedStdout();
}

}  // namespace soundtest
