// The updater: release check, download and installation of a newer program.
#pragma once
#include <atomic>
#include <string>

class UpdaterService {
public:
    virtual ~UpdaterService() = default;

    enum State : int {
        kIdle = 0,
        kChecking = 1,
        kUpToDate = 2,
        kAvailable = 3,
        kDownloading = 4,
        kDownloaded = 5,
        kFailed = 6,
    };
    // Read by the start menu every frame without the lock.
    std::atomic<int> state{kIdle};
    std::atomic<int> progress{0};  // download percentage

    // Deletes the leftovers of an earlier installation; called before startCheck.
    virtual void removeUpdateLeftovers() = 0;
    // Starts the release check on the worker (ignored while checking or downloading).
    virtual void startCheck(const std::string& repository, const std::string& version) = 0;
    // Only with an update available: starts the download on the worker.
    virtual void startDownload() = 0;
    // Installs the downloaded files; on false `error` says why and the programs are as they were.
    virtual bool apply(std::string& error) = 0;
    virtual std::string offeredVersion() const = 0;
    virtual std::string errorText() const = 0;
};
