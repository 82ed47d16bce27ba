/*
 * Text input and output through the one 128-byte buffer inside each TextFile. When reading,
 * position runs towards filled and Peek refills the buffer once they meet; when writing, filled
 * alone counts the bytes not yet handed to DOS. The reading calls look at a byte with Peek and
 * consume it with Take, so whatever ends a number or string stays for the next call. Assign comes
 * first, then Reset or Rewrite, and output is complete only after Close has flushed the last
 * partial buffer.
 */
#include "platform/textfile.h"

#include "platform/dos_files.h"
#include "platform/runtime.h"

namespace pc {

namespace {

constexpr uint8_t kLastBlank = 32;   // codes 0 to 32 separate numbers

[[noreturn]] void Fail(const TextFile& file, int code) { RunError(code, file.name.View()); }

void RequireMode(const TextFile& file, TextMode wanted) {
    if (file.mode == wanted) return;
    if (file.mode == TextMode::Closed) Fail(file, kRunErrorFileNotOpen);
    Fail(file, wanted == TextMode::Input ? kRunErrorNotForInput : kRunErrorNotForOutput);
}

// The next byte without taking it; false at the physical end of the file.
bool Peek(TextFile& file, uint8_t& byte) {
    RequireMode(file, TextMode::Input);
    // A read of 0 bytes leaves position and filled both at 0, so the next Peek asks DOS again
    // instead of handing out stale bytes.
    if (file.position >= file.filled) {
        uint16_t done = 0;
        if (DosRead(file.handle, file.buffer, kTextBufferSize, done) != kDosOk) {
            Fail(file, kRunErrorDiskRead);
        }
        file.position = 0;
        file.filled = done;
        if (done == 0) return false;
    }
    byte = file.buffer[file.position];
    return true;
}

// Call only after a Peek that returned true, which guarantees position < filled.
void Take(TextFile& file) { ++file.position; }

void Flush(TextFile& file) {
    if (file.filled == 0) return;
    uint16_t done = 0;
    const uint16_t error = DosWrite(file.handle, file.buffer, file.filled, done);
    if (error != kDosOk) Fail(file, error);
    if (done != file.filled) Fail(file, kRunErrorDiskWrite);   // the disk is full
    file.filled = 0;
}

void Put(TextFile& file, uint8_t byte) {
    // Flushing happens before the store, so a buffer holding exactly 128 bytes waits for the next
    // Put or for Close.
    if (file.filled == kTextBufferSize) Flush(file);
    file.buffer[file.filled++] = byte;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The run must be an optional sign and at least one digit, and fit in 32 bits.
bool ParseInteger(const char* run, uint8_t count, int32_t& value) {
    uint8_t i = 0;
    bool negative = false;
    if (count > 0 && (run[0] == '+' || run[0] == '-')) {
        negative = run[0] == '-';
        i = 1;
    }
    // Catches both an empty run and a sign with nothing behind it.
    if (i == count) return false;
    constexpr int64_t kLimit = int64_t(1) << 31;   // magnitude of the smallest value
    int64_t magnitude = 0;
    for (; i < count; ++i) {
        if (!IsDigit(run[i])) return false;
        magnitude = magnitude * 10 + (run[i] - '0');
        // Testing after each digit keeps magnitude at 2^31 or less before the next multiplication,
        // so even 32 digits cannot overflow the 64-bit value.
        if (magnitude > kLimit) return false;
    }
    // 2147483648 is accepted only behind a minus sign, as the largest positive value is
    // 2147483647.
    if (!negative && magnitude == kLimit) return false;
    value = int32_t(negative ? -magnitude : magnitude);
    return true;
}

}  // namespace

void Assign(TextFile& file, std::string_view name) {
    // No DOS call is made here, so a missing file shows up only at Reset.
    file.name = name;
    file.mode = TextMode::Closed;
    file.position = 0;
    file.filled = 0;
}

void Reset(TextFile& file) {
    // Close flushes pending output, so a file just written can be Reset and read back from its
    // start.
    if (file.mode != TextMode::Closed) Close(file);
    const uint16_t error = DosOpen(file.name.View(), OpenMode::Read, file.handle);
    if (error != kDosOk) Fail(file, error);
    file.mode = TextMode::Input;
    file.position = 0;
    file.filled = 0;
}

void Rewrite(TextFile& file) {
    if (file.mode != TextMode::Closed) Close(file);
    const uint16_t error = DosCreate(file.name.View(), file.handle);
    if (error != kDosOk) Fail(file, error);
    file.mode = TextMode::Output;
    file.position = 0;
    file.filled = 0;
}

void Close(TextFile& file) {
    if (file.mode == TextMode::Closed) Fail(file, kRunErrorFileNotOpen);
    if (file.mode == TextMode::Output) Flush(file);
    const uint16_t error = DosClose(file.handle);
    if (error != kDosOk) Fail(file, error);
    file.mode = TextMode::Closed;
    file.position = 0;
    file.filled = 0;
}

bool Eof(TextFile& file) {
    uint8_t byte = 0;
    return !Peek(file, byte) || byte == kCtrlZ;
}

int32_t ReadInteger(TextFile& file) {
    uint8_t byte = 0;
    for (;;) {
        // Ctrl-Z must be tested before the blanks: 26 is below 32 and would be skipped as a
        // separator. It is never taken, so later reads meet it again.
        if (!Peek(file, byte) || byte == kCtrlZ) return 0;
        if (byte > kLastBlank) break;
        Take(file);
    }
    char run[kMaxNumberLength];
    uint8_t count = 0;
    while (count < kMaxNumberLength && Peek(file, byte) && byte > kLastBlank) {
        run[count++] = char(byte);
        Take(file);
    }
    int32_t value = 0;
    if (!ParseInteger(run, count, value)) Fail(file, kRunErrorInvalidNumber);
    return value;
}

uint8_t ReadChars(TextFile& file, char* chars, uint8_t max_length) {
    uint8_t count = 0;
    uint8_t byte = 0;
    // With the CR left unread, another call returns 0 characters until ReadLn moves past the line
    // end.
    while (count < max_length && Peek(file, byte) && byte != kCr && byte != kCtrlZ) {
        chars[count++] = char(byte);
        Take(file);
    }
    return count;
}

void ReadLn(TextFile& file) {
    uint8_t byte = 0;
    while (Peek(file, byte) && byte != kCtrlZ) {
        Take(file);
        if (byte == kCr) {
            // This Peek may refill the buffer, so a CR LF pair split between two reads still
            // counts as one line end.
            if (Peek(file, byte) && byte == kLf) Take(file);
            return;
        }
    }
}

void WriteString(TextFile& file, std::string_view text) {
    // Checked here as well as by the mode's other users because an empty text never reaches Put.
    RequireMode(file, TextMode::Output);
    for (const char c : text) Put(file, uint8_t(c));
}

void WriteInteger(TextFile& file, int32_t value) {
    RequireMode(file, TextMode::Output);
    char digits[11];
    uint8_t count = 0;
    // Widened before negating, since 2147483648 does not fit in int32_t.
    int64_t magnitude = value < 0 ? -int64_t(value) : int64_t(value);
    do {
        // Digits come out last first: 305 is stored as 5, 0, 3 and written from the back. The loop
        // runs once even for 0, which gives "0".
        digits[count++] = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude > 0);
    if (value < 0) Put(file, '-');
    while (count > 0) Put(file, uint8_t(digits[--count]));
}

void WriteLn(TextFile& file) {
    RequireMode(file, TextMode::Output);
    Put(file, kCr);
    Put(file, kLf);
}

}  // namespace pc
