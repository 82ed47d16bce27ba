// The files a session writes never go over the files it reads: an output named as the
// input script, the config file or another output is refused before anything is opened.
#pragma once
#include <string>

#include "host/settings/host_settings.h"

namespace host {

// "" when every output is a file of its own; else one line naming the output, its path and
// the file it is the same as. Files are compared by device and inode after following
// links; an output that does not exist yet by its absolute path. Devices and pipes (the
// null device, a terminal) may be named by several outputs.
std::string OutputOverInput(const HostSettings& settings);

}  // namespace host
