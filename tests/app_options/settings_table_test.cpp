// The settings table: every row survives a write and a load, the switches of its rows act on
// the right settings, and a save replaces the file once with the same text as writing the keys
// one by one.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "app/runtime_options.h"
#include "tests/support/temp_folder.h"
#include "ui/key_bindings.h"

namespace {

namespace fs = std::filesystem;

std::string readText(const fs::path& path) {
    // Binary mode keeps CRLF endings exactly as they are on disk.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces the whole file with the text, in binary mode.
void writeText(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// A value other than the row's default that its kind can hold and the file keeps.
void setOtherValue(const SettingRow& row, StoredSettings& values) {
    switch (row.kind) {
    case SettingKind::Switch:
        // A switch takes the opposite of its default.
        values.*row.flag = row.byDefault == 0;
        break;
    case SettingKind::Number:
    case SettingKind::Textures:
        // A number takes default + 1, or low when the default is already high, so it stays in
        // range.
        values.*row.number = row.byDefault == row.high ? row.low : row.byDefault + 1;
        break;
    case SettingKind::Text:
        // The value holds the key name and an equals sign, and a load must keep both as part of
        // the value.
        values.*row.text = "other " + std::string(row.key) + " = Value";
        break;
    case SettingKind::LowerText:
        values.*row.text = "ntsc";
        break;
    case SettingKind::TextList:
        values.*row.list = {"mods folder"};  // one: a write replaces the key's first line
        break;
    case SettingKind::Family:
        // One rebound action and one unbound action.
        values.*row.texts = {{"cross", "Q"}, {"start", "none"}};
        break;
    }
}

// Counts the times a file of the folder was renamed into place.
class RenameCounter {
public:
    // The descriptor is nonblocking, so take can drain it without waiting. fd_ stays negative if
    // inotify fails, which ready reports.
    explicit RenameCounter(const fs::path& folder) : fd_(inotify_init1(IN_NONBLOCK)) {
        // Creations are watched too: between them, equal renames are not merged into one event.
        if (fd_ >= 0) inotify_add_watch(fd_, folder.c_str(), IN_MOVED_TO | IN_CREATE);
    }
    ~RenameCounter() {
        if (fd_ >= 0) close(fd_);
    }
    RenameCounter(const RenameCounter&) = delete;
    RenameCounter& operator=(const RenameCounter&) = delete;

    bool ready() const { return fd_ >= 0; }

    // The renames onto `name` since the last call.
    int take(const std::string& name) {
        int count = 0;
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            // Reading ends when nothing more is queued, because the nonblocking read then returns
            // -1.
            const ssize_t got = read(fd_, buffer, sizeof buffer);
            if (got <= 0) break;
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if ((event->mask & IN_MOVED_TO) != 0 && event->len > 0 && name == event->name) ++count;
                // Each event is its header plus len bytes of name, so the next event starts right
                // after both.
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return count;
    }

private:
    int fd_;
};

TEST(SettingsTable, EveryRowSurvivesAWriteAndALoad) {
    testsupport::TempFolder folder("zt-rows");
    for (const SettingRow& row : kSettings) {
        SCOPED_TRACE(std::string(row.key));
        StoredSettings values;
        setOtherValue(row, values);
        const std::vector<SettingLine> lines = settingLines(row, values);
        ASSERT_FALSE(lines.empty());
        // The chosen value must differ from the default's lines, or the round trip would show
        // nothing.
        ASSERT_NE(lines, settingLines(row, Config{}));

        writeText(folder.path("zt2.cfg"), "# settings\n");
        // setKeys writes the row's lines into a file that holds only a comment, and loading it
        // back must give the same lines.
        ASSERT_TRUE(Config{}.setKeys(folder.str(), lines));
        fs::current_path(folder.path());
        Config loaded;
        const bool read = loaded.load(folder.str());
        fs::current_path("/");
        ASSERT_TRUE(read);
        EXPECT_EQ(settingLines(row, loaded), lines);
        if (row.live) {
            // The live rows reach the options and come back from them unchanged.
            const RuntimeOptions options = makeRuntimeOptions(loaded, {}, {});
            // Live rows also pass through makeRuntimeOptions and come back unchanged.
            EXPECT_EQ(liveSettingLines(options), liveSettingLines(loaded));
        }
    }
}

TEST(SettingsTable, BothRecordsStartFromTheTable) {
    const RuntimeOptions options;
    const Config config;
    EXPECT_EQ(liveSettingLines(options), liveSettingLines(config));
    // A fresh record saved and read back is the same record.
    testsupport::TempFolder folder("zt-defaults");
    std::vector<SettingLine> lines;
    for (const SettingRow& row : kSettings) {
        for (const SettingLine& line : settingLines(row, config)) lines.push_back(line);
    }
    ASSERT_TRUE(config.setKeys(folder.str(), lines));
    fs::current_path(folder.path());
    Config loaded;
    // Values set before the load are replaced by the file's default lines, so each row matches the
    // fresh Config.
    loaded.volume = 7;
    loaded.region = "pal";
    const bool read = loaded.load(folder.str());
    fs::current_path("/");
    ASSERT_TRUE(read);
    for (const SettingRow& row : kSettings) {
        EXPECT_EQ(settingLines(row, loaded), settingLines(row, config)) << row.key;
    }
}

TEST(SettingsTable, EachSwitchActsOnItsSetting) {
    for (const SettingRow& row : kSettings) {
        if (row.effect == SwitchEffect::None) continue;
        SCOPED_TRACE(std::string(row.environment));
        const std::string name(row.environment);
        // Only this row's variable is set, to "30". The stored value starts opposite to the forced
        // one, so the effect shows.
        const Environment environment([name](const char* asked) -> std::optional<std::string> {
            if (asked == name) return std::string("30");
            return std::nullopt;
        });
        const EnvironmentSwitches switches = readEnvironmentSwitches(environment);
        StoredSettings stored;
        if (row.flag != nullptr) stored.*row.flag = row.effect != SwitchEffect::ForcesOn;
        const StoredSettings inForce = settingsInForce(stored, switches);
        if (row.effect == SwitchEffect::ForcesOn) {
            EXPECT_TRUE(inForce.*row.flag);
        } else if (row.effect == SwitchEffect::ForcesOff) {
            EXPECT_FALSE(inForce.*row.flag);
        } else {
            EXPECT_EQ(inForce.*row.number, 30);
        }
        // No other setting moves.
        StoredSettings others = inForce;
        // Undoing the row's own setting must leave every row equal to the stored values.
        if (row.flag != nullptr) others.*row.flag = stored.*row.flag;
        if (row.number != nullptr) others.*row.number = stored.*row.number;
        for (const SettingRow& other : kSettings) {
            EXPECT_EQ(settingLines(other, others), settingLines(other, stored)) << other.key;
        }
    }
}

TEST(SettingsSave, OneReplacementWithTheTextOfKeyByKeyWrites) {
    testsupport::TempFolder folder("zt-save");
    // The input mixes a CRLF line, a trailing comment, an unknown key, commented-out keys, a blank
    // line, a duplicate vsync and a line that is no setting.
    const std::string before =
        "# my settings\r\n"
        "filter = 1   # sharp later\n"
        "unknown_key = stays\n"
        "#volume = 20\n"
        "\n"
        "  # key_cross = X\n"
        "name = Bob\n"
        "vsync=off\n"
        "vsync = on\n"
        "not a setting line\n";
    Config config;
    writeText(folder.path("zt2.cfg"), before);
    fs::create_directories(folder.path("work"));
    // The load runs from another working directory, yet loadedPath names the file in the folder.
    fs::current_path(folder.path("work"));
    const bool read = config.load(folder.str());
    fs::current_path("/");
    ASSERT_TRUE(read);
    ASSERT_EQ(config.loadedPath, folder.str("zt2.cfg"));
    RuntimeOptions options = makeRuntimeOptions(config, {}, {});
    options.volume = 35;
    options.widescreen = true;
    options.bindings.key[4] = 32;

    // The watcher starts after the load, so only the writes below are counted.
    RenameCounter renames(folder.path());
    ASSERT_TRUE(renames.ready()) << "inotify: " << errno;

    // The file as writing each key on its own leaves it.
    std::vector<SettingLine> keys = liveSettingLines(options);
    for (int i = 0; i < kBindActionCount; ++i) {
        keys.emplace_back(std::string("key_") + kBindActions[i].configName, keyName(options.bindings.key[i]));
        keys.emplace_back(std::string("pad_") + kBindActions[i].configName,
                          gamepadButtonName(options.bindings.gamepadButton[i]));
    }
    for (const auto& [key, value] : keys) ASSERT_TRUE(config.setKey(folder.str(), key, value));
    const std::string keyByKey = readText(folder.path("zt2.cfg"));
    EXPECT_EQ(renames.take("zt2.cfg"), static_cast<int>(keys.size()));
    EXPECT_EQ(keys.size(), 42u);

    // The original text is restored and its events drained. saveSettings must then rename exactly
    // once and leave the same text as the key-by-key writes.
    writeText(folder.path("zt2.cfg"), before);
    renames.take("zt2.cfg");
    saveSettings(config, folder.str(), options);
    EXPECT_EQ(renames.take("zt2.cfg"), 1);
    const std::string saved = readText(folder.path("zt2.cfg"));
    EXPECT_EQ(saved, keyByKey);
    // The CRLF line is kept and filter loses its trailing comment. The commented volume and
    // key_cross lines become live lines with the new values, and both vsync lines read on. The odd
    // line stays, and missing keys are appended from nametags on.
    EXPECT_EQ(saved.rfind("# my settings\r\nfilter = 1\nunknown_key = stays\nvolume = 35\n\n"
                          "key_cross = SPACE\nname = Bob\nvsync = on\nvsync = on\nnot a setting line\n"
                          "nametags = on\n",
                          0),
              0u)
        << saved;
    // No .part file is left behind.
    EXPECT_FALSE(fs::exists(folder.path("zt2.cfg.part")));
}

}  // namespace
