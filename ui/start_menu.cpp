// The start screen's rows and events.
#include "ui/start_menu.h"

#include "contracts/updater_service.h"
#include "platform/upper_ascii.h"
#include "platform/user_name.h"
#include "ui/text_entry.h"

std::string toDecimalString(unsigned number) { return std::to_string(number); }

// An empty settings name falls back to environmentUserName(), and an empty result from that falls
// back to "ZORBO". The name is then cut to kPlayerNameMax (15) characters.
std::string defaultPlayerName(const std::string& settingsName) {
    std::string name = settingsName.empty() ? zt::environmentUserName() : settingsName;
    if (name.empty()) name = "ZORBO";
    if (name.size() > kPlayerNameMax) name.resize(kPlayerNameMax);
    return name;
}

// setup_ is declared before name_, so name_ copies the name that was just moved in. A start
// message is written through messageLine(), which can be the string shared with other screens.
StartMenu::StartMenu(Setup setup) : setup_(std::move(setup)), name_(setup_.playerName) {
    if (name_.size() > kPlayerNameMax) name_.resize(kPlayerNameMax);
    if (!setup_.startMessage.empty()) messageLine() = setup_.startMessage;
}

// Without an updater this row never shows.
bool StartMenu::updateRowVisible() const {
    if (setup_.updater == nullptr) return false;
    const int state = setup_.updater->state.load();
    return state == UpdaterService::kAvailable || state == UpdaterService::kDownloading;
}

// The update row comes first, then the four fixed rows, then RELEASE when offered, then QUIT. That
// gives 5 to 7 rows, and draw() picks its layout from the count.
std::vector<int> StartMenu::startMenuRows() const {
    std::vector<int> rows;
    if (updateRowVisible()) rows.push_back(kRowUpdate);
    rows.insert(rows.end(), {kRowPlayOffline, kRowPlayLocal, kRowPlayOnline, kRowName});
    if (setup_.offerRelease) rows.push_back(kRowRelease);
    rows.push_back(kRowQuit);
    return rows;
}

// A selection that is not among the rows, such as a hidden update row, counts as position 0.
// Adding count keeps a step of -1 from going negative: with 6 rows at position 0, (0 + 6 - 1) % 6
// = 5, which is QUIT.
void StartMenu::moveStartMenuSelection(int delta) {
    const std::vector<int> rows = startMenuRows();
    const int count = static_cast<int>(rows.size());
    int position = 0;
    for (int i = 0; i < count; ++i) {
        if (rows[i] == selection_) position = i;
    }
    selection_ = rows[(position + count + delta) % count];
}

std::optional<StartMenuResult> StartMenu::handle(const LobbyEvent& event) {
    if (editing_ == kRowName) {
        // typeInto takes characters and backspace, so only the other events reach the switch.
        // Escape here ends editing instead of quitting.
        if (typeInto(name_, event, kPlayerNameMax, isNameChar)) return std::nullopt;
        switch (event.type) {
        case kLobbyEnter:
        case kLobbyEscape:
            editing_ = -1;
            break;
        case kLobbyUp:
        case kLobbyDown:
            editing_ = -1;
            moveStartMenuSelection(event.type == kLobbyUp ? -1 : 1);
            break;
        default:
            break;
        }
        return std::nullopt;
    }
    switch (event.type) {
    case kLobbyUp:
    case kLobbyDown:
        moveStartMenuSelection(event.type == kLobbyUp ? -1 : 1);
        messageLine().clear();
        return std::nullopt;
    case kLobbyEscape:
        return StartMenuResult::kQuit;
    case kLobbyEnter:
        break;
    default:
        return std::nullopt;
    }
    messageLine().clear();
    switch (selection_) {
    case kRowPlayOffline:
        return StartMenuResult::kPlayOffline;
    case kRowPlayLocal:
    case kRowPlayOnline:
        if (setup_.openRoomList) setup_.openRoomList(selection_ == kRowPlayOnline);
        return std::nullopt;
    case kRowName:
        editing_ = kRowName;
        return std::nullopt;
    case kRowRelease:
        return StartMenuResult::kSwitchRelease;
    case kRowQuit:
        return StartMenuResult::kQuit;
    case kRowUpdate:
        // The download starts only from the available state. watching_ lets afterEvents follow the
        // download to its end.
        if (setup_.updater != nullptr && setup_.updater->state.load() == UpdaterService::kAvailable) {
            watching_ = true;
            setup_.updater->startDownload();
        }
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

std::optional<StartMenuResult> StartMenu::afterEvents() {
    if (setup_.updater != nullptr && watching_) {
        const int state = setup_.updater->state.load();
        // While watching, a finished download is returned on every frame until the caller acts on
        // it. A failure stops watching and shows the error in upper case.
        if (state == UpdaterService::kDownloaded) return StartMenuResult::kInstallUpdate;
        if (state == UpdaterService::kFailed) {
            watching_ = false;
            messageLine() = upperAscii("UPDATE FAILED: " + setup_.updater->errorText());
        }
    }
    // When the selected update row disappears, the selection moves to a row that stays visible.
    if (!updateRowVisible() && selection_ == kRowUpdate) selection_ = kRowPlayOnline;
    return std::nullopt;
}
