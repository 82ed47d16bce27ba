// Captures: the GIF encoder against a decoder written from the format, F10 in the window
// recording the frames the game showed, KORVELT_RECORD=auto, and the WAV file written
// beside the audio device.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/session/capture.h"
#include "host/window/gif_writer.h"
#include "platform/video.h"
#include "support/test_support.h"

namespace {

// Tells only whether the variable is set, not whether a display answers there. The window tests
// skip themselves without it.
bool HaveDisplay() { return std::getenv("DISPLAY") != nullptr; }

// A GIF as a viewer shows it: the global palette and the screen after each frame.
struct GifMovie {
    int width = 0, height = 0;
    std::vector<uint8_t> palette;              // 3 bytes a colour
    // A whole screen per entry, even where the file stores just a changed rectangle.
    std::vector<std::vector<uint8_t>> frames;  // width * height indices each
    // Hundredths of a second, the GIF's own unit, at the same index as the frame it belongs to.
    std::vector<int> delays_cs;
    bool loops = false;
    // Empty only when the file was read through to its trailer.
    std::string error;
};

// LZW decoding as the format describes it, table of strings and all.
bool DecodeLzw(const std::vector<uint8_t>& data, int min_size, std::vector<uint8_t>& out) {
    // With a min_size of 8 the codes 0 to 255 are the colours, 256 clears the table, 257 ends the
    // data and 258 is the first code free for a string.
    const int clear = 1 << min_size, end = clear + 1;
    std::vector<std::vector<uint8_t>> table;
    auto reset = [&] {
        // The clear and end codes get empty strings as placeholders, so that table.size() is
        // always the next code to be given out.
        table.assign(size_t(end + 1), {});
        for (int i = 0; i < clear; ++i) table[size_t(i)] = {uint8_t(i)};
    };
    reset();
    // Codes start one bit wider than the colours, to make room for the clear and end codes: 9 bits
    // for a min_size of 8.
    int width = min_size + 1;
    size_t bit = 0;
    // -1 means that no code has come since the last clear. The first code after a clear therefore
    // adds no string.
    int previous = -1;
    for (;;) {
        if (bit + size_t(width) > data.size() * 8) return false;   // no end code
        int code = 0;
        // Codes are packed from the lowest bit of a byte up and may run on into the next bytes.
        for (int i = 0; i < width; ++i, ++bit)
            code |= ((data[bit / 8] >> (bit % 8)) & 1) << i;
        if (code == clear) {
            reset();
            width = min_size + 1;
            previous = -1;
            continue;
        }
        if (code == end) return true;
        std::vector<uint8_t> entry;
        if (code < int(table.size()) && (code < clear || code > end)) {
            entry = table[size_t(code)];
        } else if (code == int(table.size()) && previous >= 0) {
            // The code is the very one about to be added, which the encoder uses when a string
            // repeats at once. It can only be the previous string and that string's first colour
            // again. For 7 7 7 the codes are 7 and 258: at 258 the table has 258 entries, so the
            // result is 7 7.
            entry = table[size_t(previous)];
            entry.push_back(entry[0]);
        } else {
            return false;
        }
        // At 4096 strings the 12-bit codes are used up. The table then stays as it is until a
        // clear code, and decoding goes on with the strings it has.
        if (previous >= 0 && table.size() < 4096) {
            // The new string is the previous one with the first colour of this one, the same
            // string the encoder added a step earlier.
            std::vector<uint8_t> added = table[size_t(previous)];
            added.push_back(entry[0]);
            table.push_back(added);
        }
        // The next code may equal table.size(), so the width grows as soon as that number no
        // longer fits: at 512 entries the next code read has 10 bits. It stops at 12, the widest
        // the format allows.
        if (int(table.size()) == (1 << width) && width < 12) ++width;
        out.insert(out.end(), entry.begin(), entry.end());
        previous = code;
    }
}

GifMovie ReadGif(const std::string& bytes) {
    GifMovie movie;
    // Past the end of the file this gives 0, which is no block kind, so a file cut short ends in
    // an error and not in a good movie.
    auto at = [&](size_t i) { return i < bytes.size() ? uint8_t(bytes[i]) : uint8_t(0); };
    auto word = [&](size_t i) { return at(i) | at(i + 1) << 8; };
    if (bytes.compare(0, 6, "GIF89a") != 0) {
        movie.error = "not GIF89a";
        return movie;
    }
    movie.width = word(6);
    movie.height = word(8);
    const uint8_t flags = at(10);
    // The signature takes 6 bytes and the screen descriptor 7; the global palette, if there is
    // one, follows.
    size_t pos = 13;
    if (flags & 0x80) {
        // The low three bits n stand for 2 << n colours: 7 gives 256 colours, or 768 bytes.
        const size_t colours = size_t(2) << (flags & 7);
        movie.palette.assign(bytes.begin() + long(pos), bytes.begin() + long(pos + colours * 3));
        pos += colours * 3;
    }
    // Filled with the background index from byte 11 and then kept from frame to frame, since a
    // frame may hold only the part of the screen that changed.
    std::vector<uint8_t> canvas(size_t(movie.width * movie.height), at(11));
    int delay = 0;
    // Data comes in pieces of up to 255 bytes, each after its length, and a length of 0 ends them.
    // pos is left just past that 0. A null target skips the data.
    auto sub_blocks = [&](std::vector<uint8_t>* into) {
        while (pos < bytes.size() && at(pos) != 0) {
            const size_t n = at(pos);
            if (into) into->insert(into->end(), bytes.begin() + long(pos + 1),
                                   bytes.begin() + long(pos + 1 + n));
            pos += n + 1;
        }
        ++pos;
    };
    while (pos < bytes.size()) {
        const uint8_t kind = at(pos++);
        if (kind == 0x3B) return movie;
        if (kind == 0x21) {
            const uint8_t label = at(pos++);
            std::vector<uint8_t> body;
            sub_blocks(&body);
            // F9h is the control block that goes before an image. Its bytes 1 and 2 are the delay,
            // low byte first, held here until the image is read.
            if (label == 0xF9 && body.size() >= 3) delay = body[1] | body[2] << 8;
            if (label == 0xFF && body.size() >= 11 &&
                std::memcmp(body.data(), "NETSCAPE2.0", 11) == 0)
                movie.loops = true;
            continue;
        }
        if (kind != 0x2C) {
            movie.error = "unknown block";
            return movie;
        }
        const int left = word(pos), top = word(pos + 2), w = word(pos + 4), h = word(pos + 6);
        const uint8_t image_flags = at(pos + 8);
        pos += 9;
        // A frame's own palette is stepped over; its pixels are still taken as indices into the
        // global one.
        if (image_flags & 0x80) pos += (size_t(2) << (image_flags & 7)) * 3;
        const int min_size = at(pos++);
        std::vector<uint8_t> data, pixels;
        sub_blocks(&data);
        // Checked before the copy below: the pixels must fill the rectangle exactly, and the
        // rectangle must lie within the screen, or rows would be read or written outside the
        // buffers.
        if (!DecodeLzw(data, min_size, pixels) || pixels.size() != size_t(w * h) ||
            left + w > movie.width || top + h > movie.height) {
            movie.error = "bad image data in frame " + std::to_string(movie.frames.size());
            return movie;
        }
        for (int y = 0; y < h; ++y)
            std::copy_n(&pixels[size_t(y * w)], w, &canvas[size_t((top + y) * movie.width + left)]);
        movie.frames.push_back(canvas);
        movie.delays_cs.push_back(delay);
    }
    movie.error = "no trailer";
    return movie;
}

// The same CRC-32 that the frame log holds, taken over the screen's colour indices and not over
// RGB values.
uint32_t CrcOf(const std::vector<uint8_t>& frame) {
    return uint32_t(crc32(0, frame.data(), uInt(frame.size())));
}

std::vector<std::string> CrcsOfLog(const std::string& log) {
    std::vector<std::string> crcs;
    std::istringstream in(log);
    // The frame number is read only to step over it, so entry i of the result is the log's frame i
    // + 1.
    for (std::string n, crc; in >> n >> crc;) crcs.push_back(crc);
    return crcs;
}

std::string Hex(uint32_t v) {
    char text[16];
    // Eight digits, lowercase and padded with zeros, to compare as text with the log.
    std::snprintf(text, sizeof text, "%08x", v);
    return text;
}

TEST(GifLzw, RoundTripsRunsNoiseAndTablesThatFillUp) {
    std::vector<std::vector<uint8_t>> inputs;
    // No pixels at all must still give an end code, without which the decoder returns false.
    inputs.push_back({});
    inputs.push_back({7});
    inputs.push_back(std::vector<uint8_t>(64000, 145));          // one colour
    std::vector<uint8_t> noise(70000);
    uint32_t seed = 1;
    // A fixed seed gives the same noise on every run, so a failure can be repeated. The top byte
    // is used because the low bits of such a generator repeat after short periods.
    for (uint8_t& b : noise) b = uint8_t((seed = seed * 134775813u + 1) >> 24);
    inputs.push_back(noise);                                      // the table fills often
    std::vector<uint8_t> stripes(64000);
    // A fixed band of ten columns beside values that change every 97 pixels, out of step with the
    // rows of 320: long and short repeats in one input. Pixel 330 is in column 10 and gets 330 /
    // 97 = 3.
    for (size_t i = 0; i < stripes.size(); ++i) stripes[i] = uint8_t(i % 320 < 10 ? 25 : i / 97);
    inputs.push_back(stripes);
    for (const auto& input : inputs) {
        std::vector<uint8_t> out;
        ASSERT_TRUE(DecodeLzw(host::GifLzw(input.data(), input.size()), 8, out)) << input.size();
        EXPECT_EQ(out, input) << input.size();
    }
    // One colour packs tight.
    EXPECT_LT(host::GifLzw(inputs[2].data(), inputs[2].size()).size(), 2000u);
}

class GifFile : public ::testing::Test {
protected:
    support::TempDir dir;
    std::string path() const { return dir.path() + "/movie.gif"; }
    std::vector<uint8_t> Frame(uint8_t fill) const { return std::vector<uint8_t>(host::kGifPixels, fill); }
};

TEST_F(GifFile, PaletteIsTheDacsColoursAndFramesKeepTheirTimeAndPixels) {
    host::GifWriter gif;
    ASSERT_TRUE(gif.Open(path(), pc::kDefaultPalette));
    std::vector<uint8_t> a = Frame(145), b = a, c = a;
    b[320 * 57 + 200] = 4;          // one pixel changes
    // Colours 0 to 255, then 0 to 63 again in the last 64 columns, where the cast wraps.
    for (int x = 0; x < 320; ++x) c[320 * 199 + x] = uint8_t(x);   // the bottom row
    // Times are in microseconds and need not start at 0; only the differences count.
    gif.Frame(a.data(), 1000000);
    gif.Frame(b.data(), 1000000 + 40000);
    gif.Frame(b.data(), 1000000 + 60000);   // the same again: b lasts longer
    gif.Frame(c.data(), 1000000 + 100000);
    ASSERT_TRUE(gif.Close(1000000 + 250000));

    const GifMovie movie = ReadGif(dir.Read("movie.gif"));
    ASSERT_EQ(movie.error, "");
    EXPECT_EQ(movie.width, 320);
    EXPECT_EQ(movie.height, 200);
    EXPECT_TRUE(movie.loops);
    ASSERT_EQ(movie.palette.size(), 768u);
    for (int i = 0; i < 256; ++i) {
        for (int k = 0; k < 3; ++k) {
            const uint8_t v = pc::kDefaultPalette[i][k];
            // The DAC has 6 bits a colour. Repeating the top two bits below fills out 8, so that
            // 63 becomes 252 | 3 = 255 and full white stays full white.
            EXPECT_EQ(movie.palette[size_t(i * 3 + k)], uint8_t(v << 2 | v >> 4)) << i;
        }
    }
    ASSERT_EQ(movie.frames.size(), 3u);
    EXPECT_EQ(movie.frames[0], a);
    EXPECT_EQ(movie.frames[1], b);
    EXPECT_EQ(movie.frames[2], c);
    // a shows from 0 to 40 ms, b from 40 to 100 ms and c until the close at 250 ms: 4, 6 and 15
    // hundredths. The repeated b adds no fourth frame.
    EXPECT_EQ(movie.delays_cs, (std::vector<int>{4, 6, 15}));
}

TEST_F(GifFile, FramesFasterThanAViewerShowsGiveWayKeepingTheTotalTime) {
    host::GifWriter gif;
    ASSERT_TRUE(gif.Open(path(), pc::kDefaultPalette));
    // A frame every 7 ms for 100 frames: 0.7 s.
    std::vector<std::vector<uint8_t>> shown;
    for (int n = 0; n < 100; ++n) {
        std::vector<uint8_t> f = Frame(145);
        // A pixel of its own marks every frame, so no two are equal and a decoded frame can be
        // traced to the one that was shown.
        f[size_t(n) * 3] = 1;
        shown.push_back(f);
        gif.Frame(f.data(), uint64_t(n) * 7000);
    }
    ASSERT_TRUE(gif.Close(700000));
    const GifMovie movie = ReadGif(dir.Read("movie.gif"));
    ASSERT_EQ(movie.error, "");
    int total = 0;
    for (int d : movie.delays_cs) {
        // Two hundredths is the shortest delay the writer may give; at 7 ms a frame, some frames
        // must be left out to keep to it.
        EXPECT_GE(d, 2);
        total += d;
    }
    EXPECT_EQ(total, 70);
    // At 2 hundredths or more a frame, 70 hundredths hold 35 frames at most. Thirty or more shows
    // that no more were dropped than the limit asks for, give or take a few.
    EXPECT_GE(movie.frames.size(), 30u);
    // Each is one of the frames shown, in order, ending with the last.
    size_t next = 0;
    // next only moves forward, so a frame out of order, or one that was never shown, runs it to
    // the end of the list.
    for (const auto& frame : movie.frames) {
        while (next < shown.size() && shown[next] != frame) ++next;
        ASSERT_LT(next, shown.size()) << "a frame that was not shown, or out of order";
    }
    EXPECT_EQ(movie.frames.back(), shown.back());
}

TEST_F(GifFile, AFileThatCannotBeMadeIsRefused) {
    host::GifWriter gif;
    EXPECT_FALSE(gif.Open(dir.path() + "/no/such/dir/movie.gif", pc::kDefaultPalette));
    EXPECT_FALSE(gif.IsOpen());
}

TEST(CaptureNames, ShotsNumberOnAndReplaysAreNamedForTheirStart) {
    support::TempDir dir;
    const std::string first = host::NextCaptureFile(dir.path(), "gif");
    EXPECT_EQ(first, dir.path() + "/capture/korvelt-0001.gif");
    // NextCaptureFile only gives a name; the file has to exist before the number moves on. Numbers
    // are counted per extension, so the first png is again 0001.
    dir.Write("capture/korvelt-0001.gif", "x");
    dir.Write("capture/korvelt-0002.gif", "x");
    EXPECT_EQ(host::NextCaptureFile(dir.path(), "gif"), dir.path() + "/capture/korvelt-0003.gif");
    EXPECT_EQ(host::NextCaptureFile(dir.path(), "png"), dir.path() + "/capture/korvelt-0001.png");

    std::tm when{};
    // tm_year counts from 1900 and tm_mon from 0, so 11 is December.
    when.tm_year = 2026 - 1900;
    when.tm_mon = 11;
    when.tm_mday = 22;
    when.tm_hour = 14;
    when.tm_min = 30;
    when.tm_sec = 5;
    // -1 leaves it to mktime to find out about summer time. The file name shows the same local
    // time, whatever zone the test runs in.
    when.tm_isdst = -1;
    const std::time_t t = std::mktime(&when);
    const std::string replay = host::ReplayFile(dir.path(), t);
    EXPECT_EQ(replay, dir.path() + "/capture/replay-2026-12-22-143005.txt");
    dir.Write("capture/replay-2026-12-22-143005.txt", "x");
    EXPECT_EQ(host::ReplayFile(dir.path(), t), dir.path() + "/capture/replay-2026-12-22-143005-2.txt");
}

// Into the menu and a match in which blue walks right; the window closes in it.
constexpr const char* kWalk =
    "tap Space\nframes 1\ntap Enter\nframes 20\npress D\nframes 40\nrelease D\nframes 20\nclose\n";

TEST(WindowCapture, F10RecordsTheFramesTheGameShowedUntilF10Again) {
    if (!HaveDisplay()) GTEST_SKIP() << "no X display (./check uses Xvfb)";
    support::TempDir dir;
    support::CopyBuiltGame(dir);
    // The first F10 starts the GIF, fifty frames pass, and the second F10 ends it, so the movie
    // must stop at the game's 50th frame.
    std::string keys = "F10";
    for (int n = 0; n < 50; ++n) keys += " frame";
    keys += " F10";
    const support::RunResult run = support::RunHeadless(
        dir.path(), kWalk,
        {{"KORVELT_VIDEO", "window"},
         {"KORVELT_AUDIO", "none"},
         {"KORVELT_CARD", "none"},
         {"KORVELT_WINDOW_KEYS", keys},
         {"KORVELT_FRAMES", dir.path() + "/frames.log"},
         {"KORVELT_RECORD", dir.path() + "/rec.txt"}});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    // F10 (44h) is the window's: it never reached the game.
    std::istringstream lines(dir.Read("rec.txt"));
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("byte ", 0) != 0) continue;
        // The space added at the end lets a code that closes the line match as well, and the
        // spaces around 44 keep it a whole byte. C4h is F10's release, 44h with the bit 80h.
        EXPECT_EQ((line + " ").find(" 44 "), std::string::npos) << line;
        EXPECT_EQ((line + " ").find(" C4 "), std::string::npos) << line;
    }

    const std::vector<std::string> logged = CrcsOfLog(dir.Read("frames.log"));
    ASSERT_GE(logged.size(), 80u);
    ASSERT_TRUE(dir.Exists("capture/korvelt-0001.gif"));
    EXPECT_FALSE(dir.Exists("capture/korvelt-0002.gif"));
    const GifMovie movie = ReadGif(dir.Read("capture/korvelt-0001.gif"));
    ASSERT_EQ(movie.error, "");
    ASSERT_EQ(movie.width, 320);
    ASSERT_GE(movie.frames.size(), 5u);
    // Frames the game showed up to the 50th, in order, the 50th last: pixel for pixel what
    // video memory held.
    EXPECT_EQ(Hex(CrcOf(movie.frames.back())), logged[49]);
    size_t next = 0;
    for (const auto& frame : movie.frames) {
        const std::string crc = Hex(CrcOf(frame));
        while (next < 50 && logged[next] != crc) ++next;
        ASSERT_LT(next, 50u) << "a frame not shown by the game, or out of order";
    }
    for (int d : movie.delays_cs) EXPECT_GE(d, 2);
}

