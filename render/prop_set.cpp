// PropSet: construction, the props file, hooks and the player.
#include "render/prop_set.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "console/machine/platform.h"
#include "console/machine/release.h"

bool propLogEnabled() {
    // The environment is read on the first call only; later changes to ZT2_PROPLOG have no effect.
    static const bool on = std::getenv("ZT2_PROPLOG") != nullptr;
    return on;
}

PropSet::PropSet(psx::Platform& platform) : platform(platform), placements(defaultCratePlacements()) {}

// The vertex watch is cleared only if it still points at this PropSet's capture, so a watch set by
// someone else is left in place.
PropSet::~PropSet() {
    if (platform.cpu.watchedVertex == &cameraCapture) {
        platform.cpu.watchedVertex = nullptr;
        platform.cpu.watchedVertexPcs = nullptr;
    }
}

// Hooks the object update and the point after it, chains onto the existing display-list callback,
// and points the CPU's vertex watch at cameraCapture for the three scenery projection addresses.
// Nothing is installed when no release is known.
void PropSet::installHooks() {
    const psx::GameRelease* release = psx::currentRelease();
    if (!release) return;
    platform.addHook(release->objectUpdate, [this](psx::Platform& p) { onObjectUpdate(p); });
    platform.addHook(release->afterObjectUpdate, [this](psx::Platform& p) { onAfterUpdate(p); });
    // The earlier callback is moved out and called first from onDisplayList, so the boxes are
    // added after whatever it does.
    earlierDisplayList = std::move(platform.onDisplayList);
    platform.onDisplayList = [this] { onDisplayList(); };
    for (int i = 0; i < 3; ++i) watchedPcs[i] = release->sceneryProjection[i];
    platform.cpu.watchedVertex = &cameraCapture;
    platform.cpu.watchedVertexPcs = watchedPcs;
}

// Returns the count of crates and boxes read, or 0 when the path is a directory or does not open.
// Boxes always replace the old list, while crates replace the current ones only when the file has
// some. The -1 levels force both to be rebuilt on the next frame.
i32 PropSet::loadFile(const std::string& path) {
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) return 0;  // opens, but holds no lines
    std::ifstream file(path, std::ios::binary);
    if (!file) return 0;
    std::stringstream text;
    text << file.rdbuf();
    PropsFileContents contents = readPropsText(text.str());
    for (const std::string& message : contents.messages) std::printf("%s\n", message.c_str());
    boxPlacements = std::move(contents.boxes);
    boxLevel = -1;
    const size_t crates = contents.crates.size();
    if (crates != 0) {
        placements = std::move(contents.crates);
        crateLevel = -1;
    }
    return static_cast<i32>(crates + boxPlacements.size());
}

// Slots outside 0..3 and atlases that are not exactly 256x256 are ignored. The sheet is 1024 by
// 256 with four columns, and the version counter changes with every copy.
void PropSet::modelSlot(psx::Gpu& gpu, i32 slot, const std::vector<u16>& atlas) {
    if (slot < 0 || slot > 3 || atlas.size() != 256u * 256u) return;
    gpu.propPixels.resize(1024u * 256u, 0);
    for (u32 y = 0; y < 256; ++y)
        for (u32 x = 0; x < 256; ++x)
            gpu.propPixels[y * 1024 + static_cast<u32>(slot) * 256 + x] = atlas[y * 256 + x];
    ++gpu.propPixelsVersion;
}

void PropSet::onObjectUpdate(psx::Platform& p) {
    // gpr[4] is the MIPS first argument register, here the object being updated; onAfterUpdate
    // reads it back.
    currentObject = p.cpu.gpr[4];
    // This hook runs for every object, but crates are updated at most once per frame.
    if (enabled && p.frameCount != lastFrame) {
        lastFrame = p.frameCount;
        updateCrates();
    }
}

void PropSet::onAfterUpdate(psx::Platform&) {
    const u32 object = currentObject;
    currentObject = 0;
    // Bounce runs only when the object just updated is the player.
    if (enabled && object != 0 && object == findPlayer()) bounce(object);
}

void PropSet::onDisplayList() {
    if (earlierDisplayList) earlierDisplayList();
    draw();
}

u32 PropSet::findPlayer() {
    const psx::GameRelease* release = psx::currentRelease();
    u32 address = release ? platform.read32(release->playerPointer) : 0;
    player = isLiveObject(address) ? address : 0;
    return player;
}

bool PropSet::isLiveObject(u32 address) { return psx::isLiveGameObject(platform, address); }
