/*
 * Turns messages into bytes and back, and checks that those arriving come in an order the session
 * allows. A message is a type byte followed by fixed little-endian fields, with a count before
 * each part of variable length. Decode judges a message by itself: its ranges, its lengths and
 * that nothing trails it. GuestChecker and HostChecker then judge it by what came before, for the
 * side that receives it, and share a PlayChecker for the messages of play. Their Accept returns an
 * empty string for a message that fits and the complaint otherwise.
 */
#include "host/net/net_protocol.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "host/session/script.h"

namespace host::net {

namespace {

// Opens Hello and Welcome, so that a stray packet from another program is not taken for
// a peer, whatever its version.
constexpr char kMagic[4] = {'K', 'V', 'N', 'T'};

// A key's release is its press code with this bit set: W goes down as 0x11 and up as 0x91.
constexpr uint8_t kReleaseBit = 0x80;
// The prefix of a two-byte key code. It has the release bit set itself, so code that walks key
// bytes must test for it first.
constexpr uint8_t kExtended = 0xE0;

// Appends fields to out without checking them; keeping counts and sizes within what the decoders
// accept is up to whoever fills the message.
class Writer {
public:
    void U8(uint8_t v) { out.push_back(v); }
    void U16(uint16_t v) { Le(v, 2); }
    void U32(uint32_t v) { Le(v, 4); }
    void U64(uint64_t v) { Le(v, 8); }
    void Bytes(const void* data, size_t size) {
        const auto* p = static_cast<const uint8_t*>(data);
        out.insert(out.end(), p, p + size);
    }
    // The string may be 255 bytes long at most, because its length goes out as one byte.
    void Text(const std::string& s) {   // u8 length
        U8(uint8_t(s.size()));
        Bytes(s.data(), s.size());
    }
    std::vector<uint8_t> out;

private:
    // Lowest byte first, whatever the machine's own order: U16(0x1234) appends 34 12.
    void Le(uint64_t v, int n) {
        for (int i = 0; i < n; ++i) out.push_back(uint8_t(v >> (8 * i)));
    }
};

// Reads fields in turn; the first one that runs past the end sets failed, and every read
// after it gives 0.
class Reader {
public:
    // Keeps a view of the bytes, not a copy, so they must outlive the Reader.
    explicit Reader(std::span<const uint8_t> in) : in_(in) {}
    uint8_t U8() { return uint8_t(Le(1)); }
    uint16_t U16() { return uint16_t(Le(2)); }
    uint32_t U32() { return uint32_t(Le(4)); }
    uint64_t U64() { return Le(8); }
    bool Bytes(size_t size, std::string& out) {
        if (!Have(size)) return false;
        out.assign(reinterpret_cast<const char*>(in_.data() + at_), size);
        at_ += size;
        return true;
    }
    bool Bytes(size_t size, std::vector<uint8_t>& out) {
        if (!Have(size)) return false;
        out.assign(in_.begin() + at_, in_.begin() + at_ + size);
        at_ += size;
        return true;
    }
    // A length over max returns false without setting failed, so callers have to test the result
    // and not the flag alone.
    bool Text(size_t max, std::string& out) {
        const size_t size = U8();
        return !failed && size <= max && Bytes(size, out);
    }
    bool AtEnd() const { return !failed && at_ == in_.size(); }
    size_t Left() const { return failed ? 0 : in_.size() - at_; }
    bool failed = false;

private:
    bool Have(size_t n) {
        // at_ does not pass the end, so the subtraction cannot wrap, whereas at_ + n could for a
        // huge n. Once set, failed stays set, which lets a decoder read several fields and test
        // once.
        if (failed || in_.size() - at_ < n) failed = true;
        return !failed;
    }
    uint64_t Le(int n) {
        if (!Have(size_t(n))) return 0;
        uint64_t v = 0;
        // Each byte is widened before the shift, as shifting an int by 32 or more is undefined.
        // The bytes 34 12 give 0x1234.
        for (int i = 0; i < n; ++i) v |= uint64_t(in_[at_ + i]) << (8 * i);
        at_ += size_t(n);
        return v;
    }
    std::span<const uint8_t> in_;
    size_t at_ = 0;
};

// Refuses the empty string, spaces and control characters. Bytes from 0x80 up fail whether char is
// signed or not: they are either negative or above 0x7F.
bool PrintableVersion(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
        return c > ' ' && c < 0x7F;
    });
}

