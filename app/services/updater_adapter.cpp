// The updater as the start menu's UpdaterService: Updater derives from it.
#include <memory>

#include "contracts/updater_service.h"
#include "app/updater.h"

std::unique_ptr<UpdaterService> makeUpdaterAdapter() { return std::make_unique<zt::Updater>(); }
