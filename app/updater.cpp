// The updater's release check, download and installation.
#include "app/updater.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/json.h"
#include "app/previous_session.h"
#include "platform/fatal.h"
#include "platform/files.h"
#include "platform/files_private.h"
#include "platform/https_get.h"
#include "protocol/sha256.h"

namespace zt {

namespace fs = std::filesystem;

namespace {

// The release answer is cut off once the collected text reaches this many bytes (2 MiB).
constexpr std::size_t kAnswerLimit = 0x200000;
// How far the bytes received may go past the announced total of all asset sizes (1 MiB).
constexpr std::uint64_t kOversize = 0x100000;
// The largest program a release can hold: the cap of an asset that announces no size.
constexpr std::uint64_t kUnsizedCap = 256ull << 20;
// Mode for a new program when the old one's mode cannot be read: owner read, write and execute;
// others read and execute.
constexpr unsigned kProgramMode = 0755;
constexpr char kProgramAsset[] = "Zorbo2";
constexpr char kServerAsset[] = "Zorbo2-Server";

// Requires a '/' and allows only letters, digits, '-', '.', '_' and '/', so no other characters
// reach the request URL.
bool validRepository(const std::string& repository) {
    if (repository.empty() || repository.find('/') == std::string::npos) return false;
    for (const char c : repository) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                        c == '.' || c == '/' || c == '_';
        if (!ok) return false;
    }
    return true;
}

std::string withoutLeadingV(const std::string& tag) {
    return !tag.empty() && (tag[0] == 'v' || tag[0] == 'V') ? tag.substr(1) : tag;
}

// Only A-F are lowered, which is enough to compare a digest with sha256OfFile's lowercase output.
std::string lowerHex(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if (c >= 'A' && c <= 'F') c = char(c - 'A' + 'a');
    return out;
}

bool exists(const std::string& path) {
    std::error_code error;
    // An error counts as not there.
    return fs::exists(path, error);
}

void removeQuietly(const std::string& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

std::string folderOf(const std::string& path) {
    const fs::path folder = fs::path(path).parent_path();
    return folder.empty() ? std::string(".") : folder.string();
}

// The rename and then the folder's entries on the disk, so that a power cut leaves one of
// the two programs under the name.
bool renameReplacing(const std::string& from, const std::string& to) {
    std::error_code error;
    fs::rename(from, to, error);
    // The folder is synced only after a rename that worked.
    if (!error) syncToDisk(folderOf(to));
    return !error;
}

// `copy` becomes a second name of `path` (a copy where linking fails), replacing a file there.
bool keepCopy(const std::string& path, const std::string& copy) {
    std::error_code error;
    // Any earlier copy is removed first, since a hard link cannot be made over an existing name;
    // if it is still there, give up.
    fs::remove(copy, error);
    if (exists(copy)) return false;
    fs::create_hard_link(path, copy, error);
    // When linking fails, a full copy is tried; false only when both fail.
    if (error && !(fs::copy_file(path, copy, fs::copy_options::overwrite_existing, error) && !error)) return false;
    syncToDisk(copy);
    syncToDisk(folderOf(copy));
    return true;
}

bool looksLikeProgram(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char magic[4] = {};
    in.read(magic, 4);
    // Needs the four ELF header bytes, so a short or non-ELF file is refused even when its
    // checksum matched.
    return in.gcount() == 4 && magic[0] == 0x7F && magic[1] == 'E' && magic[2] == 'L' && magic[3] == 'F';
}

}  // namespace

UpdateSettings defaultUpdateSettings() {
    const ServiceAddresses addresses = serviceAddresses();
    return UpdateSettings{addresses.apiBase, addresses.webBase, addresses.caFile, programPath(), {}};
}

// Drops a leading v and everything from the first '-' or '+', then splits on dots with atol:
// "v1.10.2-beta" gives {1, 10, 2}; an empty rest gives {0}, a non-numeric part 0.
std::vector<long> parseVersion(const std::string& text) {
    std::string rest = withoutLeadingV(text);
    rest = rest.substr(0, rest.find_first_of("-+"));
    std::vector<long> numbers;
    if (rest.empty()) return {0};
    std::size_t from = 0;
    for (;;) {
        const std::size_t dot = rest.find('.', from);
        numbers.push_back(std::atol(rest.substr(from, dot - from).c_str()));
        if (dot == std::string::npos) break;
        from = dot + 1;
    }
    return numbers;
}

// The shorter list is padded with zeros, so "1.2" equals "1.2.0"; numbers compare one by one, so
// "0.10" is newer than "0.9".
bool isNewerVersion(const std::string& offered, const std::string& current) {
    std::vector<long> a = parseVersion(offered), b = parseVersion(current);
    const std::size_t n = std::max(a.size(), b.size());
    a.resize(n, 0);
    b.resize(n, 0);
    for (std::size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return a[i] > b[i];
    return false;
}

bool sha256OfFile(const std::string& path, std::string& hex) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    Sha256 hash;
    std::vector<char> block(65536);
    // Reads 64 KiB blocks; the bytes of the last partial block are still hashed before end of file
    // ends the loop.
    while (in) {
        in.read(block.data(), std::streamsize(block.size()));
        if (in.gcount() > 0) hash.update(block.data(), std::size_t(in.gcount()));
        if (in.bad()) return false;
    }
    static const char digits[] = "0123456789abcdef";
    hex.clear();
    for (const std::uint8_t byte : hash.final()) {
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    return true;
}

// Keeps the scheme and host of webBase and drops any path after them; without "://" the whole text
// is kept.
std::string downloadPrefix(const std::string& webBase, const std::string& repository) {
    const std::size_t scheme = webBase.find("://");
    const std::size_t hostEnd = scheme == std::string::npos ? std::string::npos : webBase.find('/', scheme + 3);
    return webBase.substr(0, hostEnd) + "/" + repository + "/releases/download/";
}

Updater::Updater(UpdateSettings settings) : settings_(std::move(settings)) {}

Updater::~Updater() {
    stop_.store(true);  // a running transfer ends at its next chunk or progress call
    joinWorker();
}

template <typename Work>
void Updater::startWorker(Work work) {
    // A worker that cannot start sets the failed state instead of leaving the state checking or
    // downloading.
    if (!worker_.start([work] { work(); })) fail("the update could not start");
}

void Updater::startCheck(const std::string& repository, const std::string& version) {
    const int now = state.load();
    // A running check or download is left alone; a finished worker is joined before a new one
    // starts.
    if (now == kChecking || now == kDownloading) return;
    joinWorker();
    state.store(kChecking);
    startWorker([this, repository, version] { runCheck(repository, version); });
}

void Updater::startDownload() {
    // Only an offered release can be downloaded; progress starts again at 0.
    if (state.load() != kAvailable) return;
    joinWorker();
    progress.store(0);
    state.store(kDownloading);
    startWorker([this] { runDownload(); });
}

void Updater::joinWorker() {
    // Skipped on the worker's own thread, which cannot join itself.
    if (worker_.joinable() && !worker_.isCurrent()) worker_.join();
}

void Updater::fail(const std::string& text) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        // The text is stored before the state changes, so a reader that sees kFailed also finds
        // its message.
        errorText_ = text;
    }
    state.store(kFailed);
}

