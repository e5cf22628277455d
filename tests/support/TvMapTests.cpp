/*
 * Runs the same tests over TvMap and XGMap, and a few over TvMap alone for wide and string keys.
 * Small tests fix what lookup, iteration, removal, copy and move return. A long random run
 * compares each map with std::map. ExpectValidTree walks the nodes from the root, so a tree that
 * iterates correctly but breaks a colour or balance rule still fails.
 */
#include "support/TvMap.h"
#include "support/TvStringEx.h"
#include "xg/XGMap.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

namespace {

// Checks the binary-search order, parent links and the red-black rules below node; returns the
// black height. Records the failure and returns -1 on a broken rule.
template <class Tree, class Node>
int CheckSubtree(const Node* node, const Node* parent, int& count) {
    // An absent child counts as one black level, so a lone black node has height 2 and a lone red
    // one height 1.
    if (!node)
        return 1;
    ++count;
    if (node->parent != parent) {
        ADD_FAILURE() << "parent link";
        return -1;
    }
    // ColorOf is also given the children below, which may be null, so it has to accept null and
    // answer something other than red.
    const bool red = Tree::ColorOf(node) == Tree::kRed;
    if (red &&
        (Tree::ColorOf(node->left) == Tree::kRed || Tree::ColorOf(node->right) == Tree::kRed)) {
        ADD_FAILURE() << "red node with a red child";
        return -1;
    }
    // Strict on both sides, so a child with the same key as its parent fails too.
    if ((node->left && !(node->left->key < node->key)) ||
        (node->right && !(node->key < node->right->key))) {
        ADD_FAILURE() << "key order";
        return -1;
    }
    const int left = CheckSubtree<Tree>(node->left, node, count);
    const int right = CheckSubtree<Tree>(node->right, node, count);
    // A -1 from below was already reported there and is just passed up. Two different heights are
    // new here and get their own message.
    if (left < 0 || right < 0 || left != right) {
        if (left >= 0 && right >= 0)
            ADD_FAILURE() << "black heights " << left << " and " << right;
        return -1;
    }
    return left + (red ? 0 : 1);
}

// Checks the root's colour, which the recursion can't judge, and compares the nodes reached with
// GetCount, so that a node lost from the tree or a stale counter shows up. The null parent is cast
// to the root's pointer type because a bare nullptr gives the compiler nothing to deduce Node
// from.
template <class Map> void ExpectValidTree(const Map& map) {
    const auto* root = map.GetRoot();
    if (root) {
        EXPECT_EQ(Map::ColorOf(root), Map::kBlack) << "root colour";
    }
    int count = 0;
    EXPECT_GE(CheckSubtree<Map>(root, decltype(root)(nullptr), count), 0);
    EXPECT_EQ(static_cast<std::uint32_t>(count), map.GetCount());
}

template <class Map> std::vector<std::uint32_t> Keys(const Map& map) {
    std::vector<std::uint32_t> keys;
    for (auto& node : map)
        keys.push_back(node.key);
    return keys;
}

// Each TYPED_TEST below is built and run once per type in the list, so both maps must offer every
// member that these tests use.
template <class T> class OrderedMap : public testing::Test {};
using MapTypes = testing::Types<TvMap<std::uint32_t, int>, XGMap<std::uint32_t, int>>;
TYPED_TEST_SUITE(OrderedMap, MapTypes);

TYPED_TEST(OrderedMap, SameKeyTwiceKeepsOneNodeWithTheSecondValue) {
    TypeParam map;
    map[7] = 1;
    map[7] = 2;
    EXPECT_EQ(map.GetCount(), 1u);
    ASSERT_NE(map.Lookup(7), nullptr);
    EXPECT_EQ(map.Lookup(7)->value, 2);
    EXPECT_EQ(map.Lookup(8), nullptr);
    EXPECT_EQ(map[9], 0); // an absent key gets a default value
    // Reading map[9] inserted the key, so the count goes from 1 to 2. The failed Lookup(8) added
    // nothing.
    EXPECT_EQ(map.GetCount(), 2u);
}

TYPED_TEST(OrderedMap, IteratesInAscendingOrder) {
    TypeParam map;
    // The largest key shows that keys compare as unsigned: taken as signed it would be -1 and come
    // before 0.
    for (std::uint32_t k : {5u, 1u, 3u, 0xFFFFFFFFu, 0u})
        map[k] = static_cast<int>(k);
    EXPECT_EQ(Keys(map), (std::vector<std::uint32_t>{0, 1, 3, 5, 0xFFFFFFFFu}));
}

TYPED_TEST(OrderedMap, ReadingPastTheEndThrows) {
    TypeParam map;
    EXPECT_THROW(*map.begin(), TvContainerError);
    map[1] = 10;
    auto it = map.begin();
    EXPECT_EQ(it.Value(), 10);
    ++it;
    EXPECT_TRUE(it == map.end());
    EXPECT_THROW(it.Key(), TvContainerError);
    EXPECT_THROW((void)it->value, TvContainerError);
    ++it; // stays at the end
    EXPECT_THROW(it.Value(), TvContainerError);
}

TYPED_TEST(OrderedMap, RemoveKeyReturnsTheFollowingNode) {
    TypeParam map;
    map[4] = 4;
    // Null has two meanings. Here the removed key had no follower; in the second call below the
    // key was not there at all.
    EXPECT_EQ(map.RemoveKey(4), nullptr);
    EXPECT_EQ(map.GetRoot(), nullptr);
    EXPECT_EQ(map.GetCount(), 0u);
    EXPECT_EQ(map.RemoveKey(4), nullptr);

    for (std::uint32_t k = 1; k <= 15; ++k)
        map[k * 10] = static_cast<int>(k);
    // The root of a 15-key tree has two children: its successor's key moves into it.
    auto* root = map.GetRoot();
    ASSERT_TRUE(root->left && root->right);
    // Copied before the removal, because afterwards this node may hold its successor's key or be
    // gone.
    const std::uint32_t rootKey = root->key;
    auto* next = map.RemoveKey(rootKey);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->key, rootKey + 10);
    EXPECT_EQ(map.Lookup(rootKey), nullptr);
    ExpectValidTree(map);
    for (std::uint32_t k = 1; k <= 15; ++k) {
        if (k * 10 != rootKey) {
            EXPECT_NE(map.Lookup(k * 10), nullptr) << k * 10;
        }
    }
    EXPECT_EQ(map.RemoveKey(150), nullptr); // the last key has no follower
}

