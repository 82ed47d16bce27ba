// Networked games of the real binary for the tests: a host started on loopback and any
// free port, which it names in its waiting line, and the waits on their output.
#pragma once
#include <sys/types.h>

#include <map>
#include <string>

#include "support/test_support.h"

namespace support {

// The host's game as built, with the fewest insects: the players' keys come at times the
// network decides, and a match cut short by an insect would leave the host's script
// pressing keys on the wrong screen.
void CopyHostGame(const TempDir& dir);

// Standard error without its lines of a wait for the other player: a side whose keys
// came late (a datagram lost, the other side still starting) may have said so.
std::string WithoutWaits(std::string err);

// Waits until a file under files holds the text, for up to seconds.
bool AwaitOutput(const TempDir& files, const char* file, const char* text, int seconds = 20);

// A host started headless (unless env says otherwise) with this script, on loopback and
// any free port, which the system chooses as it listens: the port is read from its waiting
// line. Its output goes to host.out and host.err in files.
struct HostProcess {
    pid_t pid = -1;
    std::string port;   // "" when no waiting line came
};
HostProcess StartHost(const std::string& game_dir, const char* script, const TempDir& files,
                      const std::map<std::string, std::string>& env);
RunResult AwaitHost(const HostProcess& host, const TempDir& files);

}  // namespace support
