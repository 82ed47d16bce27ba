// The sound builder: a recipe becomes samples in the resource format, and a faulty recipe
// is refused with its file and line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

// The builder sits in the build tree's tools directory, beside the game's binary.
std::string Builder() {
    return (std::filesystem::path(KORVELT_BINARY).parent_path() / "tools" / "korvelt_make_sounds")
        .string();
}

// What one run of the builder left behind: its exit code and what it wrote to the error stream.
struct BuildRun {
    int code;
    std::string err;
};

// Runs the builder through the shell with two arguments, the recipe directory and the output file,
// both inside dir. The quotes keep a path with spaces as one argument.
BuildRun Build(const support::TempDir& dir) {
    const std::string command = "'" + Builder() + "' '" + dir.path() + "/recipes' '" + dir.path() +
                                "/out.SND' 2> '" + dir.path() + "/err.txt'";
    const int status = std::system(command.c_str());
    // system returns a wait status, not the exit code itself, so WEXITSTATUS must unpack it before
    // a test can compare it with 0 or 1.
    return BuildRun{WEXITSTATUS(status), dir.Exists("err.txt") ? dir.Read("err.txt") : ""};
}

// Reads four bytes at the given place, lowest first: going from byte 3 down, 22 00 00 00 in hex
// gives 34. The cast to uint8_t stops a negative char from spreading its sign over the upper bits.
int32_t Get32(const std::string& s, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | uint8_t(s[at + size_t(i)]);
    return int32_t(v);
}

TEST(SoundBuilder, WritesEachRecipeAsAnEntryInFileNameOrder) {
    ASSERT_TRUE(std::filesystem::exists(Builder()));
    support::TempDir dir;
    // A square at half level held for 10 ms, then silence.
    dir.Write("recipes/b_tone.txt",
              "key TONE\nlength 20   # ms\nlayer square\n  pitch 1000\n  level 0.5\n"
              "  envelope 0 1  10 1\n");
    // Written second but first by name, so HISS leading the table shows that creation order does
    // not count.
    dir.Write("recipes/a_hiss.txt", "key HISS\nlength 5\nseed 9\nlayer noise\n  pitch 22025\n");
    dir.Write("recipes/notes.md", "not a recipe");
    const BuildRun run = Build(dir);
    ASSERT_EQ(run.code, 0) << run.err;
    const std::string out = dir.Read("out.SND");
    // Two bytes of count and two entries of 16 (name 8, offset 4, size 4) make 34. The check must
    // stop the test here, as the reads below index into these bytes.
    ASSERT_GE(out.size(), 34u);
    EXPECT_EQ(out[0], 2);
    EXPECT_EQ(out[1], 0);
    // The length is given because the literal holds zeros, at which a plain string would end.
    EXPECT_EQ(out.substr(2, 8), std::string("HISS\0\0\0\0", 8));
    EXPECT_EQ(out.substr(18, 8), std::string("TONE\0\0\0\0", 8));
    const int32_t hiss_at = Get32(out, 10), hiss_size = Get32(out, 14);
    const int32_t tone_at = Get32(out, 26), tone_size = Get32(out, 30);
    EXPECT_EQ(hiss_at, 34);
    EXPECT_EQ(hiss_size, 110);        // 5 ms at 22025 Hz
    EXPECT_EQ(tone_at, 34 + 110);
    // 20 * 22025 / 1000 is 440.5 and becomes 441, while the 110.125 of HISS becomes 110: lengths
    // round to the nearest sample.
    EXPECT_EQ(tone_size, 441);        // 20 ms
    ASSERT_EQ(out.size(), size_t(tone_at + tone_size));
    // 220 after integer division. Samples 220 and 221 are left unchecked, as the envelope ends
    // around there.
    const int held = 10 * 22025 / 1000;
    int highs = 0;
    for (int k = 0; k < tone_size; ++k) {
        const int v = int8_t(out[size_t(tone_at + k)]);
        if (k < held) {
            ASSERT_TRUE(v == 64 || v == -64) << k << ": " << v;
            highs += v > 0;
        } else if (k > held + 1) {
            ASSERT_EQ(v, 0) << k;
        }
    }
    // A period is about 22 samples, so the 220 held ones span ten periods. The margin of 12 allows
    // about one sample of rounding in each.
    EXPECT_NEAR(highs, held / 2, 12);   // half of each period high
    int distinct = 0;
    for (int k = 1; k < hiss_size; ++k) distinct += out[size_t(hiss_at + k)] != out[size_t(hiss_at + k - 1)];
    EXPECT_GT(distinct, hiss_size / 2);   // noise picks a new value every sample here
}