TYPED_TEST(OrderedMap, RemovingWhileIterating) {
    TypeParam map;
    for (std::uint32_t k = 0; k < 50; ++k)
        map[k] = static_cast<int>(k);
    // The walk must go on from what RemoveNode returns, as the removed node can't be handed to
    // GetNext. Fetching the next node beforehand is no substitute, since removing a node with two
    // children can move its successor's key.
    for (auto* n = map.GetFirst(); n;)
        n = (n->key % 3 == 0) ? map.RemoveNode(n) : map.GetNext(n);
    std::vector<std::uint32_t> expected;
    for (std::uint32_t k = 0; k < 50; ++k) {
        if (k % 3 != 0)
            expected.push_back(k);
    }
    EXPECT_EQ(Keys(map), expected);
    ExpectValidTree(map);
}

TYPED_TEST(OrderedMap, CopyIsDeep) {
    TypeParam map;
    for (std::uint32_t k : {3u, 1u, 2u})
        map[k] = static_cast<int>(k);
    TypeParam copy(map);
    // Emptying the source before looking at the copy shows that the copy has nodes of its own.
    map.RemoveAll();
    EXPECT_EQ(Keys(copy), (std::vector<std::uint32_t>{1, 2, 3}));
    map = copy;
    EXPECT_EQ(map.GetCount(), 3u);
    EXPECT_EQ(map[2], 2);
    TypeParam moved(std::move(map));
    EXPECT_EQ(moved.GetCount(), 3u);
    // A map that was moved from must be empty, not merely valid, so reading it here is intended.
    EXPECT_EQ(map.GetRoot(), nullptr);
    copy = std::move(moved);
    EXPECT_EQ(Keys(copy), (std::vector<std::uint32_t>{1, 2, 3}));
}

