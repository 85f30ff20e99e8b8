// The start menu's key and character callbacks: which key actions become events, and nothing
// once the input is detached.
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/lobby_input.h"

namespace {

// One row of the key table: the name that labels the generated test, the GLFW key and action given
// to the key callback, and the LobbyEvent type expected, where -1 means the queue must stay empty.
struct KeyCase {
    const char* name;
    int key;
    int action;
    int event;  // -1: none
};

class LobbyKeys : public testing::TestWithParam<KeyCase> {};

TEST_P(LobbyKeys, KeyActionGivesItsEvent) {
    const KeyCase& c = GetParam();
    std::vector<LobbyEvent> queue;
    // The callbacks get a null window; the queue is attached just before the one call and detached
    // just after it, so it holds only what that call produced.
    attachLobbyInput(nullptr, queue);
    lobbyKeyCallback(nullptr, c.key, 0, c.action, 0);
    detachLobbyInput(nullptr);
    if (c.event < 0) {
        EXPECT_TRUE(queue.empty());
    } else {
        ASSERT_EQ(queue.size(), 1u);
        EXPECT_EQ(queue[0].type, c.event);
        // A key event never carries a character; only the character callback fills that field.
        EXPECT_EQ(queue[0].character, 0);
    }
}

// Arrow keys and backspace act on repeats as well as presses, while Enter, keypad Enter and Escape
// act only on a press; releases and keys without a meaning give nothing.
INSTANTIATE_TEST_SUITE_P(
    Keys, LobbyKeys,
    testing::Values(KeyCase{"UpPress", GLFW_KEY_UP, GLFW_PRESS, kLobbyUp},
                    KeyCase{"DownRepeatMovesAgain", GLFW_KEY_DOWN, GLFW_REPEAT, kLobbyDown},
                    KeyCase{"UpRepeat", GLFW_KEY_UP, GLFW_REPEAT, kLobbyUp},
                    KeyCase{"BackspaceRepeat", GLFW_KEY_BACKSPACE, GLFW_REPEAT, kLobbyBackspace},
                    KeyCase{"EnterPress", GLFW_KEY_ENTER, GLFW_PRESS, kLobbyEnter},
                    KeyCase{"KeypadEnterPress", GLFW_KEY_KP_ENTER, GLFW_PRESS, kLobbyEnter},
                    KeyCase{"EnterRepeatIgnored", GLFW_KEY_ENTER, GLFW_REPEAT, -1},
                    KeyCase{"KeypadEnterRepeatIgnored", GLFW_KEY_KP_ENTER, GLFW_REPEAT, -1},
                    KeyCase{"EscapePress", GLFW_KEY_ESCAPE, GLFW_PRESS, kLobbyEscape},
                    KeyCase{"EscapeRepeatIgnored", GLFW_KEY_ESCAPE, GLFW_REPEAT, -1},
                    KeyCase{"ReleaseIgnored", GLFW_KEY_DOWN, GLFW_RELEASE, -1},
                    KeyCase{"OtherKeyIgnored", GLFW_KEY_A, GLFW_PRESS, -1}),
    [](const testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

TEST(LobbyInput, CharactersFrom32To126Only) {
    std::vector<LobbyEvent> queue;
    attachLobbyInput(nullptr, queue);
    // 31 and 127 lie just outside 32..126, and 0xE9 and 0x20AC are beyond ASCII, so only 32, 65
    // and 126 become events, in call order.
    for (unsigned code : {31u, 32u, 65u, 126u, 127u, 0xE9u, 0x20ACu}) lobbyCharCallback(nullptr, code);
    detachLobbyInput(nullptr);
    ASSERT_EQ(queue.size(), 3u);
    for (const LobbyEvent& e : queue) EXPECT_EQ(e.type, kLobbyCharacter);
    EXPECT_EQ(queue[0].character, ' ');
    EXPECT_EQ(queue[1].character, 'A');
    EXPECT_EQ(queue[2].character, '~');
}

TEST(LobbyInput, DetachedCallbacksDoNothing) {
    std::vector<LobbyEvent> queue;
    attachLobbyInput(nullptr, queue);
    detachLobbyInput(nullptr);
    // The queue is still alive here, so an empty queue shows the detached callbacks did not write
    // to it.
    lobbyKeyCallback(nullptr, GLFW_KEY_ENTER, 0, GLFW_PRESS, 0);
    lobbyCharCallback(nullptr, 'a');
    EXPECT_TRUE(queue.empty());
}

}  // namespace
