/*
 * Joins lines into CR LF text, and puts bytes on disk by filling a .part file beside the target
 * and renaming it.
 */
#include "output_file.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

std::string DosText(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

void WriteOutput(const std::string& path, const std::string& bytes) {
    fs::path target(path);
    if (target.has_parent_path()) fs::create_directories(target.parent_path());
    fs::path temporary = target;
    temporary += ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        // Tested after close, since buffered data may fail to be written only then; throwing here
        // skips the rename and leaves the old target alone.
        if (!out) throw std::runtime_error(path + ": cannot be written");
    }
    fs::rename(temporary, target);
}
