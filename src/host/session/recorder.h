// Records a session's input as a script that plays it back point for point: a `points`
// line before each group of key bytes (the points passed since the previous group), the
// bytes as a `byte` line, a `clock` line before every reading of the time of day. Its first
// line marks it as a recording, whose playback takes no shots.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "host/session/output_file.h"

namespace host {

class Recorder {
public:
    Recorder() = default;
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // Starts the file with header (the recording's title and comment lines), or with the
    // title alone when header is empty.
    bool Open(const std::string& path, const std::string& header = {});
    bool IsOpen() const { return out_.IsOpen(); }
    // An input point has passed.
    void Point() { ++points_; }
    // Key bytes handed to the keyboard at the point just passed.
    void Keys(const std::vector<uint8_t>& bytes);
    void Close();   // the window's close button
    // The program read the time of day.
    void ClockRead(uint32_t hundredths);
    // Writes the points passed since the last event, so playback runs as far, and closes:
    // "" when all of it was written, else what went wrong (see OutputFile::Close).
    std::string Finish();

private:
    void WritePoints();
    OutputFile out_;
    uint64_t points_ = 0;
};

}  // namespace host
