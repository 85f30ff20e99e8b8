// The updater as the start menu's UpdaterService: Updater derives from it.
#include <memory>

#include "app/services/registry.h"
#include "app/updater.h"
#include "contracts/updater_service.h"

std::unique_ptr<UpdaterService> makeUpdater() { return std::make_unique<zt::Updater>(); }
