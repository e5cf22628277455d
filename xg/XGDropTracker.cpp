/*
 * Carries one drag from entry to its end, passing pointer moves and the drop to the root widget
 * and turning the chosen operation into an effect. Drop and Leave both finish through End, which
 * notifies the root and resets the state. Without a root every drag is refused.
 */
#include "xg/XGDropTracker.h"

#include "xg/XGRootWidget.h"

std::uint8_t XGDropTracker::EffectOf(std::uint8_t operation) {
    switch (operation) {
    case 2:
        return kXGDropEffectCopy;
    case 1:
    case 4:
    case 8:
        return kXGDropEffectMove;
    default:
        return kXGDropEffectNone;
    }
}

void XGDropTracker::Enter() {
    m_received.Clear();
    m_havePointer = false;
    m_operation = 0;
}

std::uint8_t XGDropTracker::Over(const XGPoint& point, std::uint8_t modifiers,
                                 std::uint8_t allowedOperations) {
    if (m_havePointer && point == m_lastPoint && modifiers == m_lastModifiers)
        return GetEffect();
    m_havePointer = true;
    m_lastPoint = point;
    m_lastModifiers = modifiers;
    ++m_overCount;
    // The previous operation goes in as an argument and is then replaced by the answer.
    m_operation =
        m_root ? m_root->HandleDragOver(point, modifiers, Current(), m_operation, allowedOperations)
               : 0;
    return GetEffect();
}

std::uint8_t XGDropTracker::Drop(const XGPoint& point, std::uint8_t modifiers) {
    std::uint8_t effect = kXGDropEffectNone;
    XGDragData* data = Current();
    if (m_root && data->GetAcceptedItems() &&
        m_root->HandleDrop(point, modifiers, data, m_operation))
        effect = GetEffect();
    // The effect is read before this call, because End resets the operation to 0.
    End();
    return effect;
}

void XGDropTracker::Leave() {
    End();
}

void XGDropTracker::End() {
    // The root is told first, while the data and operation are still intact.
    if (m_root)
        m_root->HandleDragLeave(Current(), m_operation);
    m_received.Clear();
    m_havePointer = false;
    m_operation = 0;
}
