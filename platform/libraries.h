// Shared libraries the window system, the graphics driver and the sound system load.
#pragma once

namespace zt {

// Keeps every shared library loaded so far in memory until the process ends, also when its
// user unloads it (the window system does so at shutdown). Leak reports then name the
// library a leak comes from.
void keepLoadedLibrariesResident();

}  // namespace zt
