#pragma once
// One control's row of the editor as the edit path sees it. The rows themselves are widgets of
// the editor (app/editor); the shell finds a row as the parent, of widget type kWidgetType, of
// the widget that sent a notification.
#include <cstdint>

#include "device/ControlRecord.h"
#include "xg/XGTypes.h"

class IQSTUtilityControlRow {
public:
    static constexpr std::uint32_t kWidgetType = XGFourCC("qstr");
    // Every widget of a row has 0xFFFF in the upper half of its id.
    static constexpr std::uint32_t kWidgetIDMask = 0xFFFF0000u;

    virtual ~IQSTUtilityControlRow() = default;

    virtual std::uint8_t GetControlNumber() const = 0;
    // The record the row's widgets describe.
    virtual ControlRecord BuildRecord() const = 0;
    // Set while the user drags one of the row's number fields.
    virtual bool IsTracking() const = 0;
};
