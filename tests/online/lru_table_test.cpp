// The bounded tables of online play make room by dropping the entry used least recently.
#include <gtest/gtest.h>

#include "online/lru_table.h"

TEST(LruTable, AFullTableDropsTheEntryUsedLeastRecently) {
    LruTable<int, int> t(4);
    for (int k = 1; k <= 4; ++k) t.use(k) = 10 * k;
    EXPECT_EQ(t.oldest(), 1);
    t.use(1);  // 2 is now the oldest
    EXPECT_EQ(*t.find(3), 30) << "finding moves nothing";
    t.use(5) = 50;
    EXPECT_EQ(t.size(), 4u);
    EXPECT_EQ(t.find(2), nullptr);
    ASSERT_NE(t.find(1), nullptr);
    EXPECT_EQ(*t.find(1), 10);
    EXPECT_EQ(t.oldest(), 3);
    t.use(6);
    EXPECT_EQ(t.find(3), nullptr);
    EXPECT_EQ(t.use(6), 0) << "a made entry starts afresh, in the dropped one's place too";

    // A flood of new keys passes through; a key used between them stays.
    for (int k = 100; k < 1100; ++k) {
        t.use(k);
        if (k % 2 == 0) t.use(1);
    }
    EXPECT_EQ(t.size(), 4u);
    EXPECT_NE(t.find(1), nullptr);
    EXPECT_NE(t.find(1099), nullptr);
    t.clear();
    EXPECT_EQ(t.size(), 0u);
    EXPECT_EQ(t.find(1), nullptr);
    t.use(7) = 1;
    EXPECT_EQ(t.oldest(), 7);
}
