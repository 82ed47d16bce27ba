/*
 * Chooses the directory the game runs in and, on a first run, fills the user's own from the
 * installed data. ResolveGameDir tries the places in a fixed order and stops at the first that
 * applies; options.dat is the mark by which a working directory or a data source is recognised.
 */
#include "host/game_dir.h"

#include <filesystem>
#include <system_error>

namespace host {
namespace fs = std::filesystem;

namespace {

bool HoldsSettings(const fs::path& dir) {
    std::error_code ec;
    return fs::is_regular_file(dir / "options.dat", ec);
}

}  // namespace

// Symbolic links are resolved first, so a link elsewhere still leads to the real binary's data:
// /usr/bin/korvelt gives /usr/bin/game, then /usr/share/korvelt.
std::vector<std::string> DataDirsFor(const std::string& binary_path) {
    std::error_code ec;
    fs::path binary = fs::weakly_canonical(binary_path, ec);
    if (ec) binary = binary_path;
    const fs::path dir = binary.parent_path();
    return {(dir / "game").string(), (dir.parent_path() / "share" / "korvelt").string()};
}

std::string ResolveGameDir(const GameDirPlaces& places, std::string& error) {
    std::error_code ec;
    if (!places.configured.empty()) {
        // A bad KORVELT_DIR is an error, with no fall back to the other places.
        if (!fs::is_directory(places.configured, ec)) {
            error = "KORVELT_DIR: '" + places.configured + "' is not a directory";
            return {};
        }
        return places.configured;
    }
    if (!places.working_dir.empty() && HoldsSettings(places.working_dir)) return places.working_dir;

    fs::path user;
    // A relative XDG_DATA_HOME is ignored, as the XDG specification asks.
    if (!places.xdg_data_home.empty() && fs::path(places.xdg_data_home).is_absolute()) {
        user = fs::path(places.xdg_data_home) / "korvelt";
    } else if (!places.home.empty()) {
        user = fs::path(places.home) / ".local" / "share" / "korvelt";
    } else {
        error = "no game directory: set KORVELT_DIR (neither XDG_DATA_HOME nor HOME is set)";
        return {};
    }
    // Whatever exists here is used as it is, so a player's settings and scores are not
    // overwritten.
    if (fs::exists(user, ec)) return user.string();

    // First run: copy the data in beside the final place, then move it there whole, so an
    // interrupted copy never leaves a half-filled game directory behind.
    for (const std::string& source : places.data_dirs) {
        if (!HoldsSettings(source)) continue;
        fs::create_directories(user.parent_path(), ec);
        const fs::path partial = user.string() + ".partial";
        // An earlier interrupted copy may have left this behind.
        fs::remove_all(partial, ec);
        fs::copy(source, partial, fs::copy_options::recursive, ec);
        if (!ec) fs::rename(partial, user, ec);
        if (ec) {
            fs::remove_all(partial, ec);
            error = "cannot fill the game directory '" + user.string() + "' from '" + source + "'";
            return {};
        }
        return user.string();
    }
    error = "no game directory: the game's data was not found (set KORVELT_DIR)";
    return {};
}

}  // namespace host
