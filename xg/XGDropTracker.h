#pragma once
// The window port's side of a drop, free of any platform: what was received when the drag
// entered, the last pointer state and the operation the widgets chose. A native port fills the
// received data on entry and feeds pointer moves, the drop and the leave through it; the root
// finds the widgets.
//
// Operation codes answered by widgets: 0 refuse, 2 copy, 1, 4 or 8 move (4 and 8 show the
// vertical-resize cursor). Effects and allowed operations: bit 0x01 move, 0x02 copy.
#include <cstdint>

#include "xg/XGDragData.h"
#include "xg/XGTypes.h"

class XGRootWidget;

constexpr std::uint8_t kXGDropEffectNone = 0x00;
constexpr std::uint8_t kXGDropEffectMove = 0x01;
constexpr std::uint8_t kXGDropEffectCopy = 0x02;

class XGDropTracker {
public:
    explicit XGDropTracker(XGRootWidget* root) : m_root(root) {}

    // The effect a widget's operation code asks for.
    static std::uint8_t EffectOf(std::uint8_t operation);
    static bool ShowsResizeCursor(std::uint8_t operation) {
        return operation == 4 || operation == 8;
    }

    // A drag entered: forgets the last drag's data, pointer and operation. The port then adds
    // what the drag carries to GetReceived().
    void Enter();
    XGDragData& GetReceived() { return m_received; }
    // During the port's own drag its outgoing data stands in for the received data; null ends it.
    void SetOutgoing(XGDragData* outgoing) { m_outgoing = outgoing; }
    // The pointer moved: asks the widgets unless point and modifiers are those of the last call,
    // and returns the effect of the operation they chose.
    std::uint8_t Over(const XGPoint& point, std::uint8_t modifiers, std::uint8_t allowedOperations);
    // The next Over asks the widgets again (more data arrived).
    void Refresh() { m_havePointer = false; }
    // The drop: when a widget accepted a type that the data has items of, the widget under point
    // takes the drop; returns the effect (none when nobody took it). The drag then ends.
    std::uint8_t Drop(const XGPoint& point, std::uint8_t modifiers);
    // The drag left the window or was cancelled.
    void Leave();

    std::uint8_t GetOperation() const { return m_operation; }
    std::uint8_t GetEffect() const { return EffectOf(m_operation); }
    // How often the widgets were asked during this tracker's life.
    std::int32_t GetOverCount() const { return m_overCount; }

private:
    XGDragData* Current() { return m_outgoing ? m_outgoing : &m_received; }
    void End();

    XGRootWidget* m_root;
    XGDragData m_received;
    XGDragData* m_outgoing = nullptr;
    bool m_havePointer = false;
    XGPoint m_lastPoint{};
    std::uint8_t m_lastModifiers = 0;
    std::uint8_t m_operation = 0;
    std::int32_t m_overCount = 0;
};
