/*
 * Loads game files from disk into memory under the names they travel by, and writes received ones
 * back out. Both collecting functions end in CollectFolder, which walks one folder and reads what
 * passes a filter on the lower-cased name and ValidFileName; the overload for several directories
 * runs the other once for each and merges the results. A failure returns false with a text in
 * error, and whatever was collected or written before it stays.
 */
#include "host/net/net_files.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

namespace host::net {

namespace fs = std::filesystem;

namespace {

// The cast matters: std::tolower is undefined for a negative char, which a byte above 0x7F can be.
std::string Lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool ReadFile(const fs::path& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// The regular files of folder (relative to dir, "" for dir itself) that keep, in the
// directory's own order.
bool CollectFolder(const fs::path& dir, const std::string& folder,
                   const std::function<bool(const std::string& lower)>& keep, std::vector<File>& files,
                   std::string& error) {
    std::error_code ec;
    const fs::path where = folder.empty() ? dir : dir / folder;
    // A folder that does not exist is no error and adds nothing. A missing dir itself is not
    // excused: it fails in the iterator and is reported below.
    if (!folder.empty() && !fs::is_directory(where, ec)) return true;
    for (fs::directory_iterator it(where, ec), end; !ec && it != end; it.increment(ec)) {
        // An entry whose type cannot be read is skipped; increment then sets ec afresh, so that
        // error does not end the listing.
        if (!it->is_regular_file(ec)) continue;
        const std::string name = it->path().filename().string();
        const std::string wire = folder.empty() ? name : folder + "/" + name;
        // The filter sees the bare name, ValidFileName the name with its folder. A folder other
        // than gfx or maps therefore yields nothing, as its slash is not a plain character.
        if (!keep(Lower(name)) || !ValidFileName(wire)) continue;
        File file;
        file.name = wire;
        if (!ReadFile(it->path(), file.bytes)) {
            error = "cannot read '" + it->path().string() + "'";
            return false;
        }
        // DecodeFile holds a file's announced size to the same limit, so a larger one fails here,
        // before it is sent.
        if (file.bytes.size() > kMaxFileBytes) {
            error = "'" + it->path().string() + "' is too large to send";
            return false;
        }
        files.push_back(std::move(file));
    }
    if (ec) {
        error = "cannot list '" + where.string() + "': " + ec.message();
        return false;
    }
    return true;
}

bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The files of a folder of the game's: those with its extension.
bool CollectGameFolder(const std::string& dir, const GameFiles::Folder& folder, std::vector<File>& files,
                       std::string& error) {
    // CollectFolder takes an empty name as dir itself, so a game without this folder must stop
    // here.
    if (folder.name.empty()) return true;
    const std::string extension = Lower(folder.extension);
    return CollectFolder(dir, folder.name, [&](const std::string& lower) { return EndsWith(lower, extension); },
                         files, error);
}

}  // namespace

bool CollectGameFiles(const std::string& dir, const GameFiles& game, std::vector<File>& files,
                      std::string& error) {
    files.clear();
    const auto top_level = [&game](const std::string& lower) {
        for (const std::vector<std::string>* names : {&game.saved, &game.data}) {
            for (const std::string& name : *names) {
                if (Lower(name) == lower) return true;
            }
        }
        return false;
    };
    return CollectFolder(dir, "", top_level, files, error) &&
           CollectGameFolder(dir, game.pictures, files, error) && CollectGameFolder(dir, game.maps, files, error);
}

bool CollectGameFiles(const std::vector<std::string>& dirs, const GameFiles& game, std::vector<File>& files,
                      std::string& error) {
    files.clear();
    std::vector<std::string> seen;
    for (const std::string& dir : dirs) {
        // The call below clears its output, so each directory needs a list of its own.
        std::vector<File> layer;
        if (!CollectGameFiles(dir, game, layer, error)) return false;
        for (File& file : layer) {
            const std::string lower = Lower(file.name);
            // The names compared include the folder: gfx/a.pcx hides GFX-cased or other spellings
            // of a.pcx in that folder, not an a.pcx at the top.
            if (std::find(seen.begin(), seen.end(), lower) != seen.end()) continue;
            seen.push_back(lower);
            files.push_back(std::move(file));
        }
    }
    return true;
}

bool WriteGameFiles(const std::string& dir, const std::vector<File>& files, std::string& error) {
    // A pass of its own, so that a bad last name leaves the disk untouched.
    for (const File& file : files) {
        if (!ValidFileName(file.name)) {
            error = "refused a file name from the network: '" + file.name + "'";
            return false;
        }
    }
    for (const File& file : files) {
        const fs::path path = fs::path(dir) / file.name;
        // The folders the files name (a valid name has one at most).
        std::error_code ec;
        fs::create_directories(path.parent_path(), ec);
        if (ec) {
            error = "cannot make '" + path.parent_path().string() + "': " + ec.message();
            return false;
        }
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(file.bytes.data(), std::streamsize(file.bytes.size()));
        // A failed open shows here too, since the stream then stays in its failed state. Without
        // the flush, an error in the last buffered bytes would pass unnoticed in the destructor.
        if (!out.flush()) {
            error = "cannot write '" + path.string() + "'";
            return false;
        }
    }
    return true;
}

}  // namespace host::net