// A quiet square of a quarter duty sits below zero on average; "peak" takes the offset
// out and brings its loudest sample to full scale, and leaves the silence after it silent.
TEST(SoundBuilder, PeakCentresTheSoundAndScalesItToFullScale) {
    support::TempDir dir;
    dir.Write("recipes/tone.txt",
              "key TONE\nlength 40\npeak 1\nlayer square\n  pitch 500\n  duty 0.25\n  level 0.2\n"
              "  envelope 0 1  30 1\n");
    const BuildRun run = Build(dir);
    ASSERT_EQ(run.code, 0) << run.err;
    const std::string out = dir.Read("out.SND");
    ASSERT_EQ(out.size(), size_t(18 + 881));
    int peak = 0;
    double sum = 0;
    for (size_t k = 18; k < out.size(); ++k) {
        const int v = int8_t(out[k]);
        peak = std::max(peak, std::abs(v));
        sum += v;
        // The envelope holds to 30 ms. With 1 ms of margin the silence is checked from sample 683
        // on.
        if (k - 18 > 31 * 22025 / 1000) {
            ASSERT_EQ(v, 0) << k;
        }
    }
    EXPECT_EQ(peak, 127);
    // Before centring, the mean over the held part is 0.2 * (0.25 - 0.75) = -0.1 of full scale,
    // about 13 steps, far outside this limit.
    EXPECT_LT(std::fabs(sum / 881), 0.5);
}

TEST(SoundBuilder, RefusesFaultyRecipes) {
    ASSERT_TRUE(std::filesystem::exists(Builder()));
    // Each recipe is paired with the text its refusal must contain. A fault in one line carries
    // that line's number; something missing from the whole recipe has the file name alone.
    const std::pair<std::string, std::string> cases[] = {
        {"key A\nlength 10\nlayer sine\n  volume 3\n", "x.txt:4: unknown setting 'volume'"},
        {"key TOOLONGKEY\nlength 10\nlayer sine\n", "x.txt:1: key needs a name of 1 to 8 characters"},
        {"key A\nlayer sine\n", "x.txt: no length"},
        {"key A\nlength 0\nlayer sine\n", "x.txt:2: length must be above 0"},
        {"key A\nlength 10\n", "x.txt: no layer"},
        {"key A\nlength 10\nlevel 1\n", "x.txt:3: level before any layer"},
        {"key A\nlength 10\nlayer sine\n  envelope 0 1 5\n", "x.txt:4: envelope needs pairs"},
        {"key A\nlength 10\nlayer sine\n  envelope 5 1 2 0\n", "x.txt:4: envelope times must not go back"},
        {"key A\nlength 10\nlayer hum\n", "x.txt:3: unknown wave 'hum'"},
        {"key A\nlength 10\nlayer sine\n  pitch 0\n", "x.txt:4: frequencies must be above 0"},
        {"key A\nlength 10\npeak 1.5\nlayer sine\n", "x.txt:3: peak must be above 0 and at most 1"}};
    for (const auto& [recipe, message] : cases) {
        support::TempDir dir;
        dir.Write("recipes/x.txt", recipe);
        const BuildRun run = Build(dir);
        EXPECT_EQ(run.code, 1) << message;
        EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
        // A refused recipe must leave no output file, not even a partial one.
        EXPECT_FALSE(dir.Exists("out.SND"));
    }
    // Both recipes are valid alone, so the refusal can come only from comparing keys across files.
    support::TempDir twice;
    twice.Write("recipes/a.txt", "key SAME\nlength 10\nlayer sine\n");
    twice.Write("recipes/b.txt", "key SAME\nlength 10\nlayer sine\n");
    const BuildRun run = Build(twice);
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.err.find("key SAME is used twice"), std::string::npos) << run.err;
}

}  // namespace