// Has an overload for each kind of message, and each writes its fields in the order the matching
// decoder reads them. A change to one side needs the same change on the other, and a new
// kProtocolVersion if peers are to notice.
struct EncodeVisitor {
    Writer& w;
    void operator()(const Hello& m) {
        w.U8(uint8_t(MessageType::Hello));
        w.Bytes(kMagic, sizeof kMagic);
        w.U16(m.protocol);
        w.Text(m.program);
    }
    void operator()(const Welcome& m) {
        w.U8(uint8_t(MessageType::Welcome));
        w.Bytes(kMagic, sizeof kMagic);
        w.U16(m.protocol);
        w.Text(m.program);
        w.U8(uint8_t(m.guest));
        w.U8(m.shape.card.present ? 1 : 0);
        w.U16(m.shape.card.base);
        w.U8(m.shape.card.irq);
        w.U8(m.shape.card.dma8);
        w.U8(m.shape.card.dma16);
        w.U16(m.shape.card.dsp_version);
        w.U8(m.shape.xms_present ? 1 : 0);
        w.U32(m.shape.xms_kb);
        w.U32(m.shape.heap_kb);
        w.U32(m.file_count);
    }
    void operator()(const File& m) {
        w.U8(uint8_t(MessageType::File));
        w.Text(m.name);
        // The size of the whole file, which may exceed the piece carried here. Taking the larger
        // keeps it from falling below the piece, which DecodeFile refuses.
        w.U32(std::max(m.size, uint32_t(m.bytes.size())));
        w.U32(uint32_t(m.bytes.size()));
        w.Bytes(m.bytes.data(), m.bytes.size());
    }
    void operator()(const FileMore& m) {
        w.U8(uint8_t(MessageType::FileMore));
        w.U32(uint32_t(m.bytes.size()));
        w.Bytes(m.bytes.data(), m.bytes.size());
    }
    void operator()(const FilesDone&) { w.U8(uint8_t(MessageType::FilesDone)); }
    void operator()(const Ready&) { w.U8(uint8_t(MessageType::Ready)); }
    void operator()(const Stream& m) {
        w.U8(uint8_t(MessageType::Stream));
        w.U64(m.from);
        w.U64(m.to);
        w.U32(uint32_t(m.events.size()));
        for (const Event& e : m.events) {
            w.U64(e.point);
            w.U8(uint8_t(e.kind));
            // A Close event has no payload: its point and kind say it all. A Keys event must hold
            // at least one byte, or ReadKeyBytes turns the stream down.
            if (e.kind == EventKind::Keys) {
                w.U8(uint8_t(e.bytes.size()));
                w.Bytes(e.bytes.data(), e.bytes.size());
            } else if (e.kind == EventKind::Clock) {
                w.U32(e.hundredths);
            }
        }
    }
    void operator()(const GuestKeys& m) {
        w.U8(uint8_t(MessageType::GuestKeys));
        w.U8(uint8_t(m.bytes.size()));
        w.Bytes(m.bytes.data(), m.bytes.size());
    }
    void operator()(const FrameCrc& m) {
        w.U8(uint8_t(MessageType::FrameCrc));
        w.U32(m.frame);
        w.U32(m.crc);
    }
    void operator()(const Bye& m) {
        w.U8(uint8_t(MessageType::Bye));
        w.U8(uint8_t(m.reason));
        w.U32(m.frame);
    }
    void operator()(const Ping& m) {
        w.U8(uint8_t(MessageType::Ping));
        w.U32(m.stamp);
    }
    void operator()(const Paused& m) {
        w.U8(uint8_t(MessageType::Paused));
        w.U8(m.on ? 1 : 0);
    }
    void operator()(const Pong& m) {
        w.U8(uint8_t(MessageType::Pong));
        w.U32(m.stamp);
    }
    void operator()(const FrameInput& m) {
        w.U8(uint8_t(MessageType::FrameInput));
        w.U16(m.match);
        w.U32(m.frame);
        w.U8(m.delay);
        w.U8(m.close ? 1 : 0);
        w.U8(uint8_t(m.bytes.size()));
        w.Bytes(m.bytes.data(), m.bytes.size());
    }
};

