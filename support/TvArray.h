#pragma once
// Growable array whose live elements are the slots head to tail of one C-allocated block, so
// removal and insertion at the front are cheap. Elements are moved by copying their bytes, so an
// element type must not point into itself (TvMovesByBytes: plain records, pointers and
// TvStringEx qualify). A pointer array never deletes what it points to.
#include "support/TvContainerError.h"
#include "support/TvMovesByBytes.h"
#include "support/TvSort.h"

#include <concepts>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <type_traits>
#include <utility>

template <class T> class TvArray {
    static_assert(
        TvMovesByBytes<T>::value,
        "TvArray moves its elements by copying their bytes: T must not point into itself");

public:
    static constexpr std::uint32_t kInitialCapacity = 8;

    explicit TvArray(std::uint32_t growBy = 8) : m_growBy(growBy == 0 ? 1 : growBy) {
        Reserve(kInitialCapacity);
    }
    TvArray(const TvArray& other) : TvArray(other.m_growBy) {
        for (std::uint32_t i = 0; i < other.GetCount(); ++i)
            Add(other.GetAt(i));
    }
    TvArray(TvArray&& other) noexcept
        : m_growBy(other.m_growBy), m_storage(std::exchange(other.m_storage, nullptr)),
          m_capacity(std::exchange(other.m_capacity, 0)), m_head(std::exchange(other.m_head, 0)),
          m_tail(std::exchange(other.m_tail, 0)) {}
    TvArray& operator=(const TvArray& other) {
        if (this != &other) {
            RemoveAll();
            for (std::uint32_t i = 0; i < other.GetCount(); ++i)
                Add(other.GetAt(i));
        }
        return *this;
    }
    TvArray& operator=(TvArray&& other) noexcept {
        if (this != &other) {
            RemoveAll();
            std::free(m_storage);
            m_storage = std::exchange(other.m_storage, nullptr);
            m_capacity = std::exchange(other.m_capacity, 0);
            m_head = std::exchange(other.m_head, 0);
            m_tail = std::exchange(other.m_tail, 0);
        }
        return *this;
    }
    virtual ~TvArray() {
        RemoveAll();
        std::free(m_storage);
    }

    std::uint32_t GetCount() const { return m_tail - m_head; }
    std::uint32_t GetCapacity() const { return m_capacity; }
    std::uint32_t GetGrowBy() const { return m_growBy; }
    bool IsEmpty() const { return m_tail == m_head; }

    T& GetAt(std::uint32_t i) {
        if (!m_storage || i >= m_tail - m_head)
            throw TvContainerError();
        return m_storage[m_head + i];
    }
    const T& GetAt(std::uint32_t i) const { return const_cast<TvArray*>(this)->GetAt(i); }
    T& operator[](std::uint32_t i) { return GetAt(i); }
    const T& operator[](std::uint32_t i) const { return GetAt(i); }

    // Appends a copy of x.
    void Add(const T& x) {
        if (Inside(x)) {
            const T copy(x); // x moves when the storage does
            Add(copy);
            return;
        }
        if (m_tail == m_capacity) {
            if (m_head > 0) {
                ShiftDown(m_head, m_tail, 1);
                --m_head;
                --m_tail;
            } else {
                Reserve(m_capacity + m_growBy);
            }
        }
        new (m_storage + m_tail) T(x);
        ++m_tail;
    }

    // Puts a copy of x before the first element.
    void InsertAt(const T& x) {
        if (IsEmpty()) {
            Add(x);
            return;
        }
        if (Inside(x)) {
            const T copy(x);
            InsertAt(copy);
            return;
        }
        if (m_head > 0) {
            new (m_storage + m_head - 1) T(x);
            --m_head;
            return;
        }
        if (m_tail == m_capacity)
            Reserve(m_capacity + m_growBy);
        ShiftUp(m_head, m_tail, 1);
        new (m_storage) T(x);
        ++m_tail;
    }
    void InsertAtFront(const T& x) { InsertAt(x); }

    // Destroys element i and closes the gap, moving the shorter side; false when i is out of range.
    bool RemoveAt(std::uint32_t i) {
        if (!m_storage || i >= m_tail - m_head)
            return false;
        const std::uint32_t s = m_head + i;
        m_storage[s].~T();
        if (s == m_tail - 1) {
            --m_tail;
        } else if (s == m_head) {
            ++m_head;
        } else if (s - m_head > m_tail - 1 - s) {
            ShiftDown(s + 1, m_tail, 1);
            --m_tail;
        } else {
            ShiftUp(m_head, s, 1);
            ++m_head;
        }
        return true;
    }

    // Destroys the live elements; the storage stays.
    void RemoveAll() {
        if constexpr (!std::is_trivially_destructible_v<T>) {
            for (std::uint32_t s = m_head; s < m_tail; ++s)
                m_storage[s].~T();
        }
        m_head = m_tail = 0;
    }

    // Index of the first element equal to x (TvStringEx: Compare gives 0), or -1.
    std::int32_t Find(const T& x) const {
        for (std::uint32_t i = 0; i < GetCount(); ++i) {
            if (Same(m_storage[m_head + i], x))
                return static_cast<std::int32_t>(i);
        }
        return -1;
    }

    void Sort(TvCompareFunc compare, void* context) {
        if (m_storage)
            TvSort(m_storage + m_head, GetCount(), compare, context);
    }

    T* begin() { return m_storage + m_head; }
    T* end() { return m_storage + m_tail; }
    const T* begin() const { return m_storage + m_head; }
    const T* end() const { return m_storage + m_tail; }

private:
    static bool Same(const T& a, const T& b) {
        if constexpr (requires {
                          { a.Compare(b) } -> std::convertible_to<int>;
                      })
            return a.Compare(b) == 0;
        else
            return a == b;
    }

    // std::less gives a total order even for pointers into different objects.
    bool Inside(const T& x) const {
        const std::less<const T*> less;
        return m_storage && !less(&x, m_storage) && less(&x, m_storage + m_capacity);
    }

    void Reserve(std::uint32_t capacity) {
        if (capacity < m_capacity || capacity > SIZE_MAX / sizeof(T))
            throw TvContainerError();
        void* grown = std::realloc(static_cast<void*>(m_storage), sizeof(T) * capacity);
        if (!grown)
            throw TvContainerError();
        m_storage = static_cast<T*>(grown);
        m_capacity = capacity;
    }

    // Slots [from, to) move `by` slots towards the front.
    void ShiftDown(std::uint32_t from, std::uint32_t to, std::uint32_t by) {
        std::memmove(static_cast<void*>(m_storage + from - by),
                     static_cast<const void*>(m_storage + from), sizeof(T) * (to - from));
    }

    // Slots [from, to) move `by` slots towards the back.
    void ShiftUp(std::uint32_t from, std::uint32_t to, std::uint32_t by) {
        std::memmove(static_cast<void*>(m_storage + from + by),
                     static_cast<const void*>(m_storage + from), sizeof(T) * (to - from));
    }

    std::uint32_t m_growBy;
    T* m_storage = nullptr;
    std::uint32_t m_capacity = 0;
    std::uint32_t m_head = 0;
    std::uint32_t m_tail = 0;
};
