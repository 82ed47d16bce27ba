// A fault in a data source, reported as "file:line: message" (line 0: the whole file).
#pragma once
#include <stdexcept>
#include <string>

class SourceError : public std::runtime_error {
public:
    SourceError(const std::string& file, int line, const std::string& message)
        : std::runtime_error(Format(file, line, message)) {}

private:
    static std::string Format(const std::string& file, int line, const std::string& message) {
        if (line <= 0) return file + ": " + message;
        return file + ":" + std::to_string(line) + ": " + message;
    }
};
