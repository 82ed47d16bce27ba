// Text files as Turbo Pascal's System unit handles them, over the DOS file services.
//
// Reading: a CR ends a line and an LF directly after it belongs to that line end; a lone
// LF is an ordinary character. A byte 1Ah (Ctrl-Z) ends the file as its physical end does.
// Every operation checks its own result: a failure ends the program with the run-time
// error of its number, the file's name as detail (2 file not found, 3 path not found,
// 5 access denied, 100 disk read error, 101 disk write error, 106 invalid numeric format).
#pragma once
#include <cstdint>
#include <string_view>

#include "platform/short_string.h"

namespace pc {

constexpr int kRunErrorDiskRead = 100;
constexpr int kRunErrorDiskWrite = 101;
constexpr int kRunErrorFileNotOpen = 103;
constexpr int kRunErrorNotForInput = 104;
constexpr int kRunErrorNotForOutput = 105;
constexpr int kRunErrorInvalidNumber = 106;

constexpr uint8_t kCr = 13;
constexpr uint8_t kLf = 10;
constexpr uint8_t kCtrlZ = 26;

constexpr uint16_t kTextBufferSize = 128;
constexpr uint8_t kMaxNumberLength = 32;   // the longest run read as one number
constexpr uint8_t kMaxFileNameLength = 79;

enum class TextMode : uint8_t { Closed, Input, Output };

// The file variable: name, handle and its own buffer, all in place.
struct TextFile {
    ShortString<kMaxFileNameLength> name;
    TextMode mode = TextMode::Closed;
    uint16_t handle = 0;
    uint16_t position = 0;   // next byte of the buffer
    uint16_t filled = 0;     // bytes in the buffer
    uint8_t buffer[kTextBufferSize] = {};
};

void Assign(TextFile& file, std::string_view name);
// Opens the assigned file for reading.
void Reset(TextFile& file);
// Creates the assigned file anew. The old content stays until Close completes the new one.
void Rewrite(TextFile& file);
// Writes what is buffered (output) and closes.
void Close(TextFile& file);

// True at the physical end of the file or at a Ctrl-Z.
bool Eof(TextFile& file);

// Read(f, integer): skips codes 0 to 32, then takes the run of characters above 32 (at
// most 32 of them) as a decimal integer with an optional sign; the character that ends
// the run stays unread. At the end of the file the value is 0 and nothing fails; a run
// that is no such integer (or lies outside 32 bits) is run-time error 106.
int32_t ReadInteger(TextFile& file);
// Read(f, string): the characters up to the end of the line, at most max_length of them
// into chars; the line end and anything beyond max_length stay unread. Returns the count
// (0 at the end of the file).
uint8_t ReadChars(TextFile& file, char* chars, uint8_t max_length);
template <uint8_t N>
void ReadString(TextFile& file, ShortString<N>& text) {
    text.length = ReadChars(file, text.chars, N);
}
// ReadLn(f): skips the rest of the line and its line end.
void ReadLn(TextFile& file);

void WriteString(TextFile& file, std::string_view text);
// Decimal, no leading spaces or zeros, a minus sign for a negative value.
void WriteInteger(TextFile& file, int32_t value);
// CR LF.
void WriteLn(TextFile& file);

}  // namespace pc
