// The other players of the room as the player panel and the notices follow them.
#pragma once
#include <vector>

#include "contracts/roster_event.h"
#include "contracts/tracked_player.h"
#include "protocol/datagram.h"

class RosterTrackerService {
public:
    virtual ~RosterTrackerService() = default;

    std::vector<TrackedPlayer> players;  // sorted by slot

    // Compares the states with the tracked players, appends events and updates the rows.
    virtual void update(const std::vector<PlayerState>& states, double now, std::vector<RosterEvent>& events) = 0;
};
