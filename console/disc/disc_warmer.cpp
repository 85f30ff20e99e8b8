// Construction of the disc and the file-cache warmers: one detached thread per large host
// file, started on the file's first cache miss.
#include <system_error>

#include "console/disc/virtual_disc.h"
#include "platform/thread.h"

namespace psx {

VirtualDisc::VirtualDisc()
    : launchWarmer([](const std::string& path) { zt::startDetachedThread([path] { prefetchFileThread(path); }); }) {}

VirtualDisc::~VirtualDisc() = default;

void VirtualDisc::startPrefetch(i32 file) {
    const DiscEntry& entry = entries[file];
    if (entry.inBundle || entry.size < kWarmMinSize || entry.size > kWarmMaxSize) return;
    if (!prefetched.insert(file).second) return;
    if (!launchWarmer) return;
    try {
        launchWarmer(entry.source);
    } catch (const std::system_error&) {
        // No thread to spare: the game reads the file cold.
    }
}

void prefetchFileThread(std::string path) {
    try {
        std::ifstream in(path, std::ios::binary);
        std::vector<char> buffer(1048576);
        while (in.good()) in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    } catch (const std::exception&) {
        // A warmer only helps; whatever stops it must not end the program.
    }
}

}  // namespace psx
