#pragma once
// What a window port needs from the widget whose text it edits in a native single-line edit
// control: where and how to show it, and where the typed text goes. XGTextEditWidget is the
// client; the port is handed the widget itself.
#include <cstdint>

#include "xg/XGFontDesc.h"
#include "xg/XGTypes.h"

class XGTextEditClient {
public:
    virtual ~XGTextEditClient() = default;

    // The widget's frame in window client coordinates.
    virtual XGRect GetEditFrame() const = 0;
    // The text the control starts with (null: empty).
    virtual const char* GetCurrentText() const = 0;
    virtual const XGFontDesc& GetEditFont() const = 0;
    virtual std::int32_t GetEditFontSize() const = 0;
    virtual XGColor GetEditBackgroundColor() const = 0;
    virtual XGColor GetEditTextColor() const = 0;
    // Low four bits: 0 left, 1 centre, 2 right.
    virtual std::uint8_t GetEditAlignment() const = 0;

    // Return, or Tab/Escape/focus loss when CommitsOnFocusLoss: the control's whole text.
    virtual void CommitText(const char* text) = 0;
    // After every change of the control's text.
    virtual void OnEditTextChanged(const char* text) = 0;
    // Last call of every edit, committed or not.
    virtual void OnEditEnded() = 0;
    virtual bool CommitsOnFocusLoss() const = 0;
};
