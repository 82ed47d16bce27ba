#include "support/net_game.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace support {

void CopyHostGame(const TempDir& dir) {
    CopyBuiltGame(dir);
    dir.Write("options.dat", "PILLARS.MAP\r\n0\r\nscarlet\r\nindigo\r\n10\r\n480\r\n");
}

std::string WithoutWaits(std::string err) {
    const std::string line = "korvelt: waiting for the other player\n";
    for (size_t at; (at = err.find(line)) != std::string::npos;) err.erase(at, line.size());
    return err;
}

bool AwaitOutput(const TempDir& files, const char* file, const char* text, int seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (files.Read(file).find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

HostProcess StartHost(const std::string& game_dir, const char* script, const TempDir& files,
                      const std::map<std::string, std::string>& env) {
    files.Write("host.txt", script);
    std::map<std::string, std::string> variables = {{"KORVELT_VIDEO", "none"},
                                                    {"KORVELT_DIR", game_dir},
                                                    {"KORVELT_INPUT", files.path() + "/host.txt"}};
    for (const auto& [name, value] : env) variables[name] = value;
    variables["KORVELT_NET"] = "host:127.0.0.1:0";
    // Nothing of an earlier host's output is taken for this one's.
    files.Write("host.out", "");
    files.Write("host.err", "");
    HostProcess host;
    host.pid = StartBinary(game_dir, variables, files.path() + "/host.out",
                           files.path() + "/host.err");
    const char* const kWaiting = "waiting for a player on port ";
    AwaitOutput(files, "host.out", kWaiting);
    const std::string out = files.Read("host.out");
    const size_t at = out.find(kWaiting);
    if (at != std::string::npos) {
        const size_t from = at + std::strlen(kWaiting);
        host.port = out.substr(from, out.find('\n', from) - from);
    }
    return host;
}

RunResult AwaitHost(const HostProcess& host, const TempDir& files) {
    return WaitForRun(host.pid, files.path() + "/host.out", files.path() + "/host.err",
                      kRunTimeoutSeconds);
}

}  // namespace support
