// A temporary folder for one test, removed with everything in it at the end.
#pragma once
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>

namespace testsupport {

// Creates a uniquely named folder under the system temporary directory and removes it, with
// everything inside, when the object is destroyed, ignoring removal errors. The name joins the
// prefix, the steady clock's tick count and a process-wide atomic counter, so two folders made in
// the same tick still differ. Copying is deleted so that only one object removes the folder.
class TempFolder {
public:
    explicit TempFolder(const std::string& prefix = "zt") {
        static std::atomic<unsigned> counter{0};
        const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
        root_ = std::filesystem::temp_directory_path() /
                (prefix + "-" + std::to_string(ticks) + "-" + std::to_string(counter++));
        std::filesystem::create_directories(root_);
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::filesystem::path path(const std::string& relative = "") const {
        return relative.empty() ? root_ : root_ / relative;
    }
    std::string str(const std::string& relative = "") const { return path(relative).string(); }

private:
    std::filesystem::path root_;
};

}  // namespace testsupport
