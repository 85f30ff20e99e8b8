// Save states: the image (header, caller's blob, payload, checksum), capture and
// restore, and their files. A restore that fails for any reason leaves the machine
// exactly as it was: the payload is read into the machine only after the current
// state was kept, and that state is put back when anything in the payload is wrong.
#include <filesystem>

#include "console/card/card_state.h"
#include "console/cdrom/cdrom_state_io.h"
#include "console/cpu/cpu_state.h"
#include "console/gpu/gpu_state_io.h"
#include "console/machine/machine_state.h"
#include "console/machine/platform.h"
#include "console/spu/spu_state_io.h"
#include "console/state/state_io.h"
#include "platform/files.h"

namespace psx {

namespace {

constexpr char kMagic[8] = {'Z', 'T', '2', 'S', 'T', 'A', 'T', 'E'};
constexpr u8 kVersion = 1;
constexpr u32 kBlobLimit = 0x4000000;
constexpr size_t kHeaderSize = 20;
// Far above any image: a blob of at most 64 MiB, 16 MiB of RAM and the devices.
constexpr u64 kImageLimit = 256ull << 20;
const char* const kNeedsInterpreter = "save states need the interpreter (not --native)";

u64 payloadChecksum(const u8* data, size_t size) {
    u64 hash = 0x14650FB0739D0383ULL;
    for (size_t i = 0; i < size; ++i) {
        hash ^= data[i];
        hash *= 0x100000001B3ULL;
    }
    return hash;
}

template <typename T>
T readLe(const std::vector<u8>& bytes, size_t at) {
    T v;
    std::memcpy(&v, bytes.data() + at, sizeof(T));
    return v;
}

template <typename T>
void appendLe(std::vector<u8>& bytes, T v) {
    const size_t at = bytes.size();
    bytes.resize(at + sizeof(T));
    std::memcpy(bytes.data() + at, &v, sizeof(T));
}

// The whole payload, in its fixed section order, for both directions.
template <class Io>
void transferMachine(Io& io, Platform& m) {
    io.sizedBlock(m.ram);
    r3000::transferState(io, m.cpu);
    transferState(io, m.gpu);
    transferState(io, m.cdrom);
    transferState(io, m.spu);
    transferState(io, m.memoryCard);
    transferMachineFields(io, m);
}

}  // namespace

void StateWriter::writeMachine(Platform& machine) { transferMachine(*this, machine); }

bool StateReader::readMachine(Platform& machine) {
    transferMachine(*this, machine);
    return ok && pos == size;
}

bool Platform::captureState(const std::vector<u8>& blob, std::vector<u8>& image, std::string& error) {
    if (nativeMode) {
        error = kNeedsInterpreter;
        return false;
    }
    if (blob.size() > kBlobLimit) {
        error = "the extra state is too large";
        return false;
    }
    StateWriter writer;
    writer.writeMachine(*this);
    const std::vector<u8>& payload = writer.out;

    std::vector<u8> out;
    out.reserve(36 + blob.size() + payload.size());
    out.insert(out.end(), kMagic, kMagic + 8);
    appendLe<u32>(out, (static_cast<u32>(release->id) << 8) | kVersion);
    appendLe<u32>(out, ramSize());
    appendLe<u32>(out, static_cast<u32>(blob.size()));
    out.insert(out.end(), blob.begin(), blob.end());
    appendLe<u64>(out, payload.size());
    out.insert(out.end(), payload.begin(), payload.end());
    appendLe<u64>(out, payloadChecksum(payload.data(), payload.size()));
    image = std::move(out);
    return true;
}

bool Platform::restoreState(const std::vector<u8>& image, std::vector<u8>& blob, std::string& error) {
    if (nativeMode) {
        error = kNeedsInterpreter;
        return false;
    }
    if (image.size() < kHeaderSize || std::memcmp(image.data(), kMagic, 8) != 0) {
        error = "this is not a save state file";
        return false;
    }
    if (image[8] != kVersion) {
        error = "this save state was made by another version of the game";
        return false;
    }
    if (image[9] != release->id) {
        error = std::string("this save state belongs to the other release of the game (") +
                (release->id == 1 ? "NTSC-U" : "PAL") + ")";
        return false;
    }
    if (readLe<u32>(image, 12) != ramSize()) {
        error = "this save state was made with a different amount of memory (ram_mb)";
        return false;
    }
    const u64 blobLength = readLe<u32>(image, 16);
    if (blobLength > kBlobLimit) {
        error = "damaged save state";
        return false;
    }
    // Sizes in 64-bit arithmetic: nothing can wrap.
    const u64 total = image.size();
    if (kHeaderSize + blobLength + 8 > total) {
        error = "damaged save state (wrong size)";
        return false;
    }
    const u64 payloadLength = readLe<u64>(image, kHeaderSize + blobLength);
    const u64 payloadAt = kHeaderSize + blobLength + 8;
    if (payloadLength > total - payloadAt || total - payloadAt - payloadLength != 8) {
        error = "damaged save state (wrong size)";
        return false;
    }
    const u8* payload = image.data() + payloadAt;
    if (payloadChecksum(payload, payloadLength) != readLe<u64>(image, payloadAt + payloadLength)) {
        error = "damaged save state (checksum)";
        return false;
    }

    // Keep the current state; put it back if the payload turns out wrong.
    StateWriter backup;
    backup.writeMachine(*this);
    StateReader reader(payload, payloadLength);
    if (!reader.readMachine(*this)) {
        StateReader undo(backup.out.data(), backup.out.size());
        undo.checked = false;
        undo.readMachine(*this);
        error = "damaged save state (contents)";
        return false;
    }

    gpu.drawList.clear();
    gpu.uploadPixels.clear();
    gpu.labelTexts.clear();
    gpu.labels.clear();
    cpu.busError = false;
    inHook = false;
    guestError.clear();
    // The first update after a restore does at most a frame's work, and a vertical blank
    // overdue by frames comes once at that update (on its own grid) rather than at every
    // update until caught up.
    if (cycles - lastDeviceUpdate > vblankPeriod) lastDeviceUpdate = cycles - vblankPeriod;
    if (nextVblank + vblankPeriod <= cycles) nextVblank += (cycles - nextVblank) / vblankPeriod * vblankPeriod;
    // Device updates fall on the 64-cycle grid after the last one, as they did when saved.
    nextDeviceUpdate = (lastDeviceUpdate & ~u64{63}) + 64;
    blob.assign(image.begin() + kHeaderSize, image.begin() + static_cast<std::ptrdiff_t>(kHeaderSize + blobLength));
    return true;
}

bool Platform::saveStateFile(const std::string& path, const std::vector<u8>& blob, std::string& error) {
    std::vector<u8> image;
    if (!captureState(blob, image, error)) return false;
    const std::filesystem::path target(path);
    if (target.has_parent_path()) {
        std::error_code ignored;
        std::filesystem::create_directories(target.parent_path(), ignored);
    }
    std::string why;
    if (!zt::replaceFileAtomically(path, image.data(), image.size(), why)) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

bool Platform::loadStateFile(const std::string& path, std::vector<u8>& blob, std::string& error) {
    if (nativeMode) {
        error = kNeedsInterpreter;
        return false;
    }
    // The size is checked before the file is read into memory.
    std::error_code failed;
    const auto fileSize = std::filesystem::file_size(path, failed);
    if (failed) {
        error = "no saved state at " + path;
        return false;
    }
    if (fileSize > kImageLimit) {
        error = "damaged save state (wrong size)";
        return false;
    }
    std::vector<u8> image;
    std::string why;
    if (!zt::readWholeFile(path, image, why)) {
        error = "no saved state at " + path;
        return false;
    }
    return restoreState(image, blob, error);
}

}  // namespace psx
