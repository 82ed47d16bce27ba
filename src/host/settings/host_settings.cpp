#include "host/settings/host_settings.h"

#include <charconv>
#include <cstdio>
#include <sstream>
#include <vector>

#include "host/settings/host_keys.h"
#include "host/settings/key_remap.h"
#include "host/settings/key_names.h"
#include "host/settings/values.h"

namespace host {
namespace {

bool ParseNumber(std::string_view text, uint32_t& value, int base = 10) {
    if (text.empty()) return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return ec == std::errc() && end == text.data() + text.size() && text[0] != '-' &&
           text[0] != '+';
}

// "4.05" to 0405h: major and a two-digit minor.
bool ParseVersion(std::string_view text, uint16_t& version) {
    const size_t dot = text.find('.');
    if (dot == std::string_view::npos || text.size() - dot - 1 != 2) return false;
    uint32_t major = 0, minor = 0;
    if (!ParseNumber(text.substr(0, dot), major) || !ParseNumber(text.substr(dot + 1), minor))
        return false;
    if (major < 1 || major > 9) return false;
    version = uint16_t(major << 8 | minor);
    return true;
}

}  // namespace

bool ParseSwitch(const std::string& text, bool& value) {
    std::string lower;
    for (char c : text) lower += char(c | 0x20);
    if (lower == "1" || lower == "yes" || lower == "on" || lower == "true") value = true;
    else if (lower == "0" || lower == "no" || lower == "off" || lower == "false") value = false;
    else return false;
    return true;
}

bool ParseCard(const std::string& text, pc::SoundCardConfig& card) {
    pc::SoundCardConfig result;
    if (text == "none") {
        result.present = false;
        card = result;
        return true;
    }
    std::istringstream words(text);
    std::string word;
    bool seen_a = false, seen_i = false, seen_d = false, seen_h = false, seen_v = false;
    result.dma16 = 0;   // no 16-bit channel unless H names one
    while (words >> word) {
        const char letter = char(word[0] & ~0x20);
        const std::string_view value = std::string_view(word).substr(1);
        uint32_t n = 0;
        bool& seen = letter == 'A'   ? seen_a
                     : letter == 'I' ? seen_i
                     : letter == 'D' ? seen_d
                     : letter == 'H' ? seen_h
                                     : seen_v;
        if (letter != 'A' && letter != 'I' && letter != 'D' && letter != 'H' && letter != 'V')
            return false;
        if (seen) return false;
        seen = true;
        switch (letter) {
            case 'A':
                if (!ParseNumber(value, n, 16) || n < 0x200 || n > 0x2F0 || n % 0x10 != 0)
                    return false;
                result.base = uint16_t(n);
                break;
            case 'I':
                if (!ParseNumber(value, n) || n < 2 || n > 15) return false;
                result.irq = uint8_t(n);
                break;
            case 'D':
                if (!ParseNumber(value, n) || n > 3 || n == 2) return false;
                result.dma8 = uint8_t(n);
                break;
            case 'H':
                if (!ParseNumber(value, n) || n < 5 || n > 7) return false;
                result.dma16 = uint8_t(n);
                break;
            default:
                if (!ParseVersion(value, result.dsp_version)) return false;
                break;
        }
    }
    if (!seen_a || !seen_i || !seen_d || !seen_v) return false;
    card = result;
    return true;
}

std::string CheckMachine(const pc::MachineShape& shape) {
    const pc::SoundCardConfig& card = shape.card;
    if (card.present) {
        // The card as its setting would name it, read back as that setting is.
        char text[64];
        const std::string high = card.dma16 != 0 ? " H" + std::to_string(card.dma16) : "";
        std::snprintf(text, sizeof text, "A%X I%u D%u%s V%u.%02u", card.base, card.irq,
                      card.dma8, high.c_str(), card.dsp_version >> 8, card.dsp_version & 0xFF);
        pc::SoundCardConfig read;
        if (!ParseCard(text, read) || read.base != card.base || read.irq != card.irq ||
            read.dma8 != card.dma8 || read.dma16 != card.dma16 ||
            read.dsp_version != card.dsp_version)
            return std::string("the card ") + text + " (a card as A220 I7 D1 H5 V4.05)";
    }
    if (shape.xms_present && shape.xms_kb > kMaxXmsKb)
        return std::to_string(shape.xms_kb) + " KB of XMS (at most " + std::to_string(kMaxXmsKb) + ")";
    if (shape.heap_kb == 0 || shape.heap_kb > kMaxHeapKb)
        return "a heap of " + std::to_string(shape.heap_kb) + " KB (1 to " + std::to_string(kMaxHeapKb) + ")";
    return "";
}

std::string BlasterFor(const pc::SoundCardConfig& card) {
    // T: the card type a DSP of this version belongs to (1 SB, 3 SB 2.0, 4 SB Pro, 6 SB16).
    const int major = card.dsp_version >> 8;
    const int type = major >= 4 ? 6 : major == 3 ? 4 : major == 2 ? 3 : 1;
    char text[48];
    if (card.dma16 != 0) {
        std::snprintf(text, sizeof text, "A%X I%u D%u H%u T%d", card.base, card.irq, card.dma8,
                      card.dma16, type);
    } else {
        std::snprintf(text, sizeof text, "A%X I%u D%u T%d", card.base, card.irq, card.dma8, type);
    }
    // Programs take the first D anywhere in the value: a base with a D among its digits
    // (2D0) would hide the channel, so there the channel comes first.
    std::string blaster = text;
    if (blaster.find('D') < blaster.find(' ')) {
        const size_t field = blaster.find(" D");
        const size_t end = blaster.find(' ', field + 1);
        blaster = blaster.substr(field + 1, end - field - 1) + " " + blaster.substr(0, field) +
                  blaster.substr(end);
    }
    return blaster;
}

std::optional<HostSettings> ReadHostSettings(const EnvLookup& env, std::string& error) {
    HostSettings s;
    auto get = [&](const char* name) -> std::optional<std::string> {
        const char* value = env(name);
        if (value == nullptr || *value == '\0') return std::nullopt;
        return std::string(value);
    };
    auto fail = [&](const char* name, const std::string& value, const char* expected) {
        error = std::string(name) + ": bad value " + QuoteValue(value) + " (" + expected +
                ")";
        return std::nullopt;
    };

    if (auto v = get("KORVELT_DIR")) s.dir = *v;

    if (auto v = get("KORVELT_VIDEO")) {
        if (*v == "window") s.video = VideoKind::Window;
        else if (*v == "none") s.video = VideoKind::None;
        else return fail("KORVELT_VIDEO", *v, "window or none");
    }
    const bool headless = s.video == VideoKind::None;

    s.audio = headless ? AudioKind::None : AudioKind::Device;
    if (auto v = get("KORVELT_AUDIO")) {
        if (*v == "device" && !headless) s.audio = AudioKind::Device;
        else if (*v == "none") s.audio = AudioKind::None;
        else if (v->rfind("wav:", 0) == 0 && v->size() > 4) {
            s.audio = AudioKind::Wav;
            s.audio_path = v->substr(4);
        } else {
            return fail("KORVELT_AUDIO", *v,
                        headless ? "none or wav:PATH without a window" : "device, none or wav:PATH");
        }
    }

    if (auto v = get("KORVELT_INPUT")) s.input_path = *v;
    if (auto v = get("KORVELT_RECORD")) s.record_path = *v;
    if (auto v = get("KORVELT_FRAMES")) s.frames_path = *v;
    if (auto v = get("KORVELT_LATENCY_LOG")) s.latency_path = *v;

    if (auto v = get("KORVELT_CLOCK")) {
        if (!ParseTimeOfDay(*v, s.machine.clock_hundredths))
            return fail("KORVELT_CLOCK", *v, "HH:MM:SS.CC");
    }
    if (auto v = get("KORVELT_CARD")) {
        if (!ParseCard(*v, s.machine.card))
            return fail("KORVELT_CARD", *v, "none, or a card as A220 I7 D1 H5 V4.05");
    }
    if (auto v = get("KORVELT_XMS_KB")) {
        if (*v == "none") {
            s.machine.xms_present = false;
            s.machine.xms_kb = 0;
        } else if (!ParseNumber(*v, s.machine.xms_kb) || s.machine.xms_kb > kMaxXmsKb) {
            return fail("KORVELT_XMS_KB", *v, "none or the free extended memory in KB");
        }
    }
    if (auto v = get("KORVELT_HEAP_KB")) {
        if (!ParseNumber(*v, s.machine.heap_kb) || s.machine.heap_kb == 0 || s.machine.heap_kb > kMaxHeapKb)
            return fail("KORVELT_HEAP_KB", *v, "1 to 576");
    }
    s.frame_ms = headless ? 0 : 10;
    if (auto v = get("KORVELT_FRAME_MS")) {
        if (!ParseNumber(*v, s.frame_ms) || s.frame_ms > 10000)
            return fail("KORVELT_FRAME_MS", *v, "0 to 10000 ms");
    }
    if (auto v = get("KORVELT_REALTIME")) {
        if (*v == "1") s.realtime = true;
        else if (*v != "0") return fail("KORVELT_REALTIME", *v, "0 or 1");
    }
    if (auto v = get("KORVELT_SCALE")) {
        if (*v == "aspect") s.scale = ScaleKind::Aspect;
        else if (*v == "integer") s.scale = ScaleKind::Integer;
        else return fail("KORVELT_SCALE", *v, "aspect or integer");
    }
    if (auto v = get("KORVELT_WINDOW_KEYS")) {
        std::istringstream words(*v);
        for (std::string word; words >> word;) {
            uint32_t ms = 0;
            const bool pause = word.rfind("ms:", 0) == 0 && ParseNumber(word.substr(3), ms);
            if (word != "frame" && !pause && UsageForName(word) == kNoKey &&
                HostKeyUsage(word) == kNoKey)
                return fail("KORVELT_WINDOW_KEYS", *v,
                            "key names, frame to wait for one, ms:N to wait N ms");
        }
        s.window_keys = *v;
    }
    if (auto v = get("KORVELT_NET")) {
        net::NetTarget target;
        if (!net::ParseNetTarget(*v, target))
            return fail("KORVELT_NET", *v, "host, host:PORT, host:ADDRESS:PORT, join:HOST or join:HOST:PORT");
        s.net = *v;
    }
    if (auto v = get("KORVELT_NET_DELAY_MS")) {
        if (!ParseNumber(*v, s.net_delay_ms) || s.net_delay_ms > 10000)
            return fail("KORVELT_NET_DELAY_MS", *v, "0 to 10000 ms");
    }
    // Tests shorten the waits of a silent connection; the stall comes before the end.
    if (auto v = get("KORVELT_NET_STALL_MS")) {
        if (!ParseNumber(*v, s.net_stall_ms) || s.net_stall_ms == 0 || s.net_stall_ms > 600000)
            return fail("KORVELT_NET_STALL_MS", *v, "1 to 600000 ms");
    }
    if (auto v = get("KORVELT_NET_GIVE_UP_MS")) {
        if (!ParseNumber(*v, s.net_give_up_ms) || s.net_give_up_ms == 0 || s.net_give_up_ms > 600000)
            return fail("KORVELT_NET_GIVE_UP_MS", *v, "1 to 600000 ms");
    }
    if (s.net_give_up_ms < s.net_stall_ms)
        return fail("KORVELT_NET_GIVE_UP_MS", std::to_string(s.net_give_up_ms),
                    "no less than KORVELT_NET_STALL_MS");
    if (auto v = get("KORVELT_NET_CORRUPT_FRAME")) {
        if (!ParseNumber(*v, s.net_corrupt_frame))
            return fail("KORVELT_NET_CORRUPT_FRAME", *v, "a frame number");
    }
    // Checked by the window host, which knows the pads' button and axis names.
    if (auto v = get("KORVELT_WINDOW_PADS")) s.window_pads = *v;

    if (auto v = get("KORVELT_FULLSCREEN")) {
        if (!ParseSwitch(*v, s.fullscreen)) return fail("KORVELT_FULLSCREEN", *v, "yes or no");
    }
    if (auto v = get("KORVELT_WINDOW_SIZE")) {
        const size_t x = v->find('x');
        uint32_t w = 0, h = 0;
        if (x == std::string::npos || !ParseNumber(v->substr(0, x), w) ||
            !ParseNumber(v->substr(x + 1), h) || w < 320 || h < 200 || w > 16384 || h > 16384)
            return fail("KORVELT_WINDOW_SIZE", *v, "WIDTHxHEIGHT, at least 320x200");
        s.window_width = int(w);
        s.window_height = int(h);
    }
    if (auto v = get("KORVELT_VOLUME")) {
        uint32_t percent = 0;
        if (!ParseNumber(*v, percent) || percent > 200)
            return fail("KORVELT_VOLUME", *v, "0 to 200 (percent)");
        s.volume_percent = int(percent);
    }
    if (auto v = get("KORVELT_MUTE")) {
        if (!ParseSwitch(*v, s.muted)) return fail("KORVELT_MUTE", *v, "yes or no");
    }
    for (const PlayerKeyInfo& info : PlayerKeyTable()) {
        if (auto v = get(info.setting)) {
            if (UsageForName(*v) == kNoKey || !PcKeyForUsage(UsageForName(*v)))
                return fail(info.setting, *v, "a key's name: A..Z, 0..9, Space, Up, RCtrl, KP8...");
            s.keys.emplace_back(info.setting, *v);
        }
    }
    for (const HostKeyInfo& info : HostKeyTable()) {
        if (auto v = get(info.setting)) {
            if (HostKeyUsage(*v) == kNoKey) return fail(info.setting, *v, kHostKeyNames);
            s.keys.emplace_back(info.setting, *v);
        }
    }
    return s;
}

}  // namespace host
