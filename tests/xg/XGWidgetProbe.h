/*
 * Turns the events and notifications that widgets produce into records a test can compare. The
 * probe widget formats each handler call as text and appends it to a log owned by the test, so
 * several probes sharing one log show the order of events between them. The notification log
 * stores its entries as values instead, for tests that check codes, counts and senders. Both
 * record first and then run an optional hook, which lets a test act in the middle of a dispatch.
 */
#pragma once
// Widgets and receivers that log what reaches them, shared by the widget and root tests.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "xg/XGDragData.h"
#include "xg/XGDrawContext.h"
#include "xg/XGPanelWidget.h"

using XGEventLog = std::vector<std::string>;

// Written without a space, so {15, 20} gives "15,20" and expected strings must match that exactly.
inline std::string XGPointText(const XGPoint& p) {
    return std::to_string(p.x) + "," + std::to_string(p.y);
}

// A panel that appends "name:Event(args)" to a shared log and can run a hook on any event.
class XGProbeWidget : public XGPanelWidget {
public:
    // The log is held by reference and must outlive the widget.
    XGProbeWidget(XGEventLog& log, std::string name, const XGRect& frame,
                  XGColor background = {10, 20, 30, 255})
        : XGPanelWidget(0, frame, background, nullptr), m_log(log), m_name(std::move(name)) {}

    // Receives the event without the widget's name: "Down(5,5,1)" where the log holds
    // "a:Down(5,5,1)".
    std::function<void(const std::string& event)> onEvent; // runs after logging

    void OnMouseDown(const XGPoint& p, std::int32_t button, std::uint8_t) override {
        Log("Down(" + XGPointText(p) + "," + std::to_string(button) + ")");
    }
    void OnMouseUp(bool inside, const XGPoint& p, std::int32_t, std::uint8_t) override {
        Log(std::string("Up(") + (inside ? "in," : "out,") + XGPointText(p) + ")");
    }
    void OnDoubleClick(const XGPoint& p, std::int32_t, std::uint8_t) override {
        Log("Double(" + XGPointText(p) + ")");
    }
    void OnMouseWheel(const XGPoint& p, std::int32_t steps, std::uint8_t) override {
        Log("Wheel(" + XGPointText(p) + "," + std::to_string(steps) + ")");
    }
    void OnMouseEnter(const XGPoint& p, std::uint8_t) override {
        Log("Enter(" + XGPointText(p) + ")");
    }
    void OnMouseMove(const XGPoint& p, std::uint8_t) override {
        Log("Move(" + XGPointText(p) + ")");
    }
    void OnMouseLeave(const XGPoint& p, std::uint8_t) override {
        Log("Leave(" + XGPointText(p) + ")");
    }
    // The press point comes before the current one, as in "Drag(out,5,5,40,2)".
    void OnMouseDrag(bool inside, const XGPoint& press, const XGPoint& p, std::uint8_t) override {
        Log(std::string("Drag(") + (inside ? "in," : "out,") + XGPointText(press) + "," +
            XGPointText(p) + ")");
    }
    void OnKeyDown(std::uint32_t key, std::uint8_t, bool repeat) override {
        Log("KeyDown(" + std::to_string(key) + (repeat ? ",repeat)" : ")"));
    }
    void OnKeyUp(std::uint32_t key, std::uint8_t) override {
        Log("KeyUp(" + std::to_string(key) + ")");
    }
    // The length decides how much is copied, so the text needs no terminating null.
    void OnText(const char* text, std::int32_t length) override {
        Log("Text(" + std::string(text, static_cast<std::size_t>(length)) + ")");
    }
    void OnTick(std::uint32_t ms) override { Log("Tick(" + std::to_string(ms) + ")"); }
    void OnFocusChanged(bool focused) override { Log(focused ? "Focus(on)" : "Focus(off)"); }
    std::uint8_t OnDragOver(bool entered, const XGPoint& p, std::uint8_t, XGDragData* data,
                            std::uint32_t, std::uint8_t) override {
        // Logging comes first, so a hook can set acceptType or dragAnswer and have it apply to
        // this same call.
        Log(std::string("DragOver(") + (entered ? "enter," : "") + XGPointText(p) + ")");
        if (acceptType != 0 && data != nullptr)
            data->SetAcceptedType(acceptType);
        return dragAnswer;
    }
    void OnDragLeave(XGDragData*, std::uint32_t) override { Log("DragLeave"); }
    // Accepts every drop, whatever dragAnswer says.
    bool OnDrop(const XGPoint& p, std::uint8_t, XGDragData*, std::uint32_t) override {
        Log("Drop(" + XGPointText(p) + ")");
        return true;
    }
    void OnModalDismiss() override { Log("Dismiss"); }

    std::uint8_t dragAnswer = 2;
    std::uint32_t acceptType = 0; // named as the accepted type from OnDragOver when not 0

private:
    void Log(const std::string& event) {
        // The entry is added before the hook runs, so events the hook causes appear after the one
        // that triggered it.
        m_log.push_back(m_name + ":" + event);
        if (onEvent)
            onEvent(event);
    }

    XGEventLog& m_log;
    std::string m_name;
};

// Logs notifications as "code@senderName/userValue"; widgets are named through a lookup.
class XGNotifyLog : public XGWidget::INotifyReceiver {
public:
    struct Entry {
        std::uint32_t code;
        // Not owned; tests compare it with a known widget.
        XGWidget* sender;
        std::int32_t argument;
        std::uint32_t userValue;
    };

    void OnNotify(std::uint32_t code, XGWidget* sender, std::int32_t argument,
                  std::uint32_t userValue) override {
        entries.push_back({code, sender, argument, userValue});
        if (onNotify)
            onNotify(entries.back());
    }

    // Keeps arrival order and duplicates, so a whole sequence can be compared at once.
    std::vector<std::uint32_t> Codes() const {
        std::vector<std::uint32_t> codes;
        for (const Entry& e : entries)
            codes.push_back(e.code);
        return codes;
    }
    std::size_t Count(std::uint32_t code) const {
        std::size_t n = 0;
        // The comparison adds 1 for a match and 0 otherwise.
        for (const Entry& e : entries)
            n += e.code == code;
        return n;
    }

    // Grows until a test clears it, which tests do to count only what follows.
    std::vector<Entry> entries;
    std::function<void(const Entry&)> onNotify;
};
