#include "host/settings/values.h"

#include <charconv>
#include <cstdio>

namespace host {
namespace {

bool TwoDigits(std::string_view text, size_t at, uint32_t& value) {
    if (at + 2 > text.size()) return false;
    const char a = text[at], b = text[at + 1];
    if (a < '0' || a > '9' || b < '0' || b > '9') return false;
    value = uint32_t(a - '0') * 10 + uint32_t(b - '0');
    return true;
}

}  // namespace

bool ParseNumber(std::string_view text, uint32_t& value, int base) {
    if (text.empty()) return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return ec == std::errc() && end == text.data() + text.size() && text[0] != '-' &&
           text[0] != '+';
}

bool ParseTimeOfDay(std::string_view text, uint32_t& hundredths) {
    uint32_t h = 0, m = 0, s = 0, c = 0;
    if (text.size() != 11 || text[2] != ':' || text[5] != ':' || text[8] != '.') return false;
    if (!TwoDigits(text, 0, h) || !TwoDigits(text, 3, m) || !TwoDigits(text, 6, s) ||
        !TwoDigits(text, 9, c))
        return false;
    if (h > 23 || m > 59 || s > 59) return false;
    hundredths = ((h * 60 + m) * 60 + s) * 100 + c;
    return true;
}

std::string FormatTimeOfDay(uint32_t hundredths) {
    hundredths %= kHundredthsPerDay;
    char text[16];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u.%02u", hundredths / 360000,
                  hundredths / 6000 % 60, hundredths / 100 % 60, hundredths % 100);
    return text;
}

std::string CutValue(std::string_view value) {
    constexpr size_t kMostQuoted = 80;
    if (value.size() <= kMostQuoted) return std::string(value);
    return std::string(value.substr(0, kMostQuoted)) + "...";
}

std::string QuoteValue(std::string_view value) { return "'" + CutValue(value) + "'"; }

}  // namespace host

namespace host::net {

bool ParseNetTarget(const std::string& text, NetTarget& target) {
    // A host may ask for port 0: any free port, which it then shows.
    const auto port_of = [](const std::string& digits, uint16_t& port, bool zero_too) {
        if (digits.empty() || digits.size() > 5 ||
            digits.find_first_not_of("0123456789") != std::string::npos)
            return false;
        const unsigned long value = std::stoul(digits);
        if ((value == 0 && !zero_too) || value > 65535) return false;
        port = uint16_t(value);
        return true;
    };
    NetTarget t;
    if (text == "host") {
        t.role = NetTarget::Role::Host;
    } else if (text.rfind("host:", 0) == 0) {
        t.role = NetTarget::Role::Host;
        const std::string rest = text.substr(5);
        const size_t colon = rest.rfind(':');
        if (colon != std::string::npos) {
            t.host_name = rest.substr(0, colon);
            if (t.host_name.empty() || t.host_name.find(':') != std::string::npos) return false;
        }
        if (!port_of(colon == std::string::npos ? rest : rest.substr(colon + 1), t.port, true))
            return false;
    } else if (text.rfind("join:", 0) == 0) {
        t.role = NetTarget::Role::Join;
        const std::string rest = text.substr(5);
        const size_t colon = rest.rfind(':');
        t.host_name = colon == std::string::npos ? rest : rest.substr(0, colon);
        if (colon != std::string::npos && !port_of(rest.substr(colon + 1), t.port, false))
            return false;
        if (t.host_name.empty() || t.host_name.find(':') != std::string::npos) return false;
    } else {
        return false;
    }
    target = t;
    return true;
}

}  // namespace host::net
