// The room list's and the waiting room's events, joining a room and a refused password.
#include "ui/room_list.h"
#include "ui/text_entry.h"

#include <algorithm>

#include "protocol/room_key.h"

// The rendezvous and directory texts are copied once here, so joins use these copies even after
// joinRoom rewrites the settings.
RoomList::RoomList(Setup setup) : setup_(std::move(setup)) {
    rendezvous_ = setup_.settings->rendezvous;
    directory_ = setup_.settings->directory;
    // An empty room in the settings shows as the "PUBLIC" waiting room.
    waitingRoom_ = setup_.settings->room.empty() ? "PUBLIC" : setup_.settings->room;
}

void RoomList::openRoomList(bool local) {
    local_ = local;
    // A local list opens the sources with empty rendezvous and directory texts.
    setup_.sources->open(local ? std::string() : rendezvous_, local ? std::string() : directory_);
    mode_ = 1;
    rows_.clear();
    selection_ = 0;
    scroll_ = 0;
    naming_ = false;
    asking_ = false;
    setup_.message->clear();
}

void RoomList::refresh(double seconds) {
    if (mode_ != 1) return;
    // The rows are rebuilt whole each frame, so selection_ is only a position; afterEvents pulls
    // it back in range.
    setup_.sources->poll(seconds);
    // A stopped directory client keeps its last lists: the local list leaves them out.
    rows_ = local_ ? collectRoomEntries(setup_.sources->browsedRooms(), {}, {})
                   : collectRoomEntries(setup_.sources->browsedRooms(), setup_.sources->directoryRooms(),
                                        setup_.sources->servers());
}

void RoomList::joinRoom(const std::string& roomName, const RoomListEntry* entry, const std::string& password,
                        double seconds) {
    OnlineSettings& settings = *setup_.settings;
    // Every field of the settings is set again on each join, so nothing from an earlier join
    // carries over.
    settings.name = setup_.playerName();
    settings.enabled = true;
    settings.room = roomName.empty() ? "PUBLIC" : roomName;
    settings.rendezvous = local_ ? std::string() : rendezvous_;
    settings.directory = local_ ? std::string() : directory_;
    settings.seeds.clear();
    settings.joinThroughDirectory = false;
    settings.password = password;
    // A null entry means the player is creating the room.
    creating_ = entry == nullptr;
    if (!local_ && entry != nullptr) {
        // An entry's own rendezvous wins; otherwise a directory-listed room with members and a
        // directory text is joined through its members' endpoints as seeds.
        if (!entry->rendezvous.empty()) {
            settings.rendezvous = entry->rendezvous;
        } else if (entry->listed && !entry->endpoints.empty() && !directory_.empty()) {
            for (const Endpoint& e : entry->endpoints) settings.seeds.push_back(formatEndpoint(e));
            settings.joinThroughDirectory = true;
        }
    }
    // Online with no rendezvous yet, the first directory server's address is used; with no servers
    // it stays empty.
    if (!local_ && settings.rendezvous.empty()) {
        const std::vector<DirectoryServer> servers = setup_.sources->servers();
        if (!servers.empty()) settings.rendezvous = servers.front().address;
    }
    waitingRoom_ = settings.room;
    // The session's room key is not 0 exactly when the password is not empty.
    const bool locked = !password.empty();
    std::string error;
    // On failure `error` holds the text shown on the message line.
    const bool started = setup_.session->start(settings, error);
    // Only the session's room key is kept: the typed password goes from memory.
    wipeSecret(settings.password);
    // `password` may be this same password_, as from the password prompt, which is why the locked
    // flag is taken before the wipe.
    wipeSecret(password_);
    // A failed start stays in mode 1 with the browser and directory still running.
    if (!started) {
        *setup_.message = error;
        return;
    }
    // Only a started session closes the browser, stops the directory and enters the waiting room.
    setup_.sources->closeBrowser();
    setup_.sources->stopDirectory();
    locked_ = locked;
    mode_ = 2;
    rows_.clear();
    enteredAt_ = seconds;
    setup_.message->clear();
}

std::optional<StartMenuResult> RoomList::handle(const LobbyEvent& event, double seconds) {
    // Events in mode 0 give no result and change nothing.
    if (mode_ == 2) return handleWaiting(event);
    if (mode_ != 1) return std::nullopt;
    if (asking_) {
        handlePassword(event, seconds);
    } else if (naming_) {
        handleName(event);
    } else {
        handleList(event, seconds);
    }
    return std::nullopt;
}

namespace {

// Printable ASCII without the space, '!' to '~'.
bool isPasswordChar(char c) { return c >= '!' && c <= '~'; }

}  // namespace

