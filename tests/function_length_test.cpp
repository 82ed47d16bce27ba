// tools/check_function_length passes on the host as it is, and fails naming the file, the
// line and the function when a function of the host planted in a copy runs past 80 lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support/test_support.h"

namespace {

// Runs the length checker as a separate command, first on the real source tree and then on
// temporary copies with one generated function appended. The generator and the expected message
// must agree on how lines are counted, since the test works out the exact line the checker
// reports.
const std::string kCheck = std::string(KORVELT_SOURCE_DIR) + "/tools/check_function_length";

std::string Quoted(const std::string& s) { return "'" + s + "'"; }

support::RunResult Check(const std::string& src_dir) {
    return support::RunCommand(src_dir, Quoted(kCheck) + " " + Quoted(src_dir), {}, 60);
}

TEST(FunctionLength, NoFunctionOfTheHostIsOver80Lines) {
    const support::RunResult run = Check(std::string(KORVELT_SOURCE_DIR) + "/src");
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, "");
}

// A function of so many lines, each a statement.
std::string FunctionOf(const std::string& name, int lines) {
    // The opening line, the declaration, the return and the closing brace make four lines, so the
    // loop adds lines - 4: for 81 it writes 77. The leading line end is not part of the function.
    std::string text = "\nint " + name + "() {\n    int n = 0;\n";
    for (int i = 4; i < lines; ++i) text += "    ++n;\n";
    return text + "    return n;\n}\n";
}

TEST(FunctionLength, AFunctionPastTheLimitFailsTheCheck) {
    const struct {
        const char* file;
        int lines;
        bool refused;
    } plants[] = {
        {"host/session/recorder.cpp", 81, true},
        {"host/settings/options.cpp", 120, true},
        {"host/window/window.cpp", 80, false},
    };
    for (const auto& plant : plants) {
        // A new copy for each plant, so that the checker counts exactly one function too long.
        support::TempDir copy;
        const support::RunResult cp = support::RunCommand(
            copy.path(), "cp -r " + Quoted(std::string(KORVELT_SOURCE_DIR) + "/src") + " src", {}, 60);
        ASSERT_EQ(cp.exit_code, 0) << cp.err;
        const std::string file = std::string("src/") + plant.file;
        const std::string before = copy.Read(file);
        copy.Write(file, before + FunctionOf("Planted", plant.lines));
        const support::RunResult run = Check(copy.path() + "/src");
        if (!plant.refused) {
            EXPECT_EQ(run.exit_code, 0) << plant.file << ": " << run.err;
            continue;
        }
        EXPECT_EQ(run.exit_code, 1) << plant.file;
        const int line = int(std::count(before.begin(), before.end(), '\n')) + 2;
        const std::string reported = file + ":" + std::to_string(line) + ": Planted is " +
                                     std::to_string(plant.lines) + " lines (at most 80)";
        EXPECT_NE(run.err.find(reported), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("check_function_length: 1 function(s) too long"), std::string::npos) << run.err;
    }
}

}  // namespace