TEST(WindowCapture, AGifStillRunningAtTheEndIsCompleted) {
    if (!HaveDisplay()) GTEST_SKIP() << "no X display (./check uses Xvfb)";
    support::TempDir dir;
    support::CopyBuiltGame(dir);
    const support::RunResult run = support::RunHeadless(
        dir.path(), kWalk,
        {{"KORVELT_VIDEO", "window"},
         {"KORVELT_AUDIO", "none"},
         {"KORVELT_CARD", "none"},
         {"KORVELT_WINDOW_KEYS", "frame F10"},
         {"KORVELT_FRAMES", dir.path() + "/frames.log"}});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const std::vector<std::string> logged = CrcsOfLog(dir.Read("frames.log"));
    // F10 was pressed once only, so the GIF was still open when the window closed. An empty error
    // means that the trailer was written all the same.
    const GifMovie movie = ReadGif(dir.Read("capture/korvelt-0001.gif"));
    ASSERT_EQ(movie.error, "");
    ASSERT_FALSE(movie.frames.empty());
    ASSERT_FALSE(logged.empty());
    EXPECT_EQ(Hex(CrcOf(movie.frames.back())), logged.back());
    // Blue walked: the match's frames differ from one another.
    EXPECT_GT(movie.frames.size(), 10u);
}

