// keepLoadedLibrariesResident through dl_iterate_phdr and RTLD_NODELETE.
#include "platform/libraries.h"

#include <dlfcn.h>
#include <link.h>

namespace zt {

void keepLoadedLibrariesResident() {
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            if (info->dlpi_name != nullptr && info->dlpi_name[0] != 0) {
                // A second reference that is never released; RTLD_NODELETE keeps it mapped.
                dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            }
            return 0;
        },
        nullptr);
}

}  // namespace zt
