// The unattended-run script of the start menu: one step a frame.
#include "ui/start_menu.h"

LobbyScriptRunner::Frame LobbyScriptRunner::step(std::vector<LobbyEvent>& queue) {
    Frame frame;
    // While a wait counts down, each call uses one frame and queues nothing.
    if (wait_ > 0) {
        --wait_;
        return frame;
    }
    // Once past the last step, every call returns an empty Frame.
    if (position_ >= steps_.size()) return frame;
    const std::string& step = steps_[position_++];
    const auto add = [&queue](int type) { queue.push_back(LobbyEvent{type, 0}); };
    // A step matching none of these is used up and does nothing.
    if (step == "up") {
        add(kLobbyUp);
    } else if (step == "down") {
        add(kLobbyDown);
    } else if (step == "enter") {
        add(kLobbyEnter);
    } else if (step == "esc") {
        add(kLobbyEscape);
    } else if (step == "back") {
        add(kLobbyBackspace);
    } else if (step == "shot") {
        frame.shot = true;
    } else if (step == "exit") {
        frame.exit = true;
    } else if (step.rfind("wait:", 0) == 0) {
        // Decimal digits only; anything else waits 0 frames.
        long frames = 0;
        for (char c : step.substr(5)) {
            // The cap stops frames*10 from overflowing. "wait:30" waits 30 frames; "wait:3x" waits
            // 3.
            if (c < '0' || c > '9' || frames > 100000000) break;
            frames = frames * 10 + (c - '0');
        }
        wait_ = frames;
    } else if (step.rfind("text:", 0) == 0) {
        // One character event per byte: "text:ab" queues 'a' then 'b' in the same frame.
        for (char c : step.substr(5)) queue.push_back(LobbyEvent{kLobbyCharacter, c});
    }
    return frame;
}
