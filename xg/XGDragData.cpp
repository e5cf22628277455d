/*
 * Keeps drag items in a linked list of groups, one per type, each with its own linked list of
 * items. Adding puts items at the head, so lists run from newest to oldest. An item may start
 * without data and have its provider fill it when EnsureData first needs it. The encode and decode
 * pair moves one type's items through a flat byte block, and Clear ends the life of every group
 * and item.
 */
#include "xg/XGDragData.h"

#include <cstring>
#include <limits>

namespace {

void PutLittleEndian(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

std::uint32_t GetLittleEndian(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

} // namespace

XGDragData::~XGDragData() {
    Clear();
}

XGDragData::Item* XGDragData::AddDragItem(std::uint32_t type, const void* data, std::size_t size,
                                          std::uint32_t userValue, IProvider* provider) {
    Group* group = FindGroup(type);
    if (!group) {
        group = new Group{type, nullptr, m_groups};
        m_groups = group;
        // Only a new group changes the list of types, so another item in an existing group leaves
        // the cache valid.
        m_typeCacheValid = false;
    }
    auto* item = new Item;
    item->type = type;
    item->userValue = userValue;
    item->provider = provider;
    if (data) {
        // An empty item still gets a buffer, because null data means that the item has yet to be
        // rendered.
        item->data = new std::uint8_t[size ? size : 1];
        std::memcpy(item->data, data, size);
        item->size = size;
    }
    item->next = group->items;
    group->items = item;
    return item;
}

XGDragData::Item* XGDragData::AddFile(const char* path, std::uint32_t userValue) {
    return AddDragItem(kXGDragTypeFile, path, std::strlen(path) + 1, userValue);
}

std::int32_t XGDragData::GetTypeCount() const {
    std::int32_t count = 0;
    for (const Group* g = m_groups; g; g = g->next)
        ++count;
    return count;
}

const std::uint32_t* XGDragData::GetTypes() {
    if (!m_typeCacheValid) {
        m_typeCache.clear();
        for (const Group* g = m_groups; g; g = g->next)
            m_typeCache.push_back(g->type);
        // The terminator is added even without groups, so the caller always gets a readable array.
        m_typeCache.push_back(0);
        m_typeCacheValid = true;
    }
    return m_typeCache.data();
}

XGDragData::Group* XGDragData::FindGroup(std::uint32_t type) const {
    for (Group* g = m_groups; g; g = g->next) {
        if (g->type == type)
            return g;
    }
    return nullptr;
}

XGDragData::Item* XGDragData::GetItems(std::uint32_t type) const {
    const Group* group = FindGroup(type);
    return group ? group->items : nullptr;
}

std::int32_t XGDragData::CountItems(std::uint32_t type) const {
    std::int32_t count = 0;
    for (const Item* item = GetItems(type); item; item = item->next)
        ++count;
    return count;
}

void XGDragData::Clear() {
    // Each node is unlinked before it is deleted, so its next pointer is never read after the node
    // is gone.
    while (Group* group = m_groups) {
        m_groups = group->next;
        while (Item* item = group->items) {
            group->items = item->next;
            // The provider sees the item while its data is still there. The array is deleted right
            // after, so a provider that frees it itself must set item->data to null.
            if (item->data && item->provider)
                item->provider->ReleaseData(item);
            delete[] item->data;
            delete item;
        }
        delete group;
    }
    m_typeCacheValid = false;
    m_acceptedType = 0;
}

bool XGDragData::EnsureData(Item* item) {
    if (!item)
        return false;
    // The provider is asked only while data is null, so a rendered item is not rendered twice. The
    // final test also catches a provider that reports success but leaves data null.
    if (!item->data && item->provider && !item->provider->ProvideData(item))
        return false;
    return item->data != nullptr;
}

const char* XGDragData::FilePath(const Item* item) {
    if (!item || !item->data || item->size == 0 || item->data[item->size - 1] != '\0')
        return nullptr;
    return reinterpret_cast<const char*>(item->data);
}

std::vector<std::uint8_t> XGDragData::EncodePrivateBlock(std::uint32_t type) const {
    std::vector<Item*> items;
    // Items are gathered first because the count and sizes precede the data. One that cannot be
    // rendered is left out of all three, and a type without items gives an 8-byte block with count
    // 0.
    for (Item* item = GetItems(type); item; item = item->next) {
        if (EnsureData(item))
            items.push_back(item);
    }
    std::vector<std::uint8_t> block;
    PutLittleEndian(block, type);
    PutLittleEndian(block, static_cast<std::uint32_t>(items.size()));
    for (const Item* item : items)
        PutLittleEndian(block, static_cast<std::uint32_t>(item->size));
    for (const Item* item : items)
        block.insert(block.end(), item->data, item->data + item->size);
    return block;
}

bool XGDragData::DecodePrivateBlock(std::uint32_t expectedType, const std::uint8_t* bytes,
                                    std::size_t size) {
    if (!bytes || size < 8 || GetLittleEndian(bytes) != expectedType)
        return false;
    const std::uint32_t count = GetLittleEndian(bytes + 4);
    // The sizes alone must fit: a forged count never makes us read or reserve beyond the block.
    if (count > (size - 8) / 4)
        return false;
    const std::size_t dataStart = 8 + std::size_t{count} * 4;
    std::size_t total = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        // The running total is tested after each size and before any item is added, so a false
        // return leaves the groups unchanged. Bytes after the last block are tolerated.
        total += GetLittleEndian(bytes + 8 + std::size_t{i} * 4);
        if (total > size - dataStart)
            return false;
    }
    // Added last block first, so the first block heads the group as it did at the source.
    std::size_t end = dataStart + total;
    // Walks back from the end of the data. With sizes 3 and 5 the data starts at 16 and ends at
    // 24: the second block is taken from 19, then the first from 16.
    for (std::uint32_t i = count; i-- > 0;) {
        const std::size_t blockSize = GetLittleEndian(bytes + 8 + std::size_t{i} * 4);
        end -= blockSize;
        AddDragItem(expectedType, bytes + end, blockSize, 0);
    }
    return true;
}
