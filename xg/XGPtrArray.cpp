/*
 * Implements the array on a std::vector: the calls that take an index check it before touching the
 * vector, and the two that add an entry reserve room first.
 */
#include "xg/XGPtrArray.h"

#include <string>

XGPtrArray::OutOfBoundsException::OutOfBoundsException(std::int32_t index)
    : std::out_of_range("XGPtrArray index " + std::to_string(index) + " out of bounds"),
      m_index(index) {}

void XGPtrArray::CheckIndex(std::int32_t index, std::int32_t limit) const {
    if (index < 0 || index >= limit)
        throw OutOfBoundsException(index);
}

// With 32 entries in a full buffer of 32, the next add asks for room for 64; nothing is
// reallocated while spare capacity is left.
void XGPtrArray::ReserveForOneMore() {
    // Grow in fixed steps so that a tree of many small containers does not over-allocate.
    if (m_items.size() == m_items.capacity())
        m_items.reserve(m_items.capacity() + kGrowStep);
}

void* XGPtrArray::Get(std::int32_t index) const {
    CheckIndex(index, GetCount());
    return m_items[static_cast<std::size_t>(index)];
}

void XGPtrArray::Set(std::int32_t index, void* item) {
    CheckIndex(index, GetCount());
    m_items[static_cast<std::size_t>(index)] = item;
}

void XGPtrArray::Append(void* item) {
    ReserveForOneMore();
    m_items.push_back(item);
}

void XGPtrArray::Insert(std::int32_t index, void* item) {
    // The limit is one past the count: with 3 entries index 3 passes, and 4 throws.
    CheckIndex(index, GetCount() + 1);
    ReserveForOneMore();
    m_items.insert(m_items.begin() + index, item);
}

void XGPtrArray::RemoveAt(std::int32_t index) {
    CheckIndex(index, GetCount());
    m_items.erase(m_items.begin() + index);
}

bool XGPtrArray::Remove(const void* item) {
    const std::int32_t index = IndexOf(item);
    if (index < 0)
        return false;
    RemoveAt(index);
    return true;
}

// Scans from the front; null is compared like any other value, so a caller can search for an
// emptied slot.
std::int32_t XGPtrArray::IndexOf(const void* item) const {
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        if (m_items[i] == item)
            return static_cast<std::int32_t>(i);
    }
    return -1;
}
