#pragma once
// What a window port needs from the widget whose text it edits in a native single-line edit
// control: where and how to show it, and where the typed text goes.
#include <cstdint>

#include "xg/XGFontDesc.h"
#include "xg/XGTypes.h"

class XGTextEditWidget;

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

    virtual void CommitText(const char* text) = 0;
    virtual void OnEditTextChanged(const char* text) = 0;
    virtual void OnEditEnded() = 0;
    virtual bool CommitsOnFocusLoss() const = 0;

    // The text widgets register how a text-edit widget is reached as a client, so that ports
    // can serve BeginTextEdit without depending on the widget class.
    using WidgetAdapter = XGTextEditClient* (*)(XGTextEditWidget* widget);
    static void SetWidgetAdapter(WidgetAdapter adapter) { Adapter() = adapter; }
    // Null when no adapter is registered or the widget is null.
    static XGTextEditClient* FromWidget(XGTextEditWidget* widget) {
        return widget && Adapter() ? Adapter()(widget) : nullptr;
    }

private:
    static WidgetAdapter& Adapter() {
        static WidgetAdapter adapter = nullptr;
        return adapter;
    }
};