bool ReadMagic(Reader& r) {
    // A short packet fails in Bytes, so memcmp has its four bytes whenever it runs.
    std::string magic;
    return r.Bytes(sizeof kMagic, magic) && std::memcmp(magic.data(), kMagic, sizeof kMagic) == 0;
}

// An empty run is refused, since a key message without keys says nothing. Frame input reads its
// own count instead, because a frame without keys is ordinary there.
bool ReadKeyBytes(Reader& r, std::vector<uint8_t>& bytes) {
    const size_t size = r.U8();
    return !r.failed && size >= 1 && size <= kMaxEventBytes && r.Bytes(size, bytes);
}

// Sets the text and gives the empty result, so that a decoder can leave in one return statement.
std::optional<Message> Fail(std::string& error, const char* what) {
    error = what;
    return std::nullopt;
}

// A Ping or a Pong: its stamp.
template <class M>
std::optional<Message> DecodeStamp(Reader& r, std::string& error, const char* cut_short) {
    M m;
    m.stamp = r.U32();
    if (r.failed) return Fail(error, cut_short);
    return m;
}

// Nine bytes of fixed fields, then the key bytes. The key count is read along with the fixed
// fields, so one test of failed covers them all before the values are judged.
std::optional<Message> DecodeFrameInput(Reader& r, std::string& error) {
    FrameInput m;
    m.match = r.U16();
    m.frame = r.U32();
    m.delay = r.U8();
    const uint8_t close = r.U8();
    const size_t size = r.U8();
    if (r.failed) return Fail(error, "frame input: cut short");
    // A read that fails also gives 0, which is why the cut-short test comes first and gets its own
    // text.
    if (m.match == 0 || m.frame == 0) return Fail(error, "frame input: match or frame 0");
    if (close > 1) return Fail(error, "frame input: bad close");
    if (m.delay > kMaxInputDelay) return Fail(error, "frame input: delay too long");
    if (size > kMaxFrameInputBytes) return Fail(error, "frame input: too many key bytes");
    if (size > 0 && !r.Bytes(size, m.bytes)) return Fail(error, "frame input: cut short");
    m.close = close == 1;
    return m;
}

// The run is half open: from 10 to 12 covers points 10 and 11, and an event at 12 belongs to the
// next stream.
std::optional<Message> DecodeStream(Reader& r, std::string& error) {
    Stream m;
    m.from = r.U64();
    m.to = r.U64();
    const uint32_t count = r.U32();
    if (r.failed) return Fail(error, "stream: cut short");
    // The order test comes first, so the subtraction after it cannot wrap.
    if (m.to <= m.from || m.to - m.from > kMaxPointsPerStream)
        return Fail(error, "stream: bad run of points");
    // Must come before the resize, or a count of a few bytes could ask for a huge allocation.
    if (count > kMaxEventsPerStream) return Fail(error, "stream: too many events");
    m.events.resize(count);
    // Starting at from lets the one comparison in the loop check the first event's lower bound as
    // well. Equal points pass: several events may share a point and keep their order.
    uint64_t last_point = m.from;
    for (Event& e : m.events) {
        e.point = r.U64();
        e.kind = EventKind(r.U8());
        if (r.failed) return Fail(error, "stream: cut short");
        if (e.point < last_point || e.point >= m.to)
            return Fail(error, "stream: event out of order");
        last_point = e.point;
        switch (e.kind) {
            case EventKind::Keys:
                if (!ReadKeyBytes(r, e.bytes)) return Fail(error, "stream: bad key bytes");
                break;
            case EventKind::Clock:
                e.hundredths = r.U32();
                // A clock cut short reads as 0, a valid time of day, so the range alone would not
                // catch it.
                if (r.failed || e.hundredths >= kHundredthsPerDay)
                    return Fail(error, "stream: bad time of day");
                break;
            case EventKind::Close: break;
            default: return Fail(error, "stream: unknown event");
        }
    }
    return m;
}

