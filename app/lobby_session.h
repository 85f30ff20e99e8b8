// The online session as the start menu's room list and waiting room see it.
#pragma once
#include "ui/room_list.h"

#include <memory>

class OnlineSessionService;

std::unique_ptr<WaitingRoomSession> makeLobbySession(OnlineSessionService& online);
