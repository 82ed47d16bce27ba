// Writing the built files: DOS text lines, and a replace that never leaves half a file.
#pragma once
#include <string>
#include <vector>

// The lines, each ended by CR LF.
std::string DosText(const std::vector<std::string>& lines);

// Writes bytes to path (directories made as needed) through a temporary file and a rename.
void WriteOutput(const std::string& path, const std::string& bytes);