// A file's first piece, with its name and size, or a further piece of it.
std::optional<Message> DecodeFile(MessageType type, Reader& r, std::string& error) {
    if (type == MessageType::FileMore) {
        FileMore m;
        const uint32_t piece = r.U32();
        if (r.failed) return Fail(error, "file: cut short");
        // A further piece must bring something. A first piece may be empty, as it is for an empty
        // file.
        if (piece == 0 || piece > kFilePieceBytes) return Fail(error, "file: bad piece");
        if (!r.Bytes(piece, m.bytes)) return Fail(error, "file: cut short");
        return m;
    }
    File m;
    // The name is checked before it reaches anyone who might build a path from it: neither ".."
    // nor a leading slash gets past ValidFileName.
    if (!r.Text(kMaxNameLength, m.name) || !ValidFileName(m.name)) return Fail(error, "file: bad name");
    m.size = r.U32();
    const uint32_t piece = r.U32();
    if (r.failed) return Fail(error, "file: cut short");
    if (m.size > kMaxFileBytes) return Fail(error, "file: too large");
    // The first piece may be shorter than the file, and FileMore brings the rest, but it may not
    // be longer: 120 bytes of a file of 100 are refused.
    if (piece > kFilePieceBytes || piece > m.size) return Fail(error, "file: bad piece");
    if (!r.Bytes(piece, m.bytes)) return Fail(error, "file: cut short");
    return m;
}

std::optional<Message> DecodeWelcome(Reader& r, std::string& error) {
    Welcome m;
    if (!ReadMagic(r)) return Fail(error, "welcome: not a KORVELT peer");
    m.protocol = r.U16();
    if (!r.Text(kMaxVersionLength, m.program) || !PrintableVersion(m.program))
        return Fail(error, "welcome: bad version");
    // Another protocol's welcome is read only as far as its versions, so that the
    // guest can name them.
    if (m.protocol != kProtocolVersion) return m;
    // This byte and the two flags are kept raw until the whole message is read. A flag of 2 would
    // otherwise just count as false instead of being refused.
    const uint8_t guest = r.U8();
    const uint8_t card_present = r.U8();
    m.shape.card.present = card_present == 1;
    m.shape.card.base = r.U16();
    m.shape.card.irq = r.U8();
    m.shape.card.dma8 = r.U8();
    m.shape.card.dma16 = r.U8();
    m.shape.card.dsp_version = r.U16();
    const uint8_t xms_present = r.U8();
    m.shape.xms_present = xms_present == 1;
    m.shape.xms_kb = r.U32();
    m.shape.heap_kb = r.U32();
    m.file_count = r.U32();
    if (r.failed) return Fail(error, "welcome: cut short");
    if (guest > uint8_t(Colour::Blue) || card_present > 1 || xms_present > 1)
        return Fail(error, "welcome: bad setting");
    if (m.file_count > kMaxFiles) return Fail(error, "welcome: too many files");
    // The cast waits for the range check above, so guest holds no value beyond Blue.
    m.guest = Colour(guest);
    return m;
}

}  // namespace

std::vector<uint8_t> Encode(const Message& message) {
    Writer w;
    std::visit(EncodeVisitor{w}, message);
    // The move is needed because out is a member of a local: returned by name alone, it would be
    // copied.
    return std::move(w.out);
}

// Splits a file into messages of at most kFilePieceBytes of content, to be sent in this order. A
// file of two full pieces and one byte gives a File and two FileMore, the last with one byte; an
// empty file gives a File alone.
std::vector<std::vector<uint8_t>> EncodeFile(const File& file) {
    std::vector<std::vector<uint8_t>> out;
    const size_t first = std::min(file.bytes.size(), kFilePieceBytes);
    out.push_back(Encode(File{file.name, file.bytes.substr(0, first), uint32_t(file.bytes.size())}));
    for (size_t at = first; at < file.bytes.size(); at += kFilePieceBytes)
        out.push_back(Encode(FileMore{file.bytes.substr(at, kFilePieceBytes)}));
    return out;
}

