#pragma once
// The demo's panel of switches and menus: a toggle, a radio group, a scroll bar and a text menu
// with a 129-item pop-up and a sub-menu. Every choice, closing and scroll is logged on stdout.
#include <functional>

#include "xg/XGTypes.h"

class XGWidget;

// Adds the panel, 260 x 380, at topLeft (parent coordinates) to parent.
void AddMenuDemo(XGWidget* parent, const XGPoint& topLeft);
// Calls logWidget(widget, kind) for each widget of the panel: toggle, radio-group, scroll-bar,
// text-menu.
void ReportMenuDemo(XGWidget* root, const std::function<void(XGWidget*, const char*)>& logWidget);
