// The room list's rows: the merge of browser and directory rooms, their order, the servers.
#include "ui/room_list.h"

#include <gtest/gtest.h>

namespace {

BrowsedRoom browsed(const char* name, int players, bool locked = false) {
    BrowsedRoom r;
    r.name = name;
    r.players = players;
    r.locked = locked;
    return r;
}

// The rendezvous is empty by default. In the screens an empty rendezvous makes a join seed the
// room's members.
DirectoryRoom listed(const char* name, int players, const char* rendezvous = "", bool locked = false) {
    DirectoryRoom r;
    r.name = name;
    r.players = players;
    r.rendezvous = rendezvous;
    r.locked = locked;
    return r;
}

std::vector<std::string> names(const std::vector<RoomListEntry>& rows) {
    std::vector<std::string> list;
    for (const RoomListEntry& r : rows) list.push_back(r.name);
    return list;
}

// Spaces are removed and letters upper-cased, while digits, '-' and '_' are kept. An empty name
// stays empty.
TEST(RoomList, NormalisedNames) {
    EXPECT_EQ(normaliseRoomName("Room 12"), "ROOM12");
    EXPECT_EQ(normaliseRoomName(" a b-c_9 "), "AB-C_9");
    EXPECT_EQ(normaliseRoomName(""), "");
}

TEST(RoomList, DirectoryRoomMergesIntoTheBrowsedRoomOfTheSameName) {
    // "ROOM12" from the directory matches "Room 12" once normalised, so the two become one row.
    const auto rows = collectRoomEntries({browsed("Room 12", 1), browsed("OTHER", 2)},
                                         {listed("ROOM12", 3, "1.2.3.4:27777", true)}, {});
    ASSERT_EQ(rows.size(), 3u);
    // Row 0 is always the create row, kind 0, ahead of every room.
    EXPECT_EQ(rows[0].kind, 0u);
    // The merged row keeps the browsed name but takes the directory's player count, lock and
    // rendezvous, and is marked listed.
    EXPECT_EQ(rows[1].name, "Room 12");
    EXPECT_EQ(rows[1].players, 3);
    EXPECT_TRUE(rows[1].listed);
    EXPECT_TRUE(rows[1].locked);
    EXPECT_EQ(rows[1].rendezvous, "1.2.3.4:27777");
    EXPECT_EQ(rows[2].name, "OTHER");
    EXPECT_FALSE(rows[2].listed);
}

TEST(RoomList, EqualCountsKeepTheirOrderAndServersComeLast) {
    DirectoryServer server;
    server.name = "EU";
    server.players = 9;
    server.address = "5.6.7.8:27777";
    // After the create row, rooms sort by players from most to fewest. Rooms with equal counts
    // keep their order, browsed before directory, so B, A and D keep theirs. Servers come last.
    const auto rows = collectRoomEntries({browsed("B", 2), browsed("A", 2), browsed("C", 1)},
                                         {listed("D", 2), listed("E", 5), listed("a", 1)}, {server});
    EXPECT_EQ(names(rows), (std::vector<std::string>{"", "E", "B", "A", "D", "C", "EU"}));
    // "a" normalises like "A", so it merges, and max(2, 1) = 2 players is kept.
    EXPECT_EQ(rows[3].players, 2);  // "a" merged into "A", the larger count kept
    EXPECT_EQ(rows.back().kind, 2u);
    EXPECT_EQ(rows.back().serverAddress, "5.6.7.8:27777");
}

TEST(RoomList, FindGivesTheFirstMatchOrNone) {
    std::vector<RoomListEntry> rows(3);
    rows[1].name = "x y";
    rows[2].name = "XY";
    // The lookup compares normalised names: "X Y" matches row 1, "x y", before row 2, "XY". A name
    // matching no row gives no index.
    EXPECT_EQ(findRoomListEntry(rows, listed("X Y", 0)), std::optional<std::size_t>(1));
    EXPECT_FALSE(findRoomListEntry(rows, listed("Z", 0)).has_value());
}

}  // namespace
