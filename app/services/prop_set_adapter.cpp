// The prop set of render/ as the game program's props service.
#include <memory>

#include "app/services/registry.h"
#include "render/prop_set.h"

std::unique_ptr<PropSetService> makePropSet(psx::Platform& machine) {
    return std::make_unique<PropSet>(machine);
}
