// The client's side of the address check: which MsgCheck is taken, and what counts as the
// server's answer.
#include <gtest/gtest.h>

#include "online/server_check.h"

namespace {

std::vector<std::uint8_t> check(std::uint32_t value, std::uint32_t echo) {
    std::vector<std::uint8_t> d = makeCheckDatagram(1, 2, echo);
    stampDatagram(d, 0, value);
    return d;
}

}  // namespace

TEST(ServerCheck, TakesANewValueThatEchoesARecentTag) {
    ServerCheck c;
    c.reset();
    EXPECT_EQ(c.value(), 0u);
    EXPECT_FALSE(c.answers(0)) << "nothing is an answer while there is no value";
    const std::uint32_t first = c.tagToSend(100.0), second = c.tagToSend(101.0);
    EXPECT_NE(first, second) << "a new random tag while there is no value";

    const struct {
        const char* what;
        std::uint32_t value, echo;
        double at;
        bool taken;
    } steps[] = {
        {"an echo never sent", 0xAAAA, first ^ 1, 101.5, false},
        {"value 0", 0, first, 101.5, false},
        {"an echo older than five seconds", 0xAAAA, first, 105.5, false},
        {"the newer tag", 0xAAAA, second, 105.5, true},
        {"the same value again", 0xAAAA, second, 105.6, false},
    };
    for (const auto& s : steps) {
        EXPECT_EQ(c.take(check(s.value, s.echo).data(), s.at), s.taken) << s.what;
    }
    EXPECT_EQ(c.value(), 0xAAAAu);
    EXPECT_TRUE(c.answers(0xAAAA));
    EXPECT_FALSE(c.answers(0xAAAB));

    // With a value, the value is the tag; a newer value (a restarted server) that echoes it
    // replaces it.
    EXPECT_EQ(c.tagToSend(110.0), 0xAAAAu);
    EXPECT_TRUE(c.take(check(0xBBBB, 0xAAAA).data(), 110.1));
    EXPECT_EQ(c.value(), 0xBBBBu);
    c.reset();
    EXPECT_EQ(c.value(), 0u);
    EXPECT_FALSE(c.take(check(0xCCCC, 0xBBBB).data(), 110.2)) << "no tag sent since the reset";
}
