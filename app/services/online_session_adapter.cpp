// The online session of online/ as the game program's online service.
#include <memory>

#include "app/services/registry.h"
#include "online/online_session.h"

std::unique_ptr<OnlineSessionService> makeOnlineSession(psx::Platform& machine) {
    return std::make_unique<OnlineSession>(machine);
}
