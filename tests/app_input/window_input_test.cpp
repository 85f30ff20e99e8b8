// The window's key and scroll callbacks with a recording in-game menu, and real key presses
// sent by xdotool to a visible window of an X server of the test's own, reaching the pad word
// and the menu.
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "contracts/in_game_menu_service.h"
#include "app/window_input.h"
#include "tests/support/private_display.h"
// Last: the X11 headers it brings define short macro names.
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>

namespace {

class RecordingMenu : public InGameMenuService {
public:
    std::vector<std::string> calls;

    bool init(RuntimeOptions*, const MenuPlatform&) override { return true; }
    void open() override {
        calls.push_back("open");
        page = 1;
    }
    void draw(double) override {}
    void onKey(int key, int action) override {
        calls.push_back("key " + std::to_string(key) + " " + std::to_string(action));
    }
    void onWheel(float offset) override {
        char text[32];
        std::snprintf(text, sizeof text, "wheel %.2f", offset);
        calls.emplace_back(text);
    }
    void onMouse(float, float, bool) override {}
    void onGamepadButton(int) override {}
    bool isWaitingForPadButton() const override { return false; }
    bool runScriptStep(const std::string&) override { return true; }
    void showMessage(const std::string&, double) override {}
    UiRenderer* drawingKit() override { return nullptr; }
};

// Points the callbacks at a menu for one test and clears the target afterwards.
struct MenuTarget {
    explicit MenuTarget(InGameMenuService* menu) { setInputMenuTarget(menu); }
    ~MenuTarget() { setInputMenuTarget(nullptr); }
};

constexpr int kPress = GLFW_PRESS, kRelease = GLFW_RELEASE, kRepeat = GLFW_REPEAT;

TEST(WindowCallbacks, KeyEvents) {
    struct Case {
        int page;  // 0 closed
        int key, action, modifiers;
        std::vector<std::string> calls;
        int pageAfter;
    };
    const Case cases[] = {
        {0, GLFW_KEY_ESCAPE, kPress, 0, {"open"}, 1},
        {0, GLFW_KEY_ESCAPE, kPress, GLFW_MOD_SHIFT | GLFW_MOD_CONTROL, {"open"}, 1},
        {0, GLFW_KEY_ESCAPE, kRepeat, 0, {}, 0},
        {0, GLFW_KEY_ESCAPE, kRelease, 0, {}, 0},
        {0, GLFW_KEY_ENTER, kPress, 0, {}, 0},
        {0, GLFW_KEY_Z, kPress, 0, {}, 0},
        {2, GLFW_KEY_ESCAPE, kPress, 0, {"key 256 1"}, 2},
        {2, GLFW_KEY_ESCAPE, kRelease, 0, {"key 256 0"}, 2},
        {1, GLFW_KEY_DOWN, kRepeat, GLFW_MOD_ALT, {"key 264 2"}, 1},
        {1, GLFW_KEY_UNKNOWN, kPress, 0, {"key -1 1"}, 1},
    };
    for (const Case& c : cases) {
        RecordingMenu menu;
        menu.page = c.page;
        MenuTarget target(&menu);
        onKey(nullptr, c.key, 0, c.action, c.modifiers);
        EXPECT_EQ(menu.calls, c.calls) << "page " << c.page << " key " << c.key << " action " << c.action;
        EXPECT_EQ(menu.page, c.pageAfter) << "page " << c.page << " key " << c.key << " action " << c.action;
    }
}

TEST(WindowCallbacks, ScrollReachesOnlyTheOpenMenu) {
    RecordingMenu menu;
    MenuTarget target(&menu);
    onScroll(nullptr, 3.0, 1.0);
    EXPECT_TRUE(menu.calls.empty());
    menu.page = 1;
    onScroll(nullptr, 3.0, -2.5);
    onScroll(nullptr, 0.0, 0.25);
    EXPECT_EQ(menu.calls, (std::vector<std::string>{"wheel -2.50", "wheel 0.25"}));
}

TEST(WindowCallbacks, WithoutATargetNothingHappens) {
    RecordingMenu menu;
    {
        MenuTarget target(&menu);
        EXPECT_EQ(inputMenuTarget(), &menu);
    }
    EXPECT_EQ(inputMenuTarget(), nullptr);
    onKey(nullptr, GLFW_KEY_ESCAPE, 0, kPress, 0);
    menu.page = 1;
    onKey(nullptr, GLFW_KEY_A, 0, kPress, 0);
    onScroll(nullptr, 0.0, 1.0);
    EXPECT_TRUE(menu.calls.empty());
}

// ---- a real window on an X server of the test's own, driven by xdotool ----

// Runs a command made by the test, bounded by `timeout`; its standard output, or empty.
std::string run(const std::string& command, bool* ok = nullptr) {
    const std::string full = "timeout 5 " + command + " 2>/dev/null";
    std::string out;
    FILE* pipe = popen(full.c_str(), "r");
    if (pipe == nullptr) {
        if (ok) *ok = false;
        return out;
    }
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    const int status = pclose(pipe);
    if (ok) *ok = status == 0;
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

bool xdotool(const std::string& arguments) {
    bool ok = false;
    run("xdotool " + arguments, &ok);
    return ok;
}

// Polls the window system until the condition holds; false after `seconds`.
bool pollUntil(const std::function<bool()>& condition, double seconds = 30) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (true) {
        glfwWaitEventsTimeout(0.02);
        if (condition()) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
    }
}

// A visible window, addressed by its own X window id, on the display DISPLAY names.
class FocusedWindow {
public:
    FocusedWindow() {
        if (glfwInit() != GLFW_TRUE) {
            problem_ = "the window system does not start (no X display?)";
            return;
        }
        glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
        glfwWindowHint(GLFW_VISIBLE, GLFW_TRUE);
        window_ = glfwCreateWindow(160, 120, "zt input test", nullptr, nullptr);
        if (window_ == nullptr) {
            problem_ = "no window";
            return;
        }
        id_ = std::to_string(glfwGetX11Window(window_));
        // The input focus can only go to a window the X server shows.
        if (!pollUntil([&] { return glfwGetWindowAttrib(window_, GLFW_VISIBLE) == GLFW_TRUE; })) {
            problem_ = "the window is not shown";
        }
    }
    ~FocusedWindow() {
        if (window_) glfwDestroyWindow(window_);
        glfwTerminate();
    }