TEST(WindowCapture, RecordAutoWritesAReplayIntoCapture) {
    if (!HaveDisplay()) GTEST_SKIP() << "no X display (./check uses Xvfb)";
    support::TempDir dir;
    support::CopyBuiltGame(dir);
    const support::RunResult run = support::RunHeadless(
        dir.path(), "tap Space\nframes 1\ntap Down\nframes 1\nclose\n",
        {{"KORVELT_VIDEO", "window"},
         {"KORVELT_AUDIO", "none"},
         {"KORVELT_CARD", "none"},
         {"KORVELT_RECORD", "auto"}});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    std::vector<std::string> replays;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path() + "/capture"))
        replays.push_back(entry.path().filename().string());
    ASSERT_EQ(replays.size(), 1u);
    EXPECT_EQ(replays[0].rfind("replay-", 0), 0u) << replays[0];
    EXPECT_EQ(replays[0].substr(replays[0].size() - 4), ".txt");
    const std::string recording = dir.Read("capture/" + replays[0]);
    EXPECT_NE(recording.find("byte 39 B9"), std::string::npos) << recording;
    // The Down key is an extended key: E0 50 when it goes down, E0 D0 (50h with the bit 80h) when
    // it comes up.
    EXPECT_NE(recording.find("byte E0 50 E0 D0"), std::string::npos) << recording;
    // The close itself is recorded too, so a replay has an end of its own.
    EXPECT_NE(recording.find("close"), std::string::npos) << recording;
}

