#pragma once
// XGTextEditWidget: a text widget whose text the user edits in the window port's native edit
// control, opened by a left double-click or BeginEdit. Return commits the typed text; Tab,
// Escape or a click elsewhere commit only when the widget commits on focus loss.
#include <string>

#include "xg/XGTextEditClient.h"
#include "xg/XGTextWidget.h"

class XGTextEditWidget : public XGTextWidget, public XGTextEditClient {
public:
    // Focusable; the edit text starts as a copy of text.
    XGTextEditWidget(std::uint32_t id, const XGRect& frame, const char* text,
                     const XGFontDesc& font, std::uint32_t pixelSize, XGColor textColour,
                     XGColor background, XGImage* image, bool commitOnFocusLoss);
    // Closes the port's edit control if it is still open over this widget.
    ~XGTextEditWidget() override;

    std::uint32_t GetType() const override { return kXGTypeTextEdit; }
    void OnDoubleClick(const XGPoint& point, std::int32_t button, std::uint8_t modifiers) override;

    // ---- The edit operations, after the widget's own ------------------------------------------
    // Shows text, keeps it as the edit text and sends kXGNotifyCommitted.
    void CommitText(const char* text) override;
    // Keeps text as the edit text and sends kXGNotifyEditTextChanged.
    void OnEditTextChanged(const char* text) override;
    void OnEditEnded() override;
    // The most recent text of the native edit (null when there is none).
    virtual const char* GetEditText() const;
    virtual void SetEditText(const char* text);
    bool CommitsOnFocusLoss() const override { return m_commitOnFocusLoss; }

    // Asks the window port to open the native edit control over this widget now.
    void BeginEdit();
    bool IsBeingEdited() const;

    // ---- XGTextEditClient: how the port shows the control ------------------------------------
    XGRect GetEditFrame() const override { return GetScreenFrame(); }
    const char* GetCurrentText() const override { return GetText(); }
    const XGFontDesc& GetEditFont() const override { return GetFont(); }
    std::int32_t GetEditFontSize() const override {
        return static_cast<std::int32_t>(GetPixelSize());
    }
    XGColor GetEditBackgroundColor() const override { return GetBackgroundColor(); }
    XGColor GetEditTextColor() const override { return GetTextColor(); }
    std::uint8_t GetEditAlignment() const override { return GetAlignment(); }

private:
    std::string m_editText;
    bool m_hasEditText;
    bool m_commitOnFocusLoss;
};
