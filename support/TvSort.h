#pragma once
// In-place sort of byte-movable elements with a C-style comparison. Up to kTvSortQuickLimit
// elements are quicksorted, more are heapsorted; neither keeps equal elements in order.
#include <cstdint>
#include <cstring>

// Receives the addresses of two elements and the caller's context; returns <0, 0 or >0.
using TvCompareFunc = int (*)(const void* a, const void* b, void* context);

constexpr std::uint32_t kTvSortQuickLimit = 32;

namespace TvSortDetail {

template <class T> void SwapBytes(T* a, T* b) {
    if (a == b)
        return;
    alignas(T) unsigned char tmp[sizeof(T)];
    std::memcpy(tmp, static_cast<void*>(a), sizeof(T));
    std::memcpy(static_cast<void*>(a), static_cast<void*>(b), sizeof(T));
    std::memcpy(static_cast<void*>(b), tmp, sizeof(T));
}

// Hoare partition around the first element. The scans are bounded, so a comparison that is not
// a consistent order can give a wrong order but never leaves the range.
template <class T>
void QuickSortRange(T* a, std::int64_t lo, std::int64_t hi, TvCompareFunc cmp, void* ctx) {
    while (lo < hi) {
        alignas(T) unsigned char pivot[sizeof(T)]; // a byte image of a[lo], never destroyed
        std::memcpy(pivot, static_cast<void*>(a + lo), sizeof(T));
        std::int64_t i = lo - 1;
        std::int64_t j = hi + 1;
        for (;;) {
            do
                ++i;
            while (i < hi && cmp(a + i, pivot, ctx) < 0);
            do
                --j;
            while (j > lo && cmp(a + j, pivot, ctx) > 0);
            if (i >= j)
                break;
            SwapBytes(a + i, a + j);
        }
        if (j >= hi)
            j = hi - 1;
        QuickSortRange(a, lo, j, cmp, ctx);
        lo = j + 1;
    }
}

template <class T>
void SiftDown(T* a, std::uint32_t root, std::uint32_t n, TvCompareFunc cmp, void* ctx) {
    for (;;) {
        std::uint32_t largest = root;
        const std::uint64_t left = 2ull * root + 1;
        const std::uint64_t right = left + 1;
        if (left < n && cmp(a + left, a + largest, ctx) > 0)
            largest = static_cast<std::uint32_t>(left);
        if (right < n && cmp(a + right, a + largest, ctx) > 0)
            largest = static_cast<std::uint32_t>(right);
        if (largest == root)
            return;
        SwapBytes(a + root, a + largest);
        root = largest;
    }
}

} // namespace TvSortDetail

template <class T> void TvQuickSort(T* a, std::uint32_t n, TvCompareFunc cmp, void* ctx) {
    if (n > 1)
        TvSortDetail::QuickSortRange(a, 0, static_cast<std::int64_t>(n) - 1, cmp, ctx);
}

template <class T> void TvHeapSort(T* a, std::uint32_t n, TvCompareFunc cmp, void* ctx) {
    if (n < 2)
        return;
    for (std::uint32_t i = n / 2; i-- > 0;)
        TvSortDetail::SiftDown(a, i, n, cmp, ctx);
    for (std::uint32_t end = n - 1; end > 0; --end) {
        TvSortDetail::SwapBytes(a, a + end);
        TvSortDetail::SiftDown(a, 0, end, cmp, ctx);
    }
}

template <class T> void TvSort(T* a, std::uint32_t n, TvCompareFunc cmp, void* ctx) {
    if (n <= kTvSortQuickLimit)
        TvQuickSort(a, n, cmp, ctx);
    else
        TvHeapSort(a, n, cmp, ctx);
}