// Sets error when it returns nothing and leaves it alone on success. A result is well formed by
// itself, but whether it may come now is for the checkers to say.
std::optional<Message> Decode(std::span<const uint8_t> bytes, std::string& error) {
    if (bytes.empty()) return Fail(error, "empty message");
    Reader r(bytes.subspan(1));
    std::optional<Message> result;
    switch (MessageType(bytes[0])) {
        case MessageType::Hello: {
            Hello m;
            if (!ReadMagic(r)) return Fail(error, "hello: not a KORVELT peer");
            // The version is passed on, not compared, so the caller can answer a peer of another
            // protocol. The test for trailing bytes still applies, so a hello must have this
            // layout in every protocol.
            m.protocol = r.U16();
            if (!r.Text(kMaxVersionLength, m.program) || !PrintableVersion(m.program))
                return Fail(error, "hello: bad version");
            result = m;
            break;
        }
        case MessageType::Welcome:
            // The early return also skips the test for trailing bytes, which another protocol's
            // welcome would fail with its fields still unread.
            result = DecodeWelcome(r, error);
            // Another protocol's welcome is read only as far as its versions.
            if (!result || std::get<Welcome>(*result).protocol != kProtocolVersion) return result;
            break;
        case MessageType::File:
        case MessageType::FileMore:
            result = DecodeFile(MessageType(bytes[0]), r, error);
            if (!result) return result;
            break;
        case MessageType::FilesDone: result = FilesDone{}; break;
        case MessageType::Ready: result = Ready{}; break;
        case MessageType::Stream: result = DecodeStream(r, error); if (!result) return result; break;
        case MessageType::GuestKeys: {
            GuestKeys m;
            if (!ReadKeyBytes(r, m.bytes)) return Fail(error, "keys: bad key bytes");
            result = m;
            break;
        }
        case MessageType::FrameCrc: {
            FrameCrc m;
            m.frame = r.U32();
            m.crc = r.U32();
            if (r.failed) return Fail(error, "crc: cut short");
            if (m.frame == 0) return Fail(error, "crc: frame 0");
            result = m;
            break;
        }
        case MessageType::Bye: {
            Bye m;
            const uint8_t reason = r.U8();
            m.frame = r.U32();
            if (r.failed) return Fail(error, "bye: cut short");
            // Both ends are checked before the cast, as 0 or a number past the last reason would
            // otherwise become a ByeReason without a name.
            if (reason < uint8_t(ByeReason::Quit) || reason > uint8_t(ByeReason::Lost))
                return Fail(error, "bye: unknown reason");
            m.reason = ByeReason(reason);
            result = m;
            break;
        }
        case MessageType::Ping:
            result = DecodeStamp<Ping>(r, error, "ping: cut short");
            if (!result) return result;
            break;
        case MessageType::Paused: {
            const uint8_t on = r.U8();
            if (r.failed) return Fail(error, "paused: cut short");
            if (on > 1) return Fail(error, "paused: bad value");
            result = Paused{on == 1};
            break;
        }
        case MessageType::Pong:
            result = DecodeStamp<Pong>(r, error, "pong: cut short");
            if (!result) return result;
            break;
        case MessageType::FrameInput:
            result = DecodeFrameInput(r, error);
            if (!result) return result;
            break;
        default: return Fail(error, "unknown message type");
    }
    // Holds for the messages without fields too: FilesDone and Ready are exactly one byte long.
    if (!r.AtEnd()) return Fail(error, "message: bytes after its end");
    return result;
}

// Updates held with a run of key codes. E0 48 adds the extended key 48 and E0 C8 takes it out
// again; a repeated press or a release of a key not held changes nothing. A prefix at the end of
// bytes is forgotten, so a two-byte code must not be split between calls.
void TrackHeld(std::set<uint16_t>& held, std::span<const uint8_t> bytes) {
    bool extended = false;
    for (uint8_t b : bytes) {
        if (b == kExtended) {
            extended = true;
            continue;
        }
        if (b & kReleaseBit) held.erase(KeyOf(extended, b));
        else held.insert(KeyOf(extended, b));
        extended = false;
    }
}

// The codes that let go of everything held, in ascending key order: 0x1E gives 9E, and 0x148 gives
// E0 C8. The set itself is left as it was.
std::vector<uint8_t> ReleasesOf(const std::set<uint16_t>& held) {
    std::vector<uint8_t> out;
    for (uint16_t key : held) {
        if (key & 0x100) out.push_back(kExtended);
        // The narrowing drops the 0x100 mark, which the prefix has already expressed.
        out.push_back(uint8_t(key) | kReleaseBit);
    }
    return out;
}

