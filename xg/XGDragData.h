#pragma once
// XGDragData: what a drag carries, as items grouped by four-character type. 'XGFI' items are file
// paths (UTF-8 with their NUL); any other type is application data that travels between programs
// in the toolkit's private block. A widget that wants the drop names the type it takes with
// SetAcceptedType from its OnDragOver; only items of that type are dropped.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "xg/XGTypes.h"

constexpr std::uint32_t kXGDragTypeFile = XGFourCC("XGFI");

class XGDragData {
public:
    struct Item;

    // Produces an item's data on demand (an item added without data) and releases it when the
    // drag data is cleared.
    class IProvider {
    public:
        virtual ~IProvider() = default;
        // Fills item->data and item->size (allocated with new[]); false when it cannot.
        virtual bool ProvideData(Item* item) = 0;
        virtual void ReleaseData(Item* item) = 0;
    };

    struct Item {
        std::uint32_t type = 0;
        std::uint8_t* data = nullptr; // owned; new[]
        std::size_t size = 0;
        IProvider* provider = nullptr;
        std::uint32_t userValue = 0;
        Item* next = nullptr;
    };

    XGDragData() = default;
    ~XGDragData();
    XGDragData(const XGDragData&) = delete;
    XGDragData& operator=(const XGDragData&) = delete;

    // Copies size bytes of data into a new item at the head of its type's group (a new group goes
    // at the head of the groups). data may be null with a provider that renders it later.
    Item* AddDragItem(std::uint32_t type, const void* data, std::size_t size,
                      std::uint32_t userValue, IProvider* provider = nullptr);
    // A file item: path with its NUL.
    Item* AddFile(const char* path, std::uint32_t userValue = 0);

    std::int32_t GetTypeCount() const;
    // The types, most recently added group first, ended by 0; valid until the data changes.
    const std::uint32_t* GetTypes();
    // The first item of the type's group (the last one added), or null.
    Item* GetItems(std::uint32_t type) const;
    bool HasType(std::uint32_t type) const { return GetItems(type) != nullptr; }
    std::int32_t CountItems(std::uint32_t type) const;
    void SetAcceptedType(std::uint32_t type) { m_acceptedType = type; }
    std::uint32_t GetAcceptedType() const { return m_acceptedType; }
    // The first item of the accepted type, or null while no type was accepted.
    Item* GetAcceptedItems() const { return m_acceptedType ? GetItems(m_acceptedType) : nullptr; }
    // Gives every provided item back to its provider, frees all items and forgets the accepted
    // type.
    void Clear();

    // An item's data, rendered by its provider first when it has none; false when there is none.
    static bool EnsureData(Item* item);
    // The text of a file item, or null when it is no NUL-terminated text.
    static const char* FilePath(const Item* item);

    // The private block of one type: type, count N, N sizes, then the N data blocks, all
    // integers 32-bit little-endian. Items in group order; items without data are rendered.
    std::vector<std::uint8_t> EncodePrivateBlock(std::uint32_t type) const;
    // Adds the blocks of a private block as items of its type, the first block ending at the head
    // of the group; false (nothing added) when the block is malformed or of another type.
    bool DecodePrivateBlock(std::uint32_t expectedType, const std::uint8_t* bytes,
                            std::size_t size);

private:
    struct Group {
        std::uint32_t type;
        Item* items;
        Group* next;
    };

    Group* FindGroup(std::uint32_t type) const;

    Group* m_groups = nullptr;
    std::vector<std::uint32_t> m_typeCache;
    bool m_typeCacheValid = false;
    std::uint32_t m_acceptedType = 0;
};
