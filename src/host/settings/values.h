// Setting values as text: how a message quotes one, the time of day, and where online play
// goes. Settings, scripts and the network read them alike.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace host {

// A decimal (or another base's) number, all of the text, no sign.
bool ParseNumber(std::string_view text, uint32_t& value, int base = 10);

// A value quoted for an error line: at most 80 of its characters, "..." after a cut.
std::string QuoteValue(std::string_view value);
// The same without the quotes, for a line that names a folder as it is.
std::string CutValue(std::string_view value);

// "HH:MM:SS.CC" to hundredths of a second since midnight, and back.
bool ParseTimeOfDay(std::string_view text, uint32_t& hundredths);
std::string FormatTimeOfDay(uint32_t hundredths);

constexpr uint32_t kHundredthsPerDay = 24u * 60u * 60u * 100u;

}  // namespace host

namespace host::net {

constexpr uint16_t kDefaultPort = 7420;

// KORVELT_NET: "host", "host:PORT" or "host:ADDRESS:PORT" waits for a guest (on every
// interface, or on that address only), "join:HOST" or "join:HOST:PORT" joins one (PORT
// defaults to kDefaultPort).
struct NetTarget {
    enum class Role : uint8_t { None, Host, Join };
    Role role = Role::None;
    std::string host_name;   // Join: the host; Host: the address to listen on, "" for all
    uint16_t port = kDefaultPort;
};
bool ParseNetTarget(const std::string& text, NetTarget& target);

}  // namespace host::net