// Accepts a base of one to eight characters and an optional extension of one to three, with gfx/
// or maps/ in lower case before them. So maps/level1.dat passes, while a.b.c fails because its
// extension would contain a dot, and "readme." because nothing follows the dot.
bool ValidFileName(const std::string& name) {
    std::string_view rest = name;
    for (std::string_view folder : {"gfx/", "maps/"}) {
        // One folder is taken off at most; a second slash stays in the base and fails as a
        // character that is not plain.
        if (rest.substr(0, folder.size()) == folder) {
            rest.remove_prefix(folder.size());
            break;
        }
    }
    const size_t dot = rest.find('.');
    const std::string_view base = rest.substr(0, dot);
    const std::string_view ext = dot == std::string_view::npos ? "" : rest.substr(dot + 1);
    const auto plain = [](std::string_view part) {
        return std::all_of(part.begin(), part.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
        });
    };
    // The plain test is true for an empty part, so an empty base and a dot without an extension
    // need tests of their own.
    return !base.empty() && base.size() <= 8 && ext.size() <= 3 && plain(base) && plain(ext) &&
           (dot == std::string_view::npos || !ext.empty());
}

// True when bytes hold nothing but whole presses and releases of that player's keys. An empty run
// gives false, so a caller that allows one has to test for it first.
bool ValidPlayerKeys(Colour colour, std::span<const uint8_t> bytes) {
    static constexpr uint8_t kBlue[] = {0x11, 0x1F, 0x1E, 0x20, 0x13};   // W S A D R
    static constexpr uint8_t kRedCursor[] = {0x48, 0x50, 0x4B, 0x4D};     // after E0h
    constexpr uint8_t kRedMine = 0x1D;                                     // Ctrl
    size_t i = 0;
    while (i < bytes.size()) {
        if (colour == Colour::Blue) {
            // Clearing the bit lets a press and its release match one entry. A prefix becomes
            // 0x60, which is not in the list, so extended keys are refused for this player.
            const uint8_t code = bytes[i] & ~kReleaseBit;
            if (std::find(std::begin(kBlue), std::end(kBlue), code) == std::end(kBlue))
                return false;
            ++i;
            continue;
        }
        // Matches the code without a prefix. The other Ctrl key, E0 1D, goes on to the cursor list
        // and is refused there.
        if ((bytes[i] & ~kReleaseBit) == kRedMine) {
            ++i;
            continue;
        }
        // The length test keeps the next read inside bytes when a prefix comes last.
        if (bytes[i] != kExtended || i + 1 >= bytes.size()) return false;
        const uint8_t code = bytes[i + 1] & ~kReleaseBit;
        if (std::find(std::begin(kRedCursor), std::end(kRedCursor), code) == std::end(kRedCursor))
            return false;
        i += 2;
    }
    return !bytes.empty();
}

// Checks the messages that both sides may send during play. It answers "?" for any other kind,
// which GuestChecker and HostChecker turn into a complaint of their own.
std::string PlayChecker::Accept(const Message& message) {
    if (const auto* c = std::get_if<FrameCrc>(&message)) {
        // Frame numbers must rise but may skip, so frames whose CRC is not sent do no harm.
        if (c->frame <= last_frame_) return "frame CRC out of order";
        last_frame_ = c->frame;
        return "";
    }
    if (const auto* input = std::get_if<FrameInput>(&message)) {
        // Match and frame are ordered as a pair: after match 1 frame 50, match 2 frame 1 is fine,
        // and match 1 frame 50 again is not.
        if (input->match < input_match_ || (input->match == input_match_ && input->frame <= input_frame_))
            return "frame input out of order";
        // A key down and up at one frame would cancel out: each side sends them apart.
        if (FrameKeyBytes(input->bytes, kMaxFrameInputBytes) < input->bytes.size())
            return input->bytes.back() == kExtended ? "a frame's keys cut short"
                                                    : "keys that move one key twice in a frame";
        // Moved on only once the message has passed every test, so a refused one leaves the order
        // as it was.
        input_match_ = input->match;
        input_frame_ = input->frame;
        return "";
    }
    if (std::holds_alternative<Ping>(message) || std::holds_alternative<Pong>(message) ||
        std::holds_alternative<Paused>(message))
        return "";
    return "?";
}

