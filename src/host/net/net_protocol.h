// The messages of a networked game and the order they come in. Encoding and decoding
// only, no sockets: the transport moves the bytes, the session ties both together.
//
// A host sends its input as a recording streamed live. The points a program passes are
// counted from 0; an event (key bytes handed over, a time of day read, the close button)
// happens in the interval after some count of points, and a Stream message covers the
// intervals from..to-1: every event in them, in order. The guest may run past its point c
// once it holds a Stream with to > c, so it never reads a time the host has not sent.
//
// Every message is one type byte and its fields, little-endian, nothing after them. A
// message that is short, long, or holds a value out of its range does not decode; one that
// decodes but comes out of turn is refused by the side's Checker. Either ends the
// connection, and nothing from that message is used.
#pragma once
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "host/settings/values.h"
#include "platform/machine.h"

namespace host::net {

// Raised whenever a message changes its form or meaning.
constexpr uint16_t kProtocolVersion = 5;

// Bounds on what a peer may send.
constexpr size_t kMaxVersionLength = 32;
constexpr size_t kMaxNameLength = 32;
constexpr size_t kMaxFiles = 256;
constexpr size_t kMaxFileBytes = 4u << 20;
constexpr size_t kMaxTotalFileBytes = 32u << 20;
// A file goes in pieces of at most this many bytes, each one message.
constexpr size_t kFilePieceBytes = 16u << 10;
constexpr size_t kMaxEventBytes = 64;        // key bytes in one event
constexpr size_t kMaxEventsPerStream = 4096;
constexpr uint64_t kMaxPointsPerStream = 1u << 20;
// A frame's own input: key bytes of one side's player for one frame of a match.
constexpr size_t kMaxFrameInputBytes = 64;
constexpr uint32_t kMaxInputDelay = 8;   // frames

enum class Colour : uint8_t { Red = 0, Blue = 1 };

enum class MessageType : uint8_t {
    Hello = 1,       // guest: who it is
    Welcome = 2,     // host: who it is, the game's settings, how many files follow
    File = 3,        // host: one file of the game directory
    FilesDone = 4,   // host: every file has been sent; the stream follows
    Stream = 5,      // host: the events of a run of intervals
    GuestKeys = 6,   // guest: key bytes for the host to hand over at its next point
    FrameCrc = 7,    // either: the CRC-32 of a frame's video memory
    Bye = 8,         // either: the game ends, and why
    Ready = 9,       // guest: the files are written; the game may start
    Ping = 10,       // either, while playing: answer with a Pong of the same stamp
    Pong = 11,       // either: the answer to a Ping
    FileMore = 12,   // host: the next piece of the file in progress
    Paused = 13,     // either, while playing: its player paused the game, or went on
    FrameInput = 14, // either, in a match: its player's keys for one frame
};

struct Hello {
    uint16_t protocol = kProtocolVersion;
    std::string program;   // the program's version
};

struct Welcome {
    uint16_t protocol = kProtocolVersion;
    std::string program;
    Colour guest = Colour::Red;
    pc::MachineShape shape;   // the host's PC, which the guest's runs as
    uint32_t file_count = 0;
};

// name: "NAME.EXT", or "gfx/NAME.EXT" / "maps/NAME.EXT" (see ValidFileName). As a
// message, the file's first piece: bytes, then FileMore pieces up to size in all.
struct File {
    std::string name;
    std::string bytes;
    uint32_t size = 0;   // the whole file's bytes, when more than these
};
struct FileMore {
    std::string bytes;   // 1..kFilePieceBytes
};

struct FilesDone {};
struct Ready {};

enum class EventKind : uint8_t { Keys = 1, Clock = 2, Close = 3 };

struct Event {
    uint64_t point = 0;           // the points passed before it
    EventKind kind = EventKind::Keys;
    std::vector<uint8_t> bytes;   // Keys: 1..kMaxEventBytes
    uint32_t hundredths = 0;      // Clock: the time of day read
};

struct Stream {
    uint64_t from = 0;
    uint64_t to = 0;   // from < to; every event's point is in [from, to), in order
    std::vector<Event> events;
};

struct GuestKeys {
    std::vector<uint8_t> bytes;   // 1..kMaxEventBytes
};

// In a match both sides play the game. Each sends its own player's keys for each frame,
// in order, frame by frame, whether or not any key moved; a side's frames start at the
// match's first frame (its input delay's first frames are empty). match counts the
// matches of the session from 1, so that the late input of one match is never taken for
// the next's.
struct FrameInput {
    uint16_t match = 0;
    uint32_t frame = 0;           // the frame log's count
    uint8_t delay = 0;            // the sender's input delay: it sent this at frame - delay
    bool close = false;           // the host's close button, pressed at that frame
    std::vector<uint8_t> bytes;   // 0..kMaxFrameInputBytes
};


struct FrameCrc {
    uint32_t frame = 0;   // the frame log's count, from 1
    uint32_t crc = 0;
};

enum class ByeReason : uint8_t {
    Quit = 1,         // the program ended, or the player left
    Desync = 2,       // frame's CRCs differ
    Mismatch = 3,     // versions differ
    Malformed = 4,    // a message did not decode or came out of turn
    Lost = 5,         // nothing was heard from the other side for too long
};

struct Bye {
    ByeReason reason = ByeReason::Quit;
    uint32_t frame = 0;   // Desync
};

// The round trip as the game sees it, its messages' own delays included.
struct Ping {
    uint32_t stamp = 0;   // the sender's clock, ms
};
// The player of the side that sends it paused (on) or went on.
struct Paused {
    bool on = false;
};

struct Pong {
    uint32_t stamp = 0;   // the Ping's
};

using Message = std::variant<Hello, Welcome, File, FileMore, FilesDone, Ready, Stream, GuestKeys,
                             FrameCrc, Bye, Ping, Pong, Paused, FrameInput>;

// A whole file as its messages: the first piece, and the rest of it.
std::vector<std::vector<uint8_t>> EncodeFile(const File& file);

std::vector<uint8_t> Encode(const Message& message);
// The message, or nullopt with error set to what is wrong with it.
std::optional<Message> Decode(std::span<const uint8_t> bytes, std::string& error);

// A file name from the network: a plain 8.3 name (letters, digits, '_', '-'), alone or in
// gfx/ or maps/. Nothing else: no other folder, no '..', no absolute path, no backslash.
bool ValidFileName(const std::string& name);

// Key bytes are set-1 make and break codes, an extended one after its E0h prefix. A key is
// named by its code with 100h for the prefix.
inline uint16_t KeyOf(bool extended, uint8_t code) { return uint16_t((extended ? 0x100 : 0) | (code & 0x7F)); }

// A press and its release at one frame (or point) would cancel out: the bytes taken at one
// are whole codes, in order, up to the first that moves a key already moved there, and no
// more than max_bytes. How many of the first bytes to take.
template <class Bytes>
size_t FrameKeyBytes(const Bytes& bytes, size_t max_bytes) {
    uint16_t moved[64];
    size_t moved_count = 0, taken = 0;
    while (taken < bytes.size()) {
        const bool extended = bytes[taken] == 0xE0;
        const size_t size = extended ? 2 : 1;
        if (taken + size > bytes.size() || taken + size > max_bytes || moved_count == 64) break;
        const uint16_t key = KeyOf(extended, bytes[taken + size - 1]);
        for (size_t i = 0; i < moved_count; ++i)
            if (moved[i] == key) return taken;
        moved[moved_count++] = key;
        taken += size;
    }
    return taken;
}

// The keys held down once these bytes have come.
void TrackHeld(std::set<uint16_t>& held, std::span<const uint8_t> bytes);
// The breaks that let go of every key held.
std::vector<uint8_t> ReleasesOf(const std::set<uint16_t>& held);

// The key bytes a guest playing colour may send: whole make and break codes of that
// player's five keys, nothing else (red's cursor keys with their E0h prefix).
bool ValidPlayerKeys(Colour colour, std::span<const uint8_t> bytes);

// What both sides check alike of a playing peer's messages: CRCs of rising frames, frame
// input of rising matches and frames, and the messages either may send at any time.
class PlayChecker {
public:
    // Empty when the message may come now, "?" when it is none of these; else what is wrong.
    std::string Accept(const Message& message);

private:
    uint32_t last_frame_ = 0;
    uint16_t input_match_ = 0;
    uint32_t input_frame_ = 0;
};

// The order of the host's messages, as the guest checks them: Welcome, its files piece by
// piece, FilesDone, then streams that follow on from each other, frame input of rising
// matches and frames, CRCs of rising frames, Bye (after the welcome; a desync only once
// playing).
class GuestChecker {
public:
    // Empty when the message may come now; else what is wrong.
    std::string Accept(const Message& message);
    bool FilesComplete() const { return state_ == State::Playing; }
    uint64_t StreamEnd() const { return stream_end_; }

private:
    enum class State : uint8_t { Welcome, Files, Playing, Ended };
    State state_ = State::Welcome;
    uint32_t files_left_ = 0;
    size_t total_bytes_ = 0;
    uint32_t file_left_ = 0;   // bytes of the file in progress still to come
    std::vector<std::string> names_;   // lower-cased, to refuse a second copy
    uint64_t stream_end_ = 0;
    PlayChecker play_;
};

// The order of the guest's messages, as the host checks them: Hello, Ready, then keys of
// the guest's player (its frame input too, never with the close button), CRCs of rising
// frames, Bye.
class HostChecker {
public:
    explicit HostChecker(Colour guest) : guest_(guest) {}
    std::string Accept(const Message& message);
    bool GuestReady() const { return state_ == State::Playing; }

private:
    enum class State : uint8_t { Hello, Ready, Playing, Ended };
    Colour guest_;
    State state_ = State::Hello;
    PlayChecker play_;
};

}  // namespace host::net
