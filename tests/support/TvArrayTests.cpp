/*
 * The array under test keeps its elements in one storage with a movable head, so a removal or
 * insertion near the front need not shift all of them. Contents alone cannot show which side moved
 * or whether the storage was reallocated, so several tests also compare capacities and element
 * addresses. Sorting works on arrays of pointers with a comparison that takes a context. It is
 * checked for the algorithm chosen, for the resulting order, and for keeping its elements when the
 * comparison is inconsistent.
 */
#include "support/TvArray.h"
#include "support/TvStringEx.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

namespace {

// What TvArray may hold (TvArray<SelfPointing> does not compile).
struct SelfPointing {
    // The object holds its own address, and copying sets it anew. Moving it by bytes would leave
    // the pointer aimed at the old place.
    SelfPointing() : self(this) {}
    SelfPointing(const SelfPointing&) : self(this) {}
    SelfPointing* self;
};
static_assert(TvMovesByBytes<TvStringEx>::value && TvMovesByBytes<int*>::value);
static_assert(!TvMovesByBytes<SelfPointing>::value);
static_assert(!TvMovesByBytes<std::vector<int>>::value);

std::vector<int> Contents(const TvArray<int>& a) {
    return std::vector<int>(a.begin(), a.end());
}

// The values run from 1 to n, so the element at index i is i + 1 until something is removed.
TvArray<int> Filled(int n, std::uint32_t growBy = 8) {
    TvArray<int> a(growBy);
    for (int i = 1; i <= n; ++i)
        a.Add(i);
    return a;
}

TEST(TvArray, GrowsByItsStep) {
    // The first capacity is 8 whatever the step. The ninth element then raises it to 16, 9 or 11
    // for steps of 8, 1 and 3.
    for (std::uint32_t growBy : {8u, 1u, 3u}) {
        SCOPED_TRACE(growBy);
        TvArray<int> a(growBy);
        EXPECT_EQ(a.GetCapacity(), 8u);
        for (int i = 0; i < 8; ++i)
            a.Add(i);
        EXPECT_EQ(a.GetCapacity(), 8u);
        a.Add(8);
        EXPECT_EQ(a.GetCapacity(), 8u + growBy);
        EXPECT_EQ(Contents(a), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    }
}

TEST(TvArray, AddAfterRemovingTheFirstReusesTheFrontSlot) {
    TvArray<int> a = Filled(8);
    // Removing the first element moves the head to slot 1, with the last element still in slot 7.
    // The next Add has no room at the end, so the seven elements shift down into slot 0 and
    // storage stays the same.
    const int* storage = &a.GetAt(0);
    ASSERT_TRUE(a.RemoveAt(0));
    a.Add(9);
    EXPECT_EQ(a.GetCapacity(), 8u);
    EXPECT_EQ(&a.GetAt(0), storage); // moved one slot to the front, not reallocated
    EXPECT_EQ(&a.GetAt(7), storage + 7);
    EXPECT_EQ(Contents(a), (std::vector<int>{2, 3, 4, 5, 6, 7, 8, 9}));
}

struct RemoveCase {
    const char* name;
    std::uint32_t index;
    bool headAdvances; // the earlier elements moved (or the head simply stepped)
    std::vector<int> result;
};

TEST(TvArray, RemoveAtMovesTheShorterSide) {
    // Of five elements, index i has i before it and 4 - i after it. Index 1 moves one earlier
    // element instead of three later ones, and index 3 moves one later element instead of three
    // earlier ones.
    const RemoveCase kCases[] = {
        {"first", 0, true, {2, 3, 4, 5}},
        {"second", 1, true, {1, 3, 4, 5}},
        {"middle (tie moves the earlier ones)", 2, true, {1, 2, 4, 5}},
        {"fourth", 3, false, {1, 2, 3, 5}},
        {"last", 4, false, {1, 2, 3, 4}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        TvArray<int> a = Filled(5);
        const int* slot0 = &a.GetAt(0);
        ASSERT_TRUE(a.RemoveAt(c.index));
        // When the earlier elements move up, the first one ends a slot further on; otherwise it
        // keeps its address.
        EXPECT_EQ(&a.GetAt(0), c.headAdvances ? slot0 + 1 : slot0);
        EXPECT_EQ(Contents(a), c.result);
    }
}

TEST(TvArray, OutOfRange) {
    TvArray<int> a = Filled(3);
    try {
        a.GetAt(3);
        FAIL() << "no container error";
    } catch (const TvContainerError& e) {
        EXPECT_EQ(e.Code(), -1);
    }
    // As a signed number this index is -1, which a signed comparison with the count would take as
    // in range.
    EXPECT_THROW(a.GetAt(0xFFFFFFFFu), TvContainerError);
    EXPECT_FALSE(a.RemoveAt(3));
    EXPECT_EQ(a.GetCount(), 3u);
    a.RemoveAll();
    EXPECT_THROW(a.GetAt(0), TvContainerError);
    EXPECT_FALSE(a.RemoveAt(0));
    EXPECT_EQ(a.GetCapacity(), 8u); // storage stays
}

TEST(TvArray, InsertAtFront) {
    // With a single argument InsertAt puts the element first, so the contents end up in reverse
    // order of insertion.
    TvArray<int> a(1);
    a.InsertAt(1); // empty: appends
    a.InsertAt(2);
    a.InsertAt(3);
    EXPECT_EQ(Contents(a), (std::vector<int>{3, 2, 1}));

    TvArray<int> full = Filled(8, 1);
    full.InsertAt(0); // full with head 0: grows by one and shifts back
    EXPECT_EQ(full.GetCapacity(), 9u);
    EXPECT_EQ(Contents(full), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));

    TvArray<int> gap = Filled(4);
    // The address is taken before the removal. The element 2 stays in that slot throughout: it is
    // first after the removal and second again once 7 takes slot 0.
    const int* slot1 = &gap.GetAt(1);
    gap.RemoveAt(0);
    gap.InsertAt(7); // goes into the freed slot before the head
    EXPECT_EQ(&gap.GetAt(1), slot1);
    EXPECT_EQ(Contents(gap), (std::vector<int>{7, 2, 3, 4}));
}

TEST(TvArray, StringElementsAreCopiedMovedAndDestroyed) {
    TvArray<TvStringEx> a(1);
    for (const char* t : {"one", "two", "three", "four", "five", "six", "seven", "eight"})
        a.Add(TvStringEx(t));
    a.Add(a.GetAt(0)); // a reference into the storage that the add reallocates
    // The array is full again at nine, so this argument too refers to storage that is about to be
    // replaced. The result is "one" twice, then "two" to "eight", then "one".
    a.InsertAt(a.GetAt(8));
    ASSERT_EQ(a.GetCount(), 10u);
    EXPECT_TRUE(a.GetAt(0) == "one");
    EXPECT_TRUE(a.GetAt(9) == "one");
    EXPECT_EQ(a.Find(TvStringEx("five")), 5);
    EXPECT_EQ(a.Find(TvStringEx("Five")), -1);
    a.RemoveAt(5);
    a.RemoveAt(2);
    // With "five" and "two" gone, the order is one, one, three, four, six, seven, eight, one.
    EXPECT_EQ(a.Find(TvStringEx("six")), 4);
    TvArray<TvStringEx> copy(a);
    a.RemoveAll();
    EXPECT_EQ(copy.GetCount(), 8u);
    EXPECT_TRUE(copy.GetAt(6) == "eight");
    TvArray<TvStringEx> moved(std::move(copy));
    EXPECT_EQ(moved.GetCount(), 8u);
    // Leaks or double frees of the elements show in the sanitizer build.
}

// The elements are int pointers and the comparison receives their addresses, hence two
// dereferences. The difference of the two tests gives -1, 0 or 1 and cannot overflow as x - y
// could.
int CompareInts(const void* a, const void* b, void*) {
    const int x = **static_cast<int* const*>(a);
    const int y = **static_cast<int* const*>(b);
    return (x > y) - (x < y);
}

// Records the values that each comparison sees, to tell the two algorithms apart.
int RecordingCompare(const void* a, const void* b, void* context) {
    auto* log = static_cast<std::vector<int>*>(context);
    log->push_back(**static_cast<int* const*>(a));
    log->push_back(**static_cast<int* const*>(b));
    return CompareInts(a, b, nullptr);
}

TEST(TvArray, SortPicksQuicksortUpTo32AndHeapsortAbove) {
    for (std::uint32_t n : {32u, 33u, 2u, 1u, 100u}) {
        SCOPED_TRACE(n);
        std::vector<int> values(n);
        std::iota(values.begin(), values.end(), 0);
        std::shuffle(values.begin(), values.end(), std::mt19937(n));
        values[n / 2] = values[0]; // a duplicate
        TvArray<int*> a;
        for (int& v : values)
            a.Add(&v);
        // Copied before the sort, so that the direct call below starts from the same order;
        // otherwise the logs could not be compared.
        std::vector<int*> plain(a.begin(), a.end());
        std::vector<int> sortLog, expectedLog;
        a.Sort(RecordingCompare, &sortLog);
        if (n <= kTvSortQuickLimit)
            TvQuickSort(plain.data(), n, RecordingCompare, &expectedLog);
        else
            TvHeapSort(plain.data(), n, RecordingCompare, &expectedLog);
        // Equal logs mean the same comparisons in the same sequence, which ties Sort to the
        // algorithm called directly: quicksort for 32 elements, heapsort for 33.
        EXPECT_EQ(sortLog, expectedLog);
        for (std::uint32_t i = 1; i < n; ++i)
            ASSERT_LE(*a.GetAt(i - 1), *a.GetAt(i));
    }
}

TEST(TvArray, BothSortsOrderAnyInput) {
    std::mt19937 rng(3);
    for (int round = 0; round < 200; ++round) {
        // Lengths run from 0 to 39, so the empty array is included. With only ten different
        // values, any length above 10 must contain duplicates.
        const std::uint32_t n = rng() % 40;
        std::vector<int> values(n);
        for (int& v : values)
            v = static_cast<int>(rng() % 10);
        // Both functions are called directly, as Sort would use just one of them for a given
        // length. The pointers are collected afresh for each, since sorting reorders them and
        // leaves the values alone.
        for (auto sort : {&TvQuickSort<int*>, &TvHeapSort<int*>}) {
            std::vector<int*> p;
            for (int& v : values)
                p.push_back(&v);
            sort(p.data(), n, CompareInts, nullptr);
            ASSERT_TRUE(std::is_sorted(p.begin(), p.end(), [](int* x, int* y) { return *x < *y; }));
        }
    }
}

// A comparison that is no order may give any order, but must stay inside the array.
TEST(TvArray, InconsistentComparisonStaysInBounds) {
    std::mt19937 rng(5);
    auto coinFlip = [](const void*, const void*, void* ctx) {
        // The answer is a random -1, 0 or 1 that ignores the elements, so the same pair may
        // compare differently each time.
        return static_cast<int>((*static_cast<std::mt19937*>(ctx))() % 3) - 1;
    };
    for (std::uint32_t n : {2u, 5u, 32u, 33u, 64u}) {
        std::vector<int> values(n);
        std::iota(values.begin(), values.end(), 0);
        TvArray<int*> a;
        for (int& v : values)
            a.Add(&v);
        a.Sort(coinFlip, &rng);
        std::vector<int> seen;
        for (int* p : a)
            seen.push_back(*p);
        // Once ordered, the values must be 0 to n - 1 again. A pointer lost, doubled or read from
        // outside the array would break the match.
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(seen, values);
    }
}

} // namespace
