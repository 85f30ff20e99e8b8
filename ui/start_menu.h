// The start screen of the start menu: rows, name entry, updater row, and its drawing.
// The window loop (runLobby) feeds it events and a clock; it draws into a UiRenderer.
#pragma once
#include "contracts/lobby_event.h"
#include "contracts/start_menu_result.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

class UiRenderer;
class UpdaterService;

enum StartMenuRow : int {
    kRowPlayOffline = 0,
    kRowPlayLocal = 1,
    kRowPlayOnline = 2,
    kRowName = 3,
    kRowRelease = 4,
    kRowQuit = 5,
    kRowUpdate = 6,
};

inline constexpr std::size_t kPlayerNameMax = 15;

// The number in decimal digits.
std::string toDecimalString(unsigned number);
// The player name to start with: the settings' name, else USERNAME, else USER, else "ZORBO".
std::string defaultPlayerName(const std::string& settingsName);

class StartMenu {
public:
    struct Setup {
        std::string playerName;
        std::string version;
        bool offerRelease = false;
        bool otherReleaseInstalled = false;
        int releaseId = 0;  // 0 NTSC-U, 1 PAL
        UpdaterService* updater = nullptr;
        // Enter on PLAY LOCAL (false) or PLAY ONLINE (true); none: the rows do nothing.
        std::function<void(bool everywhere)> openRoomList;
        // The message line shared with the other screens; none: the start screen's own.
        std::string* message = nullptr;
        // What the message line shows from the start (empty: nothing).
        std::string startMessage;
    };

    explicit StartMenu(Setup setup);

    std::vector<int> startMenuRows() const;
    void moveStartMenuSelection(int delta);
    // One event on the start screen; a result ends the start menu.
    std::optional<StartMenuResult> handle(const LobbyEvent& event);
    // The updater's part of a frame, after the events.
    std::optional<StartMenuResult> afterEvents();
    void draw(UiRenderer& ui, double seconds) const;

    int selection() const { return selection_; }
    int editing() const { return editing_; }
    const std::string& playerName() const { return name_; }
    const std::string& message() const { return setup_.message ? *setup_.message : message_; }
    bool watching() const { return watching_; }

private:
    bool updateRowVisible() const;
    std::string hint(int row) const;
    std::string label(int row) const;
    std::string& messageLine() { return setup_.message ? *setup_.message : message_; }

    Setup setup_;
    int selection_ = kRowPlayOnline;
    int editing_ = -1;
    std::string name_;
    std::string message_;
    bool watching_ = false;
};

// The steps of "--lobby-script", one a frame.
class LobbyScriptRunner {
public:
    explicit LobbyScriptRunner(std::vector<std::string> steps) : steps_(std::move(steps)) {}
    struct Frame {
        bool shot = false;
        bool exit = false;
    };
    // This frame's step: events go to `queue`.
    Frame step(std::vector<LobbyEvent>& queue);

private:
    std::vector<std::string> steps_;
    std::size_t position_ = 0;
    long wait_ = 0;
};