std::string Updater::offeredVersion() const {
    std::lock_guard<std::mutex> hold(lock_);
    return offeredVersion_;
}

std::string Updater::errorText() const {
    std::lock_guard<std::mutex> hold(lock_);
    return errorText_;
}

std::vector<UpdateAsset> Updater::assets() const {
    std::lock_guard<std::mutex> hold(lock_);
    return assets_;
}

void Updater::runCheck(std::string repository, std::string version) {
    if (!validRepository(repository)) return fail("bad update address");
    std::string answer;
    long status = 0;
    const bool got = httpsGet(
        HttpsRequest{settings_.apiBase + "/repos/" + repository + "/releases/latest", "application/vnd.github+json",
                     settings_.caFile, &stop_},
        [&answer](const char* bytes, std::size_t count) {
            answer.append(bytes, count);
            return answer.size() < kAnswerLimit;
        },
        status);
    // A 404 is reported as no release yet; every other failure as GitHub being out of reach.
    if (!got) return fail(status == 404 ? "no release published yet" : "could not reach GitHub");
    JsonParser parser(answer);
    const JsonValue release = parser.parseValue(0);
    if (!parser.ok || release.kind != JsonValue::Object) return fail("unreadable answer from GitHub");
    const std::string tag = release.stringMember("tag_name");
    if (tag.empty()) return fail("release without a version");
    // An equal or older tag ends the check as up to date.
    if (!isNewerVersion(tag, version)) return state.store(kUpToDate);
    const std::string program = settings_.programPath;
    if (program.empty()) return fail("cannot find this program");
    const std::string prefix = downloadPrefix(settings_.webBase, repository);
    // The server program is looked for beside this program and is updated only when it is already
    // there.
    const std::string server = (fs::path(program).parent_path() / kServerAsset).string();
    std::vector<UpdateAsset> list;
    bool haveProgram = false;
    const JsonValue* assets = release.member("assets");
    if (assets && assets->kind == JsonValue::Array) {
        for (const JsonValue& element : assets->elements) {
            UpdateAsset asset;
            asset.name = element.stringMember("name");
            asset.url = element.stringMember("browser_download_url");
            const std::string digest = element.stringMember("digest");
            const JsonValue* size = element.member("size");
            // A missing, non-numeric or non-positive size becomes 0, which the download treats as
            // unsized.
            asset.size = size && size->kind == JsonValue::Number && size->number > 0 ? std::uint64_t(size->number) : 0;
            if (asset.name == kProgramAsset) {
                asset.target = program;
                haveProgram = true;
            } else if (asset.name == kServerAsset && exists(server)) {
                asset.target = server;
            } else {
                continue;
            }
            // Each kept asset must come from this repository's download prefix and carry "sha256:"
            // plus 64 hex digits (71 characters); a single bad asset fails the whole check.
            if (asset.url.rfind(prefix, 0) != 0 || digest.size() != 71 || digest.rfind("sha256:", 0) != 0)
                return fail("release has no checksum");
            asset.sha256 = lowerHex(digest.substr(7));
            asset.newTarget = asset.target + ".new";
            list.push_back(asset);
        }
    }
    // The program asset is required; the server asset is optional.
    if (!haveProgram) return fail("release has no Zorbo2");
    {
        std::lock_guard<std::mutex> hold(lock_);
        // Both are stored under the lock before the state becomes kAvailable, so readers never see
        // the state before the list.
        offeredVersion_ = withoutLeadingV(tag);
        assets_ = list;
    }
    state.store(kAvailable);
}

