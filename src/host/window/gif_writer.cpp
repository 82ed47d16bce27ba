/*
 * Writes a looping GIF animation from full pictures of palette indices. A picture's delay is known
 * only once a different one follows, so Frame holds the newest in pending_ and WritePending stores
 * it when its time is over. canvas_ mirrors what the file shows so far, which lets WritePending
 * store just the changed rectangle, packed by GifLzw. written_cs_ is the sum of the delays
 * written. Open must come first, and Close writes the last picture and the trailer.
 */
#include "host/window/gif_writer.h"

#include <cstring>

#include "host/session/png_writer.h"

namespace host {
namespace {

// GIF codes are at most 12 bits wide.
constexpr int kMaxCode = 4095;
constexpr uint32_t kShortestCs = 2;   // what viewers show at the least

// Packs codes of changing width into bytes, lowest bits first. Fewer than 8 bits wait between
// calls, so a 12-bit code needs at most 19 of the buffer's 32. The 9-bit codes 256 and 5 give the
// bytes 0x00 and 0x0B, with two bits left waiting.
class BitPacker {
public:
    void Put(uint32_t code, int bits) {
        buffer_ |= code << filled_;
        filled_ += bits;
        while (filled_ >= 8) {
            out_.push_back(uint8_t(buffer_));
            buffer_ >>= 8;
            filled_ -= 8;
        }
    }
    std::vector<uint8_t> Done() {
        // The last byte is filled up with zero bits. The bytes are moved out, so this is called
        // once, at the end.
        if (filled_ > 0) out_.push_back(uint8_t(buffer_));
        return std::move(out_);
    }

private:
    std::vector<uint8_t> out_;
    uint32_t buffer_ = 0;
    int filled_ = 0;
};

// The string table: (prefix code, next index) to code, open addressing.
class CodeTable {
public:
    CodeTable() : keys_(kSize), codes_(kSize) { Clear(); }
    void Clear() { std::fill(keys_.begin(), keys_.end(), kEmpty); }
    // The search ends at an empty slot, and there always is one: fewer than 4096 codes are added
    // between clears, to 8192 slots.
    int Find(uint32_t key) const {
        for (uint32_t at = Hash(key);; at = (at + 1) & (kSize - 1)) {
            if (keys_[at] == kEmpty) return -1;
            if (keys_[at] == key) return codes_[at];
        }
    }
    // Does not look for the key already being there; GifLzw adds a key only after Find has missed
    // it.
    void Add(uint32_t key, int code) {
        uint32_t at = Hash(key);
        while (keys_[at] != kEmpty) at = (at + 1) & (kSize - 1);
        keys_[at] = key;
        codes_[at] = uint16_t(code);
    }

private:
    static constexpr uint32_t kSize = 8192;   // twice the codes there can be
    // No real key can equal this: the largest is 4095 << 8 | 255, or 0xFFFFF.
    static constexpr uint32_t kEmpty = 0xFFFFFFFF;
    // The product wraps at 32 bits and the shift keeps its top 13, which is just the range of 8192
    // slots.
    static uint32_t Hash(uint32_t key) { return (key * 2654435761u >> 19) & (kSize - 1); }
    std::vector<uint32_t> keys_;
    std::vector<uint16_t> codes_;
};

// Low byte first, as GIF stores its words: 320 becomes 0x40, 0x01.
void PutWord(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

}  // namespace

// Each index must be below 1 << min_code_size. With a size of 8, clear is 256, end is 257 and
// strings are numbered from 258. The indices 7, 7, 7 give 256, 7, 258, 257: the first pair is not
// in the table, so 7 goes out and the pair becomes 258, which then covers the other two.
std::vector<uint8_t> GifLzw(const uint8_t* indices, size_t count, int min_code_size) {
    const int clear = 1 << min_code_size;
    const int end = clear + 1;
    BitPacker packer;
    CodeTable table;
    int width = min_code_size + 1;
    int next = end + 1;
    packer.Put(uint32_t(clear), width);
    if (count == 0) {
        packer.Put(uint32_t(end), width);
        return packer.Done();
    }
    int prefix = indices[0];
    for (size_t i = 1; i < count; ++i) {
        const uint32_t key = uint32_t(prefix) << 8 | indices[i];
        if (const int found = table.Find(key); found >= 0) {
            prefix = found;
            continue;
        }
        packer.Put(uint32_t(prefix), width);
        // With a minimum size of 8, codes go from 9 to 10 bits as code 512 is added. After 4095
        // the table is full, and the next string not found starts it over.
        if (next <= kMaxCode) {
            table.Add(key, next);
            // The decoder widens its codes as soon as its next code needs the extra bit.
            if (next == (1 << width) && width < 12) ++width;
            ++next;
        } else {
            // The clear code still goes out at the old width, since the decoder narrows its codes
            // only after reading it.
            packer.Put(uint32_t(clear), width);
            table.Clear();
            width = min_code_size + 1;
            next = end + 1;
        }
        prefix = indices[i];
    }
    packer.Put(uint32_t(prefix), width);
    packer.Put(uint32_t(end), width);
    return packer.Done();
}

GifWriter::~GifWriter() = default;

bool GifWriter::Open(const std::string& path, const uint8_t (*palette)[3]) {
    error_.clear();
    if (!out_.Open(path, "wb")) return false;
    have_pending_ = false;
    pending_.assign(kGifPixels, 0);
    canvas_.assign(kGifPixels, 0);
    written_cs_ = 0;
    frames_written_ = 0;

    std::vector<uint8_t> head = {'G', 'I', 'F', '8', '9', 'a'};
    PutWord(head, kGifWidth);
    PutWord(head, kGifHeight);
    // A global table of 256 colours, 8 bits of colour resolution; background 0.
    head.insert(head.end(), {0xF7, 0x00, 0x00});
    for (int i = 0; i < 256; ++i) {
        for (int c = 0; c < 3; ++c) head.push_back(DacTo8(palette[i][c]));
    }
    // Played over and over.
    static const uint8_t kLoop[] = {0x21, 0xFF, 0x0B, 'N', 'E', 'T', 'S', 'C', 'A', 'P',
                                    'E',  '2',  '.',  '0', 0x03, 0x01, 0x00, 0x00, 0x00};
    head.insert(head.end(), std::begin(kLoop), std::end(kLoop));
    std::fwrite(head.data(), 1, head.size(), out_.get());
    out_.Check();
    return true;
}

// Rounds to the nearest hundredth of a second: 14999 us gives 1 and 15000 gives 2. Counting from
// the first frame keeps rounding errors from adding up. us must not lie before first_us_.
uint32_t GifWriter::CentisecondsTo(uint64_t us) const {
    return uint32_t((us - first_us_ + 5000) / 10000);
}

void GifWriter::Frame(const uint8_t* pixels, uint64_t now_us) {
    if (!out_.IsOpen()) return;
    if (!have_pending_) {
        std::memcpy(pending_.data(), pixels, kGifPixels);
        have_pending_ = true;
        first_us_ = now_us;
        return;
    }
    // A repeated picture writes nothing; the waiting one simply lasts longer.
    if (std::memcmp(pending_.data(), pixels, kGifPixels) == 0) return;
    // A picture replaced too soon is left out and its time goes to its successor: with 10 written,
    // a change at 11 overwrites the waiting picture, a change at 12 writes it first.
    if (CentisecondsTo(now_us) >= written_cs_ + kShortestCs) WritePending(now_us);
    std::memcpy(pending_.data(), pixels, kGifPixels);
}

void GifWriter::WritePending(uint64_t end_us) {
    uint32_t end_cs = CentisecondsTo(end_us);
    // Close can come sooner than the shortest delay. This also keeps the subtraction below from
    // wrapping.
    if (end_cs < written_cs_ + kShortestCs) end_cs = written_cs_ + kShortestCs;
    uint32_t delay = end_cs - written_cs_;
    // The delay field has 16 bits. written_cs_ grows by what was really written, so time cut off
    // here is counted in the next frame's delay.
    if (delay > 65535) delay = 65535;
    written_cs_ += delay;

    // Only the rectangle that changed is stored; the rest stays from the frames before.
    int left = kGifWidth, right = -1, top = kGifHeight, bottom = -1;
    for (int y = 0; y < kGifHeight; ++y) {
        const uint8_t* now = &pending_[size_t(y) * kGifWidth];
        const uint8_t* was = &canvas_[size_t(y) * kGifWidth];
        // The first frame is stored whole, because canvas_ does not yet stand for anything in the
        // file.
        if (frames_written_ > 0 && std::memcmp(now, was, kGifWidth) == 0) continue;
        for (int x = 0; x < kGifWidth; ++x) {
            if (frames_written_ > 0 && now[x] == was[x]) continue;
            if (x < left) left = x;
            if (x > right) right = x;
        }
        if (y < top) top = y;
        bottom = y;
    }
    // This happens when a short-lived picture was left out and the one already on the canvas came
    // back. The pixel is there to carry the delay.
    if (right < 0) left = right = top = bottom = 0;   // nothing changed: one pixel
    const int w = right - left + 1, h = bottom - top + 1;
    std::vector<uint8_t> rect;
    rect.reserve(size_t(w) * size_t(h));
    for (int y = top; y <= bottom; ++y) {
        const uint8_t* row = &pending_[size_t(y) * kGifWidth + size_t(left)];
        rect.insert(rect.end(), row, row + w);
    }
    std::memcpy(canvas_.data(), pending_.data(), kGifPixels);

    std::vector<uint8_t> out = {0x21, 0xF9, 0x04, 0x04};   // kept in place under the next
    PutWord(out, delay);
    out.insert(out.end(), {0x00, 0x00, 0x2C});
    PutWord(out, uint32_t(left));
    PutWord(out, uint32_t(top));
    PutWord(out, uint32_t(w));
    PutWord(out, uint32_t(h));
    // No local colour table, then the minimum code size, which must be the one GifLzw packed with.
    out.insert(out.end(), {0x00, 0x08});
    const std::vector<uint8_t> data = GifLzw(rect.data(), rect.size());
    // GIF data goes in blocks of at most 255 bytes, each led by its length: 600 bytes make 255,
    // 255 and 90. The zero length after the loop ends them.
    for (size_t at = 0; at < data.size(); at += 255) {
        const size_t n = data.size() - at < 255 ? data.size() - at : 255;
        out.push_back(uint8_t(n));
        out.insert(out.end(), data.begin() + long(at), data.begin() + long(at + n));
    }
    out.push_back(0x00);
    std::fwrite(out.data(), 1, out.size(), out_.get());
    out_.Check();
    ++frames_written_;
}

// now_us ends the last picture's delay. False means that no file was open or that closing it gave
// an error, kept in error_.
bool GifWriter::Close(uint64_t now_us) {
    if (!out_.IsOpen()) return false;
    if (have_pending_) WritePending(now_us);
    std::fputc(0x3B, out_.get());
    out_.Check();
    have_pending_ = false;
    error_ = out_.Close();
    return error_.empty();
}

}  // namespace host
