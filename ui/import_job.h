// The setup screen's copy in the background: a worker thread runs the import and reports
// through atomic counters; the screen reads the result after it saw `done` and joined.
#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "platform/thread.h"
#include "ui/disc_import.h"

using DiscImporter = std::function<ImportResult(const std::string& image, const std::string& ntscFolder,
                                                const ImportProgress& progress, const std::string& palFolder,
                                                const psx::GameRelease* required)>;

struct ImportJob {
    std::atomic<u64> bytesDone{0};
    std::atomic<u64> bytesTotal{1};  // never 0, so it always divides
    std::atomic<bool> done{false};
    bool ok = false;
    std::string message;
    int files = 0;
    u64 totalBytes = 0;
    const psx::GameRelease* release = nullptr;
    std::string folder;
    zt::StackThread worker;

    ImportJob() = default;
    ImportJob(const ImportJob&) = delete;
    ImportJob& operator=(const ImportJob&) = delete;
    ~ImportJob();
};

// What the worker is started with; it owns and frees it.
struct ImportThreadArgs {
    ImportJob* job = nullptr;
    std::string imagePath;
    const psx::GameRelease* release = nullptr;  // the release the disc must be
    std::string americanFolder;
    std::string europeanFolder;
    DiscImporter importer;
};

// Resets the counters, joins an earlier worker and starts a new one. A thread that cannot
// start finishes the job at once with ok false and the reason.
void startImportWorker(ImportJob& job, std::unique_ptr<ImportThreadArgs> args);
