// Host settings from the environment, the card and BLASTER, and where the game directory is.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "host/settings/game_dir.h"
#include "host/settings/host_settings.h"
#include "support/test_support.h"

namespace {

// Stands in for the process environment, so a test sees just the variables it lists and nothing
// from the shell that runs it. A failed read gives an empty optional and leaves the reason in
// error.
std::optional<host::HostSettings> Read(const std::map<std::string, std::string>& vars,
                                       std::string& error) {
    return host::ReadHostSettings(
        [&](const char* name) -> const char* {
            // A name not in the map gives a null pointer, as getenv does, which keeps "not set"
            // apart from "set to an empty string". The returned pointer refers into vars, which
            // outlives the call to ReadHostSettings.
            const auto it = vars.find(name);
            return it == vars.end() ? nullptr : it->second.c_str();
        },
        error);
}

TEST(HostSettings, DefaultsWithAWindowAndHeadless) {
    std::string error;
    const auto window = Read({}, error);
    ASSERT_TRUE(window) << error;
    EXPECT_EQ(window->video, host::VideoKind::Window);
    EXPECT_EQ(window->audio, host::AudioKind::Device);
    EXPECT_EQ(window->frame_ms, 10u);
    EXPECT_EQ(window->machine.heap_kb, 512u);
    EXPECT_TRUE(window->machine.xms_present);
    EXPECT_EQ(window->machine.xms_kb, 16384u);
    EXPECT_TRUE(window->machine.card.present);
    EXPECT_EQ(window->machine.card.base, 0x220);
    EXPECT_EQ(window->machine.card.irq, 7);
    EXPECT_EQ(window->machine.card.dma8, 1);
    EXPECT_EQ(window->machine.card.dma16, 5);
    // The version keeps the major number in the high byte and the minor in the low one: 4.05 is
    // 0x0405.
    EXPECT_EQ(window->machine.card.dsp_version, 0x0405);
    EXPECT_EQ(window->machine.clock_hundredths, 0u);

    // Setting the video alone also changes two other defaults: the audio goes from the device to
    // none, and the frame time from 10 ms to 0.
    const auto headless = Read({{"KORVELT_VIDEO", "none"}}, error);
    ASSERT_TRUE(headless) << error;
    EXPECT_EQ(headless->video, host::VideoKind::None);
    EXPECT_EQ(headless->audio, host::AudioKind::None);
    EXPECT_EQ(headless->frame_ms, 0u);
}

TEST(HostSettings, GoodValuesAreRead) {
    std::string error;
    // Every value here differs from its default, so a setting that was accepted but not stored
    // would fail its check below.
    const auto s = Read({{"KORVELT_VIDEO", "none"},
                         {"KORVELT_DIR", "/games/k"},
                         {"KORVELT_AUDIO", "wav:/tmp/out.wav"},
                         {"KORVELT_INPUT", "in.txt"},
                         {"KORVELT_RECORD", "rec.txt"},
                         {"KORVELT_FRAMES", "frames.log"},
                         {"KORVELT_CLOCK", "23:59:58.50"},
                         {"KORVELT_CARD", "A240 I5 D3 V3.02"},
                         {"KORVELT_XMS_KB", "none"},
                         {"KORVELT_HEAP_KB", "200"},
                         {"KORVELT_FRAME_MS", "25"}},
                        error);
    ASSERT_TRUE(s) << error;
    EXPECT_EQ(s->dir, "/games/k");
    EXPECT_EQ(s->audio, host::AudioKind::Wav);
    EXPECT_EQ(s->audio_path, "/tmp/out.wav");
    EXPECT_EQ(s->input_path, "in.txt");
    EXPECT_EQ(s->record_path, "rec.txt");
    EXPECT_EQ(s->frames_path, "frames.log");
    // 23:59:58.50 is 86398 seconds and 50 hundredths after midnight, or 8639850.
    EXPECT_EQ(s->machine.clock_hundredths, ((23u * 60 + 59) * 60 + 58) * 100 + 50);
    EXPECT_EQ(s->machine.card.base, 0x240);
    EXPECT_EQ(s->machine.card.irq, 5);
    EXPECT_EQ(s->machine.card.dma8, 3);
    // The card text has no H field, and the 16-bit channel becomes 0 instead of keeping the
    // default card's 5: a given card replaces the default one as a whole.
    EXPECT_EQ(s->machine.card.dma16, 0);
    EXPECT_EQ(s->machine.card.dsp_version, 0x0302);
    EXPECT_FALSE(s->machine.xms_present);
    EXPECT_EQ(s->machine.heap_kb, 200u);
    EXPECT_EQ(s->frame_ms, 25u);

    const auto keys = Read({{"KORVELT_WINDOW_KEYS", "frame F12 Esc"}, {"KORVELT_SCALE", "integer"}},
                           error);
    ASSERT_TRUE(keys) << error;
    // The key script is stored as it was written, though reading it does check it; an unknown key
    // name in it is refused, as the test of bad values shows.
    EXPECT_EQ(keys->window_keys, "frame F12 Esc");
    EXPECT_EQ(keys->scale, host::ScaleKind::Integer);

    // The lower-case names are key bindings, looked up through the same function as the variables.
    // They have no fields of their own but are gathered as name and value pairs.
    const auto window = Read({{"KORVELT_FULLSCREEN", "yes"}, {"KORVELT_WINDOW_SIZE", "640x400"},
                              {"KORVELT_VOLUME", "0"}, {"KORVELT_MUTE", "on"},
                              {"blue_up", "I"}, {"key_pause", "ScrollLock"},
                              {"KORVELT_WINDOW_KEYS", "Pause ms:100 Pause"}},
                             error);
    ASSERT_TRUE(window) << error;
    EXPECT_TRUE(window->fullscreen);
    EXPECT_EQ(window->window_width, 640);
    EXPECT_EQ(window->window_height, 400);
    // Zero is a proper volume, separate from the mute flag, which is read on its own.
    EXPECT_EQ(window->volume_percent, 0);
    EXPECT_TRUE(window->muted);
    // The comparison is of vectors, so the order of the pairs counts as well as their content.
    EXPECT_EQ(window->keys, (std::vector<std::pair<std::string, std::string>>{
                                {"blue_up", "I"}, {"key_pause", "ScrollLock"}}));
    const auto net = Read({{"KORVELT_NET", "join:example.org:7000"},
                           {"KORVELT_NET_DELAY_MS", "50"},
                           {"KORVELT_NET_CORRUPT_FRAME", "48"}},
                          error);
    ASSERT_TRUE(net) << error;
    // The whole text is kept, with the mode, host and port still joined; the settings don't split
    // it.
    EXPECT_EQ(net->net, "join:example.org:7000");
    EXPECT_EQ(net->net_delay_ms, 50u);
    EXPECT_EQ(net->net_corrupt_frame, 48u);

    const auto no_card = Read({{"KORVELT_CARD", "none"}}, error);
    ASSERT_TRUE(no_card);
    EXPECT_FALSE(no_card->machine.card.present);
}

TEST(HostSettings, EachBadValueIsRefusedNamingItsSetting) {
    const std::vector<std::pair<std::string, std::string>> bad = {
        {"KORVELT_VIDEO", "sdl"},          {"KORVELT_VIDEO", "Window"},
        {"KORVELT_AUDIO", "speaker"},      {"KORVELT_AUDIO", "wav:"},
        {"KORVELT_CLOCK", "12:00"},        {"KORVELT_CLOCK", "25:00:00.00"},
        {"KORVELT_CLOCK", "12:00:00,00"},  {"KORVELT_CARD", "A220 I7 D1"},
        {"KORVELT_CARD", "A220 I7 D1 H5 V4"}, {"KORVELT_CARD", "A22G I7 D1 V4.05"},
        {"KORVELT_CARD", "A220 I7 D1 D3 V4.05"}, {"KORVELT_CARD", "A220 I7 D1 X5 V4.05"},
        {"KORVELT_CARD", "A220 I99 D1 V4.05"}, {"KORVELT_XMS_KB", "lots"},
        {"KORVELT_XMS_KB", "-5"},          {"KORVELT_HEAP_KB", "0"},
        {"KORVELT_HEAP_KB", "640"},        {"KORVELT_HEAP_KB", "12k"},
        {"KORVELT_FRAME_MS", "fast"},      {"KORVELT_FRAME_MS", "-1"},
        {"KORVELT_SCALE", "2x"},           {"KORVELT_WINDOW_KEYS", "F12 Hyper"},
        {"KORVELT_WINDOW_KEYS", "ms:soon"}, {"KORVELT_FULLSCREEN", "maybe"},
        {"KORVELT_WINDOW_SIZE", "100x100"}, {"KORVELT_WINDOW_SIZE", "960*720"},
        {"KORVELT_VOLUME", "201"},         {"KORVELT_VOLUME", "-10"},
        {"KORVELT_MUTE", "2"},             {"red_mine", "Ctrl"},
        {"key_pause", "P"},                {"key_shot", "Space"},
        {"KORVELT_NET", "serve:7420"},     {"KORVELT_NET", "join:"},
        {"KORVELT_NET_DELAY_MS", "slow"},  {"KORVELT_NET_CORRUPT_FRAME", "-3"},
    };
    // Each pair is read alone, so a refusal can come from that value only. The message has to
    // begin with the setting's name and a colon and to quote the value, which lets a user with
    // several settings find the wrong one. Some pairs differ from a good value in one detail:
    // "Window" fails on its capital, and "A220 I7 D1" on the missing version.
    for (const auto& [name, value] : bad) {
        std::string error;
        EXPECT_FALSE(Read({{name, value}}, error)) << name << "=" << value;
        EXPECT_EQ(error.rfind(name + ":", 0), 0u) << error;
        EXPECT_NE(error.find(value), std::string::npos) << error;
    }
    // Headless there is no audio device to play on.
    std::string error;
    // Both values are good by themselves, so this can be refused only by looking at them together,
    // and the message blames the audio setting, not the video.
    EXPECT_FALSE(Read({{"KORVELT_VIDEO", "none"}, {"KORVELT_AUDIO", "device"}}, error));
    EXPECT_EQ(error.rfind("KORVELT_AUDIO:", 0), 0u) << error;
}

TEST(HostSettings, BlasterMatchesTheCard) {
    struct Case {
        const char* card;
        const char* blaster;
    };
    for (const Case& c : {Case{"A220 I7 D1 H5 V4.05", "A220 I7 D1 H5 T6"},
                          Case{"V3.02 D1 I5 A240", "A240 I5 D1 T4"},
                          Case{"A280 I10 D0 V2.01", "A280 I10 D0 T3"},
                          Case{"A220 I7 D1 H6 V4.13", "A220 I7 D1 H6 T6"}}) {
        // A new config for each case keeps an H channel from one card out of the next, which may
        // have none.
        pc::SoundCardConfig card;
        ASSERT_TRUE(host::ParseCard(c.card, card)) << c.card;
        EXPECT_EQ(host::BlasterFor(card), c.blaster) << c.card;
    }
}

namespace fs = std::filesystem;

// A source of the installed data and a home with nothing in it yet.
struct Places : ::testing::Test {
    // All the directories below lie in this temporary one, so resolving a game directory can't
    // touch the real home of whoever runs the tests.
    support::TempDir root;
    host::GameDirPlaces places;
    // By default no directory is configured and the working directory holds nothing but a readme,
    // so a test falls through to the user directory unless it changes something. The home is named
    // but not created.
    void SetUp() override {
        root.Write("data/options.dat", "installed options\n");
        root.Write("data/maps/one.map", "map\n");
        root.Write("work/readme.txt", "not a game\n");
        places.working_dir = root.path() + "/work";
        places.home = root.path() + "/home";
        // The first directory doesn't exist, so finding the data takes a search that goes on past
        // a missing one.
        places.data_dirs = {root.path() + "/nowhere", root.path() + "/data"};
        places.files = support::KorveltFiles();
    }
};

TEST_F(Places, TheConfiguredDirectoryComesFirst) {
    // This folder has no options.dat while the working directory gets one, which would make it the
    // game directory by itself. Choosing "mine" shows that the configured place wins and need not
    // hold settings.
    root.Write("mine/gfx/x", "");
    root.Write("work/options.dat", "");
    places.configured = root.path() + "/mine";
    std::string error;
    const host::GameDir mine = host::ResolveGameDir(places, error);
    EXPECT_EQ(mine.dir, root.path() + "/mine");
    EXPECT_TRUE(mine.read_only.empty()) << "KORVELT_DIR is that one folder alone";
    // A configured directory that is missing is an error and not a reason to look further, even
    // though the working directory would still qualify.
    places.configured = root.path() + "/missing";
    EXPECT_EQ(host::ResolveGameDir(places, error).dir, "");
    EXPECT_EQ(error.rfind("KORVELT_DIR:", 0), 0u) << error;
}

TEST_F(Places, AWorkingDirectoryWithSettingsIsTheGameDirectory) {
    root.Write("work/options.dat", "");
    std::string error;
    EXPECT_EQ(host::ResolveGameDir(places, error).dir, root.path() + "/work");
    // Choosing the working directory must not create the user's folder on the way.
    EXPECT_FALSE(root.Exists("home/.local/share/korvelt"));
}

TEST_F(Places, TheUserDirectoryLiesOverTheInstalledDataWithOnlyTheSettingsCopied) {
    // With scores installed as well, there are two files to copy, and the maps directory is the
    // one that must stay behind.
    root.Write("data/highscr.dat", "installed scores\n");
    std::string error;
    const std::string user = root.path() + "/home/.local/share/korvelt";
    host::GameDir dir = host::ResolveGameDir(places, error);
    ASSERT_EQ(dir.dir, user) << error;
    // The data directory that doesn't exist is left out of the read-only list.
    EXPECT_EQ(dir.read_only, std::vector<std::string>{root.path() + "/data"});
    EXPECT_EQ(root.Read("home/.local/share/korvelt/options.dat"), "installed options\n");
    EXPECT_EQ(root.Read("home/.local/share/korvelt/highscr.dat"), "installed scores\n");
    EXPECT_FALSE(root.Exists("home/.local/share/korvelt/maps")) << "the data is read where it is";

    // What the game wrote there stays; the copy is not made again, not even of a file the
    // user deleted (the installed one shows through).
    root.Write("home/.local/share/korvelt/options.dat", "changed\n");
    // One copied file is now changed and the other gone, so a second resolve that copied again
    // would show in either of them.
    fs::remove(user + "/highscr.dat");
    dir = host::ResolveGameDir(places, error);
    ASSERT_EQ(dir.dir, user);
    EXPECT_EQ(root.Read("home/.local/share/korvelt/options.dat"), "changed\n");
    EXPECT_FALSE(root.Exists("home/.local/share/korvelt/highscr.dat"));
    // Nothing under the ".partial" name may remain beside the finished folder.
    EXPECT_FALSE(root.Exists("home/.local/share/korvelt.partial"));
}

TEST_F(Places, XdgDataHomeIsPreferredToHome) {
    // The home stays set, so both places are possible. The game's folder goes directly under this
    // one, without the .local/share that the home needs.
    places.xdg_data_home = root.path() + "/xdg";
    std::string error;
    EXPECT_EQ(host::ResolveGameDir(places, error).dir, root.path() + "/xdg/korvelt") << error;
    EXPECT_TRUE(root.Exists("xdg/korvelt/options.dat"));
}

TEST_F(Places, NoDataAnywhereIsAnError) {
    // With the only real data directory taken away, no source is left: nothing is configured and
    // the working directory has no settings.
    places.data_dirs = {root.path() + "/nowhere"};
    std::string error;
    EXPECT_EQ(host::ResolveGameDir(places, error).dir, "");
    EXPECT_FALSE(error.empty());
    // The failure leaves no user folder behind.
    EXPECT_FALSE(root.Exists("home/.local/share/korvelt"));
}

TEST(DataDirs, BesideTheBinaryAndUnderItsPrefix) {
    // Both places are worked out from the binary's path: "game" beside it in /opt/k/bin, and
    // share/games/korvelt under /opt/k, the directory above bin. Their order matters, since the
    // checks go by index.
    const auto dirs = host::DataDirsFor("/opt/k/bin/korvelt");
    ASSERT_EQ(dirs.size(), 2u);
    EXPECT_EQ(dirs[0], "/opt/k/bin/game");
    EXPECT_EQ(dirs[1], "/opt/k/share/games/korvelt");
    // The package's binary in /usr/games; a ~/.local install's data is not the user's folder.
    EXPECT_EQ(host::DataDirsFor("/usr/games/korvelt")[1], "/usr/share/games/korvelt");
    // If the two were the same, the folder the game writes to would also be the installed data it
    // is laid over.
    EXPECT_NE(host::DataDirsFor("/home/u/.local/bin/korvelt")[1], "/home/u/.local/share/korvelt");
}

}  // namespace