void Updater::runDownload() {
    const std::vector<UpdateAsset> list = assets();
    std::uint64_t total = 0, received = 0;
    // Unsized assets add 0 to the total.
    for (const UpdateAsset& asset : list) total += asset.size;
    for (const UpdateAsset& asset : list) {
        // Owner-only and made new until it is checked: nobody can prepare or swap the file.
        PrivateFile file;
        if (!file.create(asset.newTarget)) return fail("the game folder is not writable");
        std::uint64_t assetReceived = 0;
        bool fileGood = true;
        long status = 0;
        const bool got = httpsGet(
            HttpsRequest{asset.url, "application/octet-stream", settings_.caFile, &stop_},
            [&](const char* bytes, std::size_t count) {
                fileGood = fileGood && file.write(bytes, count);
                received += count;
                assetReceived += count;
                // Progress stays at most 99 until every asset is checked: 30 MB of 40 received
                // gives 75.
                if (total != 0) progress.store(int(std::min<std::uint64_t>(99, received * 100 / total)));
                // An unsized asset is capped on its own at 256 MiB; otherwise all bytes so far may
                // pass the announced total by at most kOversize; returning false stops the
                // transfer.
                const bool withinSize =
                    asset.size == 0 ? assetReceived <= kUnsizedCap : received <= total + kOversize;
                return fileGood && withinSize;
            },
            status);
        // Flushed before it can ever be renamed over the program.
        fileGood = file.syncAndClose() && fileGood;
        if (!got || !fileGood) {
            removeQuietly(asset.newTarget);
            // fileGood false means a write or the final sync failed, reported as no room;
            // otherwise the transfer itself failed or was stopped.
            return fail(fileGood ? "download failed" : "no room to save the update");
        }
        std::string digest;
        // First the hash, then the ELF check; any mismatch deletes the .new file.
        if (!sha256OfFile(asset.newTarget, digest) || digest != asset.sha256 || !looksLikeProgram(asset.newTarget)) {
            removeQuietly(asset.newTarget);
            return fail("download did not match its checksum");
        }
        // Checked: it takes the mode of the program it replaces.
        unsigned mode = kProgramMode;
        // The replaced program's mode is kept when it can be read, otherwise 0755 is used.
        if (!filePermissions(asset.target, mode)) mode = kProgramMode;
        if (!setFilePermissions(asset.newTarget, mode)) {
            removeQuietly(asset.newTarget);
            return fail("the game folder is not writable");
        }
    }
    progress.store(100);
    // Reached only after every asset has been downloaded and checked.
    state.store(kDownloaded);
}

bool Updater::apply(std::string& error) {
    if (state.load() != kDownloaded) {
        error = "nothing downloaded";
        return false;
    }
    const std::vector<UpdateAsset> list = assets();
    std::size_t installed = 0;
    // For each asset, the current target is kept as .old first, then .new is renamed over it; the
    // loop stops at the first failure.
    for (; installed < list.size(); ++installed) {
        const UpdateAsset& a = list[installed];
        const std::string old = a.target + ".old";
        std::error_code failure;
        const bool present = fs::exists(a.target, failure);
        // A target that is not there needs no .old copy; an error while checking stops the
        // install.
        if (failure || (present && !keepCopy(a.target, old))) {
            error = "could not replace the old program";
            break;
        }
        step("old kept");
        if (!renameReplacing(a.newTarget, a.target)) {
            // The target is still the old program, so its .old copy is dropped.
            if (present) removeQuietly(old);
            error = "could not put the new program in place";
            break;
        }
        step("new in place");
    }
    if (installed == list.size()) return true;
    // Rollback of the assets already installed: the new program goes back to .new (linked or
    // copied, else renamed), then .old is renamed over the target.
    for (std::size_t i = 0; i < installed; ++i) {
        const UpdateAsset& a = list[i];
        if (!keepCopy(a.target, a.newTarget)) renameReplacing(a.target, a.newTarget);
        renameReplacing(a.target + ".old", a.target);
    }
    return false;
}

// Removes the .old and .new files of the program and the server whether or not an update ran;
// errors are ignored.
void Updater::removeUpdateLeftovers() {
    const std::string& program = settings_.programPath;
    if (program.empty()) return;
    const std::string server = (fs::path(program).parent_path() / kServerAsset).string();
    for (const std::string& path : {program, server}) {
        removeQuietly(path + ".old");
        removeQuietly(path + ".new");
    }
}

}  // namespace zt