void RoomList::handlePassword(const LobbyEvent& event, double seconds) {
    // When typeInto reports the event used, it goes no further.
    if (typeInto(password_, event, kRoomPasswordMax, isPasswordChar)) return;
    switch (event.type) {
    case kLobbyEscape:
        asking_ = false;
        break;
    case kLobbyEnter:
        // When creating, an empty password is accepted and makes an open room.
        if (forCreating_) {
            asking_ = false;
            joinRoom(newName_, nullptr, password_, seconds);
        } else if (password_.empty()) {
            *setup_.message = "TYPE THE PASSWORD";
        } else {
            asking_ = false;
            // joinRoom gets a local copy of the row saved when the prompt opened, not a row of the
            // current list.
            const RoomListEntry entry = pending_;
            joinRoom(entry.name, &entry, password_, seconds);
        }
        break;
    default:
        break;
    }
}

void RoomList::handleName(const LobbyEvent& event) {
    if (typeInto(newName_, event, kRoomNameMax, isNameChar)) return;
    switch (event.type) {
    case kLobbyEscape:
        naming_ = false;
        break;
    case kLobbyEnter:
        while (!newName_.empty() && newName_.back() == ' ') newName_.pop_back();
        if (newName_.empty()) {
            *setup_.message = "GIVE THE ROOM A NAME";
            break;
        }
        naming_ = false;
        // A named room goes on to the password prompt in its creating form.
        asking_ = true;
        forCreating_ = true;
        password_.clear();
        setup_.message->clear();
        break;
    default:
        break;
    }
}

void RoomList::handleList(const LobbyEvent& event, double seconds) {
    const int count = static_cast<int>(rows_.size());
    switch (event.type) {
    case kLobbyUp:
        // No rows yet in the frame in which the list opened: nothing to move over.
        if (count > 0) selection_ = (selection_ - 1 + count) % count;
        break;
    case kLobbyDown:
        if (count > 0) selection_ = (selection_ + 1) % count;
        break;
    case kLobbyEscape:
        // Escape returns to the start screen and closes the browser.
        setup_.sources->closeBrowser();
        mode_ = 0;
        rows_.clear();
        setup_.message->clear();
        break;
    case kLobbyEnter: {
        if (selection_ < 0 || selection_ >= count) break;
        // A copy, so a server row's rendezvous can be set without changing rows_.
        RoomListEntry row = rows_[static_cast<std::size_t>(selection_)];
        if (row.kind == 0) {
            newName_ = randomRoomName();
            naming_ = true;
            setup_.message->clear();
        } else if (row.kind == 2) {
            // The server's address becomes the entry's rendezvous, which joinRoom prefers when
            // online.
            row.rendezvous = row.serverAddress;
            joinRoom(row.name, &row, "", seconds);
        } else if (row.locked) {
            pending_ = row;
            asking_ = true;
            forCreating_ = false;
            password_.clear();
            setup_.message->clear();
        } else {
            joinRoom(row.name, &row, "", seconds);
        }
        break;
    }
    default:
        break;
    }
}

std::optional<StartMenuResult> RoomList::handleWaiting(const LobbyEvent& event) {
    if (event.type == kLobbyEnter) {
        // Enter in the waiting room takes the player name again and plays online.
        setup_.settings->name = setup_.playerName();
        return StartMenuResult::kPlayOnline;
    }
    if (event.type == kLobbyEscape) {
        setup_.session->leave();
        // Escape leaves the session and reopens the same kind of list, local or online.
        openRoomList(local_);
    }
    return std::nullopt;
}

void RoomList::afterEvents() {
    if (mode_ == 2) {
        setup_.session->pump();
        // A refused password reopens the list; the message is set after openRoomList because that
        // call clears it.
        if (setup_.session->status().passwordRejected) {
            setup_.session->leave();
            openRoomList(local_);
            *setup_.message = creating_ ? "THAT ROOM EXISTS - ANOTHER PASSWORD" : "WRONG PASSWORD";
        }
        return;
    }
    if (mode_ != 1) return;
    const int count = static_cast<int>(rows_.size());
    // An empty list keeps selection 0; otherwise selection_ is clamped to the last row.
    selection_ = count == 0 ? 0 : std::clamp(selection_, 0, count - 1);
    if (selection_ < scroll_) scroll_ = selection_;
    // Keeps the selection inside the window: selection 7 with scroll 0 gives scroll 3, showing
    // rows 3 to 7.
    if (selection_ >= scroll_ + kRoomRowsShown) scroll_ = selection_ - (kRoomRowsShown - 1);
}
