#pragma once
// A growable array of non-owning pointers (owners decide what the pointers mean). Indexing outside
// the live entries throws OutOfBoundsException: callers check ranges first, so a throw marks a
// broken invariant rather than bad input.
#include <cstdint>
#include <stdexcept>
#include <vector>

class XGPtrArray {
public:
    class OutOfBoundsException : public std::out_of_range {
    public:
        explicit OutOfBoundsException(std::int32_t index);
        std::int32_t GetIndex() const { return m_index; }

    private:
        std::int32_t m_index;
    };

    static constexpr std::int32_t kGrowStep = 32;

    std::int32_t GetCount() const { return static_cast<std::int32_t>(m_items.size()); }
    std::int32_t GetCapacity() const { return static_cast<std::int32_t>(m_items.capacity()); }
    bool IsEmpty() const { return m_items.empty(); }

    void* Get(std::int32_t index) const;
    void Set(std::int32_t index, void* item);
    void Append(void* item);
    void Insert(std::int32_t index, void* item); // index may equal the count (append)
    void RemoveAt(std::int32_t index);
    bool Remove(const void* item);                // removes the first occurrence
    std::int32_t IndexOf(const void* item) const; // -1 when absent
    void Clear() { m_items.clear(); }

    template <class T> T* GetAs(std::int32_t index) const { return static_cast<T*>(Get(index)); }

private:
    void CheckIndex(std::int32_t index, std::int32_t limit) const;
    void ReserveForOneMore();

    std::vector<void*> m_items;
};
