#include "host/settings/game_dir.h"

#include <stdlib.h>

#include <filesystem>
#include <system_error>

#include "host/settings/values.h"
#include "platform/machine.h"

namespace host {
namespace fs = std::filesystem;

namespace {

// A game directory holds the game's settings file.
bool HoldsSettings(const fs::path& dir, const GameFiles& files) {
    std::error_code ec;
    return !files.saved.empty() && fs::is_regular_file(dir / files.saved.front(), ec);
}

// The user's directory, "" when neither XDG_DATA_HOME nor HOME says where it is.
fs::path UserDir(const GameDirPlaces& places) {
    if (!places.xdg_data_home.empty() && fs::path(places.xdg_data_home).is_absolute())
        return fs::path(places.xdg_data_home) / "korvelt";
    if (!places.home.empty()) return fs::path(places.home) / ".local" / "share" / "korvelt";
    return {};
}

// Makes the user's directory with the installed files the game writes: filled in a folder
// of its own beside its final place and moved there whole, so an interrupted start never
// leaves half of it. Two first starts at once each fill their own; the one that moves
// second finds the directory made and plays on it (or finds it in use), as any later
// start would.
bool Seed(const fs::path& user, const fs::path& source, const GameFiles& files) {
    std::error_code ec;
    fs::create_directories(user.parent_path(), ec);
    std::string pattern = user.string() + ".partial-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return false;
    const fs::path partial = pattern;
    for (const std::string& name : files.saved) {
        std::error_code missing;
        if (!fs::is_regular_file(source / name, missing)) continue;
        if (!fs::copy_file(source / name, partial / name, ec) || ec) break;
    }
    if (!ec) fs::rename(partial, user, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove_all(partial, ignored);
        // Another start was first: its directory is the user's now.
        return fs::is_directory(user, ignored);
    }
    return true;
}

// Whether a folder named as the game directory holds a game: its settings file or its
// pictures' folder (either, as DOS finds them, ignoring case). One that holds neither is no
// game's, and nothing is made or removed in it.
bool HoldsAGame(const std::string& dir, const GameFiles& files) {
    // A program that names no files of its own (a test's) takes any folder.
    if (files.saved.empty() && files.pictures.name.empty()) return true;
    return (!files.saved.empty() && !pc::FindGameFile({dir}, files.saved.front()).empty()) ||
           (!files.pictures.name.empty() && !pc::FindGameFile({dir}, files.pictures.name).empty());
}

}  // namespace

std::vector<std::string> DataDirsFor(const std::string& binary_path) {
    std::error_code ec;
    fs::path binary = fs::weakly_canonical(binary_path, ec);
    if (ec) binary = binary_path;
    const fs::path dir = binary.parent_path();
    return {(dir / "game").string(), (dir.parent_path() / "share" / "games" / "korvelt").string()};
}

GameDir ResolveGameDir(const GameDirPlaces& places, std::string& error) {
    std::error_code ec;
    if (!places.configured.empty()) {
        if (!fs::is_directory(places.configured, ec)) {
            error = "KORVELT_DIR: " + QuoteValue(places.configured) + " is not a directory";
            return {};
        }
        if (!HoldsAGame(places.configured, places.files)) {
            const GameFiles& files = places.files;
            error = "KORVELT_DIR: " + QuoteValue(places.configured) + " holds no game (neither " +
                    (files.saved.empty() ? std::string("its settings") : files.saved.front()) + " nor " +
                    (files.pictures.name.empty() ? std::string("its pictures") : files.pictures.name) + " in it)";
            return {};
        }
        return {places.configured, {}, places.files};
    }
    if (!places.working_dir.empty() && HoldsSettings(places.working_dir, places.files))
        return {places.working_dir, {}, places.files};

    const fs::path user = UserDir(places);
    if (user.empty()) {
        error = "no game directory: set KORVELT_DIR (neither XDG_DATA_HOME nor HOME is set)";
        return {};
    }
    std::string data;
    for (const std::string& source : places.data_dirs) {
        if (HoldsSettings(source, places.files)) {
            data = source;
            break;
        }
    }
    const bool exists = fs::exists(user, ec);
    if (data.empty()) {
        // A user's directory filled whole by an older version still plays on its own.
        if (exists && HoldsSettings(user, places.files)) return {user.string(), {}, places.files};
        error = "no game directory: the game's data was not found (set KORVELT_DIR)";
        return {};
    }
    if (!exists && !Seed(user, data, places.files)) {
        error = "cannot make the game directory " + QuoteValue(user.string()) + " from " + QuoteValue(data);
        return {};
    }
    if (!fs::is_directory(user, ec)) {
        error = "the game directory " + QuoteValue(user.string()) + " is not a directory";
        return {};
    }
    return {user.string(), {data}, places.files};
}

}  // namespace host
