// The online session of online/ as the game program's online service.
#include <memory>

#include "online/online_session.h"

std::unique_ptr<OnlineSessionService> makeOnlineSessionAdapter(psx::Platform& machine) {
    return std::make_unique<OnlineSession>(machine);
}