    GLFWwindow* handle() const { return window_; }
    const std::string& id() const { return id_; }
    const std::string& problem() const { return problem_; }

    // Gives the window the input focus; false when it does not get it.
    bool focus() {
        return pollUntil([&] {
            if (glfwGetWindowAttrib(window_, GLFW_FOCUSED) == GLFW_TRUE) return true;
            xdotool("windowfocus --sync " + id_);
            return false;
        });
    }

private:
    GLFWwindow* window_ = nullptr;
    std::string id_, problem_;
};

u16 padWord(GLFWwindow* window) {
    KeyBindings bindings;
    setDefaultBindings(bindings);
    return readPad(readWindowInput(window), bindings);
}

TEST(WindowInput, XdotoolKeysReachThePadWordAndTheMenu) {
    // Keys and clicks go to whichever window has the focus or the pointer: on a display of
    // its own, no other test's window can take them, nor get ours.
    testsupport::PrivateDisplay display;
    ASSERT_EQ(display.problem(), "");
    ASSERT_TRUE(xdotool("version")) << "xdotool is not installed (scripts/install-deps.sh installs it)";
    FocusedWindow window;
    ASSERT_EQ(window.problem(), "");
    ASSERT_TRUE(window.focus());

    // Held keys through readWindowInput and readPad.
    const std::pair<const char*, u16> held[] = {
        {"z", 0xBFFF},        // cross
        {"Right", 0xFFDF},
        {"Return", 0xFFF7},   // start
        {"z Right", 0xBFDF},
        {"p", 0xFFFF},        // unbound
    };
    for (const auto& [keys, word] : held) {
        ASSERT_TRUE(window.focus());
        const bool down = xdotool(std::string("keydown ") + keys);
        const bool reached = pollUntil([&] { return padWord(window.handle()) == word; });
        if (std::string(keys) == "p") {
            EXPECT_TRUE(pollUntil([&] { return readWindowInput(window.handle()).keysDown.test(GLFW_KEY_P); }));
        }
        // Released in every case, so no key stays down on the X server for later tests.
        const bool up = xdotool(std::string("keyup ") + keys);
        EXPECT_TRUE(down && up) << keys;
        EXPECT_TRUE(reached) << keys << ": pad word " << std::hex << padWord(window.handle());
        EXPECT_TRUE(pollUntil([&] { return padWord(window.handle()) == 0xFFFF; })) << keys << " released";
    }
    EXPECT_EQ(readWindowInput(window.handle()).keysDown.count(), 0u);

    // Key and scroll events through the installed callbacks.
    RecordingMenu menu;
    MenuTarget target(&menu);
    installInputCallbacks(window.handle());
    ASSERT_TRUE(window.focus());
    EXPECT_TRUE(xdotool("mousemove --window " + window.id() + " 40 40"));
    EXPECT_TRUE(xdotool("key z"));      // closed: ignored
    EXPECT_TRUE(xdotool("click 4"));    // closed: ignored
    EXPECT_TRUE(xdotool("key Escape"));  // opens; its release goes to the open menu
    EXPECT_TRUE(xdotool("key a"));
    EXPECT_TRUE(xdotool("click 4"));    // wheel up
    const std::vector<std::string> expected = {"open", "key 256 0", "key 65 1", "key 65 0", "wheel 1.00"};
    pollUntil([&] { return menu.calls.size() >= expected.size(); });
    glfwPollEvents();
    EXPECT_EQ(menu.calls, expected);
    EXPECT_EQ(menu.page, 1);
}

}  // namespace
