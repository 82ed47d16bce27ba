// Records a session's input as a script that plays it back point for point: a `points`
// line before each group of key bytes (the points passed since the previous group), the
// bytes as a `byte` line, a `clock` line before every reading of the time of day.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace host {

class Recorder {
public:
    Recorder() = default;
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // Starts the file with header (lines of comments, or nothing).
    bool Open(const std::string& path, const std::string& header = {});
    bool IsOpen() const { return file_ != nullptr; }
    // An input point has passed.
    void Point() { ++points_; }
    // Key bytes handed to the keyboard at the point just passed.
    void Keys(const std::vector<uint8_t>& bytes);
    void Close();   // the window's close button
    // The program read the time of day.
    void ClockRead(uint32_t hundredths);
    // Writes the points passed since the last event, so playback runs as far, and closes.
    void Finish();

private:
    void WritePoints();
    FILE* file_ = nullptr;
    uint64_t points_ = 0;
};

}  // namespace host