// Follows what a guest receives: the welcome, the files, then play, with a Bye ending it. State
// changes come after the tests, so a refused message leaves the checker as it was. Until play
// begins, even a Ping is out of place.
std::string GuestChecker::Accept(const Message& message) {
    if (state_ == State::Ended) return "message after the end";
    if (const auto* bye = std::get_if<Bye>(&message)) {
        // A host that refuses its guest has welcomed it first, so that it hears the host's
        // version; two games differ only once they are played.
        if (state_ == State::Welcome) return "expected the welcome";
        if (bye->reason == ByeReason::Desync && state_ != State::Playing)
            return "a desync before the game";
        state_ = State::Ended;
        return "";
    }
    switch (state_) {
        case State::Welcome:
            if (const auto* w = std::get_if<Welcome>(&message)) {
                files_left_ = w->file_count;
                state_ = State::Files;
                return "";
            }
            return "expected the welcome";
        case State::Files:
            if (const auto* f = std::get_if<File>(&message)) {
                // file_left_ counts the bytes the current file still lacks. A file of 100 whose
                // first piece has 60 leaves 40, and no other file may start until those have come.
                if (file_left_ != 0) return "a file cut short";
                if (files_left_ == 0) return "more files than announced";
                std::string lower = f->name;
                // Case is ignored because two names that differ in case alone can be the same file
                // on the guest's disk, where the second would overwrite the first.
                for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
                if (std::find(names_.begin(), names_.end(), lower) != names_.end())
                    return "file sent twice: " + f->name;
                const size_t size = std::max<size_t>(f->size, f->bytes.size());
                // Counts the announced size at once, before the rest arrives. The total stays
                // within the limit, so the subtraction does not wrap.
                if (size > kMaxTotalFileBytes - total_bytes_) return "files too large in all";
                total_bytes_ += size;
                file_left_ = uint32_t(size - f->bytes.size());
                names_.push_back(std::move(lower));
                --files_left_;
                return "";
            }
            if (const auto* more = std::get_if<FileMore>(&message)) {
                // Also catches a piece without a file before it: nothing is left to fill then, and
                // DecodeFile lets no empty piece through.
                if (more->bytes.size() > file_left_) return "more of a file than announced";
                file_left_ -= uint32_t(more->bytes.size());
                return "";
            }
            if (std::holds_alternative<FilesDone>(message)) {
                if (file_left_ != 0) return "a file cut short";
                if (files_left_ != 0) return "fewer files than announced";
                state_ = State::Playing;
                return "";
            }
            return "expected a file";
        case State::Playing: {
            if (const auto* s = std::get_if<Stream>(&message)) {
                // Each run must start where the last one ended: after one up to 12 the next begins
                // at 12, so a gap and an overlap are both refused.
                if (s->from != stream_end_) return "stream out of order";
                stream_end_ = s->to;
                return "";
            }
            const std::string played = play_.Accept(message);
            return played == "?" ? "unexpected message while playing" : played;
        }
        case State::Ended: break;
    }
    return "message after the end";
}

// Follows what a host receives: a hello, a ready, then play. Unlike the guest's checker it takes a
// Bye even as the first message, but a desync still needs a game in progress.
std::string HostChecker::Accept(const Message& message) {
    if (state_ == State::Ended) return "message after the end";
    if (const auto* bye = std::get_if<Bye>(&message)) {
        if (bye->reason == ByeReason::Desync && state_ != State::Playing)
            return "a desync before the game";
        state_ = State::Ended;
        return "";
    }
    if (state_ == State::Hello) {
        if (!std::holds_alternative<Hello>(message)) return "expected the hello";
        state_ = State::Ready;
        return "";
    }
    if (state_ == State::Ready) {
        if (!std::holds_alternative<Ready>(message)) return "expected the guest to be ready";
        state_ = State::Playing;
        return "";
    }
    if (const auto* k = std::get_if<GuestKeys>(&message)) {
        if (!ValidPlayerKeys(guest_, k->bytes)) return "keys that are not the guest player's";
        return "";
    }
    if (const auto* input = std::get_if<FrameInput>(&message)) {
        // Refused from the guest alone; GuestChecker lets the flag through in the host's input.
        if (input->close) return "the close button in the guest's input";
        // A frame without keys is normal in a match, but ValidPlayerKeys says no to an empty run.
        if (!input->bytes.empty() && !ValidPlayerKeys(guest_, input->bytes))
            return "keys that are not the guest player's";
    }
    // Frame input passes on to the order check here, after its keys have been judged.
    const std::string played = play_.Accept(message);
    return played == "?" ? "unexpected message from the guest" : played;
}

}  // namespace host::net
