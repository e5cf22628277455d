#pragma once
// XGTypeAhead: characters typed over a list of menu items pick an item. Digits spell a number
// and pick the item whose text begins with that number (the nearest such number when none is
// equal, as a number field clamps); letters pick the next item whose text begins with what was
// typed, and the same letter again goes on to the next one. What was typed is forgotten after
// a pause of kPauseMs on the root's tick clock, the pause a typed number field waits before it
// commits.
#include <cstddef>
#include <cstdint>
#include <string>

class XGPopupMenuWidget;

class XGTypeAhead {
public:
    // Milliseconds after the first tick that follows the last character.
    static constexpr std::uint32_t kPauseMs = 1000;

    // One UTF-8 character typed while the item at current (-1: none) is shown. Returns the index
    // of the item to show, or -1 when the character picks nothing (it is then not kept). Spaces,
    // punctuation and control characters are never taken: they are the menus' own keys.
    std::int32_t Type(const char* text, std::int32_t length, const XGPopupMenuWidget& menu,
                      std::int32_t current);
    // True once the pause after the last character is over; what was typed is then forgotten.
    bool Tick(std::uint32_t elapsedMs);
    bool IsTyping() const { return !m_typed.empty(); }
    void Reset();

    // The number an item's text begins with (leading zeros allowed), or -1.
    static std::int64_t LeadingNumber(const char* text);

private:
    std::int32_t PickNumber(const XGPopupMenuWidget& menu) const;
    std::int32_t PickPrefix(const XGPopupMenuWidget& menu, std::int32_t current,
                            std::size_t characterLength) const;

    std::string m_typed;
    bool m_number = false;
    // Tick time of the first tick after the last character; 0 while not started.
    std::uint32_t m_startMs = 0;
};
