// The prop set of render/ as the game program's props service.
#include <memory>

#include "render/prop_set.h"

std::unique_ptr<PropSetService> makePropSetAdapter(psx::Platform& machine) {
    return std::make_unique<PropSet>(machine);
}
