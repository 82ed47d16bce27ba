#include "host/net/net_files.h"

#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace host::net {

namespace fs = std::filesystem;

namespace {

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
                   bool (*keep)(const std::string& lower), std::vector<File>& files,
                   std::string& error) {
    std::error_code ec;
    const fs::path where = folder.empty() ? dir : dir / folder;
    if (!folder.empty() && !fs::is_directory(where, ec)) return true;
    for (fs::directory_iterator it(where, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        const std::string name = it->path().filename().string();
        const std::string wire = folder.empty() ? name : folder + "/" + name;
        if (!keep(Lower(name)) || !ValidFileName(wire)) continue;
        File file;
        file.name = wire;
        if (!ReadFile(it->path(), file.bytes)) {
            error = "cannot read '" + it->path().string() + "'";
            return false;
        }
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

bool TopLevel(const std::string& lower) {
    static const char* const kNames[] = {"options.dat", "highscr.dat", "title.dat", "zelvo.dat",
                                         "frandel.snd"};
    return std::find(std::begin(kNames), std::end(kNames), lower) != std::end(kNames);
}

bool EndsWith(const std::string& s, const char* tail) {
    const std::string t = tail;
    return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

bool Sprite(const std::string& lower) { return EndsWith(lower, ".imm"); }
bool Map(const std::string& lower) { return EndsWith(lower, ".map"); }

}  // namespace

bool CollectGameFiles(const std::string& dir, std::vector<File>& files, std::string& error) {
    files.clear();
    return CollectFolder(dir, "", TopLevel, files, error) &&
           CollectFolder(dir, "gfx", Sprite, files, error) &&
           CollectFolder(dir, "maps", Map, files, error);
}

bool CollectGameFiles(const std::vector<std::string>& dirs, std::vector<File>& files,
                      std::string& error) {
    files.clear();
    std::vector<std::string> seen;
    for (const std::string& dir : dirs) {
        std::vector<File> layer;
        if (!CollectGameFiles(dir, layer, error)) return false;
        for (File& file : layer) {
            const std::string lower = Lower(file.name);
            if (std::find(seen.begin(), seen.end(), lower) != seen.end()) continue;
            seen.push_back(lower);
            files.push_back(std::move(file));
        }
    }
    return true;
}

bool WriteGameFiles(const std::string& dir, const std::vector<File>& files, std::string& error) {
    for (const File& file : files) {
        if (!ValidFileName(file.name)) {
            error = "refused a file name from the network: '" + file.name + "'";
            return false;
        }
    }
    std::error_code ec;
    for (const char* folder : {"gfx", "maps"}) {
        fs::create_directories(fs::path(dir) / folder, ec);
        if (ec) {
            error = "cannot make '" + (fs::path(dir) / folder).string() + "': " + ec.message();
            return false;
        }
    }
    for (const File& file : files) {
        const fs::path path = fs::path(dir) / file.name;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(file.bytes.data(), std::streamsize(file.bytes.size()));
        if (!out.flush()) {
            error = "cannot write '" + path.string() + "'";
            return false;
        }
    }
    return true;
}

GuestDir::~GuestDir() {
    if (path_.empty()) return;
    std::error_code ec;
    fs::remove_all(path_, ec);
}

bool GuestDir::Make(std::string& error) {
    std::error_code ec;
    const fs::path base = fs::temp_directory_path(ec);
    std::string pattern = ((ec ? fs::path("/tmp") : base) / "korvelt-guest-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        error = "cannot make a temporary folder for the host's files";
        return false;
    }
    path_ = pattern;
    return true;
}

}  // namespace host::net