TEST(WindowCapture, AWavFileIsWrittenWhileTheDevicePlays) {
    if (!HaveDisplay()) GTEST_SKIP() << "no X display (./check uses Xvfb)";
    support::TempDir dir;
    support::CopyBuiltGame(dir);
    // SDL's disk driver stands in for the device. A key in the menu starts the menu sound.
    const support::RunResult run = support::RunHeadless(
        dir.path(), "tap Space\ntap Down\nwait 1500\nbreak\n",
        {{"KORVELT_VIDEO", "window"},
         {"KORVELT_AUDIO", "wav:" + dir.path() + "/out.wav"},
         {"SDL_AUDIODRIVER", "disk"},
         {"SDL_DISKAUDIOFILE", dir.path() + "/device.raw"}});
    EXPECT_EQ(run.exit_code, 255) << run.err;
    // Counts 16-bit samples, low byte first, that are well away from silence, starting at byte
    // from. The bound i + 1 leaves out an odd byte at the end.
    auto loud_samples = [](const std::string& raw, size_t from) {
        int loud = 0;
        for (size_t i = from; i + 1 < raw.size(); i += 2) {
            const int16_t v = int16_t(uint8_t(raw[i]) | uint8_t(raw[i + 1]) << 8);
            loud += v > 500 || v < -500;
        }
        return loud;
    };
    const std::string wav = dir.Read("out.wav");
    ASSERT_GT(wav.size(), 44u + 2000u);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    // The WAV header's 44 bytes are skipped, or they would be counted as samples. The disk
    // driver's file is bare sound, so it is read from 0 below.
    EXPECT_GT(loud_samples(wav, 44), 100);
    EXPECT_GT(loud_samples(dir.Read("device.raw"), 0), 100);
}

}  // namespace
