// The caches' rule: a value used in the current round stays until the round ends, also when its
// key gets a new value.
#include "lru_cache.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace {

using Cache = kit::LruCache<std::shared_ptr<int>>;

// In every case the new value replaces the old one at once in find, size and cost, 20. held counts
// the old value's cost of 10 for as long as the cache still keeps it: until next_round when it was
// used this round, and not at all otherwise.
TEST(LruCache, AValueReplacedInTheRoundThatUsedItLastsUntilTheRoundEnds) {
    enum class LastUse { InsertedThisRound, FoundThisRound, EarlierRound };
    for (const LastUse last :
         {LastUse::InsertedThisRound, LastUse::FoundThisRound, LastUse::EarlierRound}) {
        const int name = static_cast<int>(last);
        Cache cache(100);
        std::weak_ptr<int> old = cache.insert("k", std::make_shared<int>(1), 10);
        // next_round puts the first insertion in an earlier round, so only the find that follows
        // counts as a use in this one.
        if (last != LastUse::InsertedThisRound) cache.next_round();
        if (last == LastUse::FoundThisRound) {
            ASSERT_NE(cache.find("k"), nullptr);
        }
        const bool used_this_round = last != LastUse::EarlierRound;

        cache.insert("k", std::make_shared<int>(2), 20);
        EXPECT_EQ(**cache.find("k"), 2) << name;
        EXPECT_EQ(cache.size(), 1u) << name;
        EXPECT_EQ(cache.cost(), 20u) << name;
        EXPECT_EQ(!old.expired(), used_this_round) << name;
        EXPECT_EQ(cache.held(), used_this_round ? 10u : 0u) << name;
        cache.next_round();
        EXPECT_TRUE(old.expired()) << name;
        EXPECT_EQ(cache.held(), 0u) << name;
        EXPECT_EQ(**cache.find("k"), 2) << name;
    }
}

}  // namespace
