#pragma once
// One entry of a pop-up menu: its text, the id the menu takes when it is chosen, two values of
// the creator's, its flags and, for flag kXGMenuItemSubMenu, the sub-menu it opens.
#include <cstdint>
#include <memory>

class XGPopupMenuWidget;

constexpr std::uint32_t kXGMenuItemDisabled =
    0x01;                                         // cannot be highlighted by the pointer or chosen
constexpr std::uint32_t kXGMenuItemMarked = 0x02; // shows a mark
constexpr std::uint32_t kXGMenuItemSeparator = 0x04; // a line across the item
constexpr std::uint32_t kXGMenuItemSubMenu = 0x08;

struct XGMenuItem {
    static constexpr std::size_t kTextBytes = 256; // 255 bytes of UTF-8 and the NUL

    XGMenuItem();
    ~XGMenuItem();
    XGMenuItem(const XGMenuItem&) = delete;
    XGMenuItem& operator=(const XGMenuItem&) = delete;

    // Copies at most 255 bytes, never splitting a UTF-8 sequence; null is empty.
    void SetText(const char* utf8);
    bool HasFlags(std::uint32_t mask) const { return (flags & mask) == mask; }
    bool IsDisabled() const { return HasFlags(kXGMenuItemDisabled); }

    char text[kTextBytes] = {};
    std::int32_t id = 0;
    std::int32_t secondValue = 0; // the creator's; not interpreted by the menu
    std::uint32_t flags = 0;
    std::unique_ptr<XGPopupMenuWidget> subMenu;
    std::uint32_t userValue = 0;
};
