// The window's input state turned into the pad word.
#include "app/live_pad.h"

#include "app/pad_input.h"
#include "app/window_input.h"

// The reader holds all four arguments by reference, so they must outlive it. It checks the
// conditions again at every call, so it returns none from the first call after the window goes
// away.
LivePadReader makeLivePadReader(const GameWindow& window, const RuntimeOptions& options, const LaunchOptions& launch,
                                const Environment& environment) {
    return [&window, &options, &launch, &environment]() -> std::optional<std::uint16_t> {
        if (launch.captureFrame != 0 || launch.hidden || environment.has(env::kNoInput) || !window.exists()) {
            return std::nullopt;
        }
        return readPad(readWindowInput(window.handle()), options.bindings);
    };
}
