// The disc-image import and the setup screen as the program's SetupService.
#include <memory>

#include "app/services/registry.h"
#include "app/setup_loop.h"
#include "contracts/setup_service.h"
#include "ui/disc_import.h"

namespace {

// Holds no state. Each override passes its arguments in the same order to the free function of the
// same name and returns that function's result.
class SetupAdapter final : public SetupService {
public:
    ImportResult importDiscImage(const std::string& image, const std::string& ntscFolder, const Progress& progress,
                                 const std::string& palFolder, const psx::GameRelease* required) override {
        // The leading :: selects the global function. Without it, the name would find this member
        // and the call would recurse.
        return ::importDiscImage(image, ntscFolder, progress, palFolder, required);
    }
    SetupResult runSetupScreen(const std::string& programFolder, bool filesMissing, bool hidden,
                               const ScriptSteps& script) override {
        return ::runSetupScreen(programFolder, filesMissing, hidden, script);
    }
};

}  // namespace

// Each call builds a new stateless adapter owned by the caller.
std::unique_ptr<SetupService> makeSetup() { return std::make_unique<SetupAdapter>(); }