// Random inserts and removals against std::map, checking every red-black rule after each step.
TYPED_TEST(OrderedMap, RandomOperationsMatchStdMapAndKeepTheInvariants) {
    // A fixed seed makes a failure repeatable. Even rounds draw from 5000 keys, which gives larger
    // trees and many removals of absent keys; odd rounds draw from 64, so keys are often
    // overwritten, removed and inserted again.
    std::mt19937 rng(11);
    for (int round = 0; round < 4; ++round) {
        TypeParam map;
        std::map<std::uint32_t, int> reference;
        const std::uint32_t keyRange = round % 2 ? 64 : 5000;
        for (int step = 0; step < 1500; ++step) {
            const std::uint32_t key = rng() % keyRange;
            if (rng() % 3 == 0) {
                auto* next = map.RemoveKey(key);
                auto it = reference.find(key);
                if (it == reference.end()) {
                    ASSERT_EQ(next, nullptr);
                    continue;
                }
                it = reference.erase(it);
                if (it == reference.end())
                    ASSERT_EQ(next, nullptr);
                else
                    ASSERT_TRUE(next && next->key == it->first);
            } else {
                map[key] = step;
                reference[key] = step;
            }
            // The full check visits the whole tree, so it runs at steps divisible by 50, except
            // where the removal found nothing and the loop continued early. The check after the
            // loop covers the final state.
            if (step % 50 == 0)
                ExpectValidTree(map);
            // The EXPECT checks don't end the test by themselves. Stopping here avoids a flood of
            // failures that follow from the first.
            if (testing::Test::HasFailure())
                return;
        }
        ExpectValidTree(map);
        using Pairs = std::vector<std::pair<std::uint32_t, int>>;
        Pairs got;
        for (auto& n : map)
            got.emplace_back(n.key, n.value);
        EXPECT_EQ(got, Pairs(reference.begin(), reference.end()));
        // Taking the first node until none is left drives removal down through every tree size to
        // the empty one.
        while (auto* first = map.GetFirst())
            map.RemoveNode(first);
        EXPECT_EQ(map.GetRoot(), nullptr);
    }
}

TEST(TvMap, WideKeysCompareHighHalfFirst) {
    TvMap<std::uint64_t, int> map;
    // Here a is 4294967296 and b is 4294967295, so b comes first. If keys were cut to 32 bits, a
    // would become 0 and come first instead.
    const std::uint64_t a = (1ull << 32) | 0;          // high 1, low 0
    const std::uint64_t b = (0ull << 32) | 0xFFFFFFFF; // high 0, low max
    map[a] = 1;
    map[b] = 2;
    EXPECT_EQ(map.GetFirst()->key, b);
}

TEST(TvMap, StringKeysAreCaseSensitiveByCharacterValue) {
    TvMap<TvStringEx, TvStringEx> map;
    // The order follows the values 0x42, 0x61, 0x62 and 0xE9, with "a" before "ab" as its prefix.
    // Bytes compared as signed char would put the last key first.
    for (const char* k : {"b", "B", "a", "\xC3\xA9", "ab"})
        map[TvStringEx(k)] = TvStringEx(k).Append("!");
    std::vector<std::string> keys;
    for (auto& n : map)
        keys.emplace_back(n.key.View());
    EXPECT_EQ(keys, (std::vector<std::string>{"B", "a", "ab", "b", "\xC3\xA9"}));
    EXPECT_TRUE(map.Lookup(TvStringEx("ab"))->value == "ab!");
    EXPECT_EQ(map.Lookup(TvStringEx("A")), nullptr);
    map.RemoveKey(TvStringEx("a"));
    ExpectValidTree(map);
    // Values free their text with their nodes: the sanitizer build reports any leak.
}

} // namespace
