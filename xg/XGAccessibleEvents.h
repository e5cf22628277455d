#pragma once
// The widgets' reports of what changed, for the accessibility trees of the process
// (XGAccessibleTree). A tree listens only while an assistive technology uses the window; with
// none, a report costs the test of an empty list. Used on the user-interface thread only.
#include <cstdint>
#include <vector>

class XGWidget;

enum class XGAccessibleChange : std::uint8_t {
    kFocus,             // the keyboard focus came or went
    kValue,             // the value changed
    kText,              // the text shown changed
    kName,              // the creator's name or description changed
    kStates,            // enabled, visible or selected changed
    kChildren,          // a child came or went, or a pop-up gained an item
    kDestroyed,         // the widget is being destroyed: nothing but its address may be used
    kMenuItemsClearing, // a pop-up is about to delete its items
    kMenuHover,         // a pop-up's highlighted item changed
};

class XGAccessibleEvents {
public:
    class IListener {
    public:
        virtual ~IListener() = default;
        virtual void OnWidgetChange(XGWidget& widget, XGAccessibleChange change) = 0;
    };

    static void Report(const XGWidget* widget, XGAccessibleChange change) {
        if (!s_listeners.empty() && widget != nullptr)
            Dispatch(*widget, change);
    }
    static bool IsListening() { return !s_listeners.empty(); }
    static void AddListener(IListener* listener);
    static void RemoveListener(IListener* listener);

private:
    static void Dispatch(const XGWidget& widget, XGAccessibleChange change);

    static inline std::vector<IListener*> s_listeners;
};
