// The shared texts and colours of ui/ as the game program's UiTextsService.
#include <memory>

#include "app/services/registry.h"
#include "contracts/ui_texts_service.h"
#include "online/player_colour.h"
#include "ui/ui_texts.h"

namespace {

class UiTextsAdapter final : public UiTextsService {
public:
    std::string levelName(i32 level) const override { return ::levelName(level); }
    std::string formatClock(double seconds) const override { return ::formatClock(seconds); }
    u32 playerColour(i32 slot) const override { return ::playerColour(slot); }
};

}  // namespace

std::unique_ptr<UiTextsService> makeUiTexts() { return std::make_unique<UiTextsAdapter>(); }
