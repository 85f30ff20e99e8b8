// The updater: checks the project's latest release, downloads the newer programs beside the
// old ones as ".new" files, verifies them and swaps them in.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "contracts/updater_service.h"
#include "platform/thread.h"

namespace zt {

struct UpdateAsset {
    std::string name;
    std::string url;
    std::string sha256;  // 64 lower-case hex digits
    std::uint64_t size = 0;
    std::string target;
    std::string newTarget;  // target + ".new"
};

// The updater's addresses; the defaults are the program's, tests point them at a local server.
struct UpdateSettings {
    std::string apiBase;      // "https://host[:port]"
    std::string webBase;      // "https://host[:port]/"
    std::string caFile;       // empty: the system's authorities
    std::string programPath;  // the running program
    // Called at each step of an installation ("old kept", "new in place"); tests stop there.
    std::function<void(const char* step)> onStep;
};
UpdateSettings defaultUpdateSettings();

class Updater : public UpdaterService {
public:
    explicit Updater(UpdateSettings settings = defaultUpdateSettings());
    ~Updater() override;
    Updater(const Updater&) = delete;
    Updater& operator=(const Updater&) = delete;

    void removeUpdateLeftovers() override;
    void startCheck(const std::string& repository, const std::string& version) override;
    void startDownload() override;
    bool apply(std::string& error) override;
    std::string offeredVersion() const override;
    std::string errorText() const override;

    void joinWorker();
    void fail(const std::string& text);
    std::vector<UpdateAsset> assets() const;

private:
    void runCheck(std::string repository, std::string version);
    void runDownload();
    template <typename Work>
    void startWorker(Work work);
    void step(const char* what) const {
        if (settings_.onStep) settings_.onStep(what);
    }

    UpdateSettings settings_;
    mutable std::mutex lock_;
    std::string offeredVersion_;
    std::string errorText_;
    std::vector<UpdateAsset> assets_;
    zt::StackThread worker_;
    std::atomic<bool> stop_{false};
};

std::vector<long> parseVersion(const std::string& text);
bool isNewerVersion(const std::string& offered, const std::string& current);
bool sha256OfFile(const std::string& path, std::string& hex);
// The download prefix of a repository: the web base's scheme, host and port, "/", the
// repository and "/releases/download/".
std::string downloadPrefix(const std::string& webBase, const std::string& repository);

}  // namespace zt
