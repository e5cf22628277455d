#pragma once
// The words of the toolkit's accessibility model: the roles, states and actions an assistive
// technology (a screen reader, a switch device) learns about a widget. Platform bridges
// translate these into their own vocabulary.
#include <cstdint>

enum class XGAccessibleRole : std::uint8_t {
    kNone, // not exposed; its children stand in its place
    kPanel,
    kPushButton,
    kToggleButton,
    kRadioButton,
    kText,         // a label or a notice
    kEditableText, // a text the user types into
    kSpinButton,   // a number field
    kComboBox,     // a menu showing its chosen item
    kMenuButton,
    kMenu,
    kMenuItem,
    kScrollBar,
    kTable,
    kTableRow,
    kColumnHeader,
    kImage,
    kStatusBar,
};

// State bits.
constexpr std::uint32_t kXGAccessibleEnabled = 0x0001;
constexpr std::uint32_t kXGAccessibleFocusable = 0x0002;
constexpr std::uint32_t kXGAccessibleFocused = 0x0004;
constexpr std::uint32_t kXGAccessibleSelectable = 0x0008;
constexpr std::uint32_t kXGAccessibleSelected = 0x0010;
constexpr std::uint32_t kXGAccessibleCheckable = 0x0020;
constexpr std::uint32_t kXGAccessibleChecked = 0x0040;
constexpr std::uint32_t kXGAccessibleExpandable = 0x0080;
constexpr std::uint32_t kXGAccessibleExpanded = 0x0100;
constexpr std::uint32_t kXGAccessibleVisible = 0x0200;
constexpr std::uint32_t kXGAccessibleShowing = 0x0400;
constexpr std::uint32_t kXGAccessibleEditable = 0x0800;

enum class XGAccessibleAction : std::uint8_t {
    kPress,     // a button, toggle or radio button, as a click does
    kOpen,      // a menu's pop-up, as Space does
    kActivate,  // a menu item is chosen; a row is selected
    kIncrement, // a number field one step up
    kDecrement,
};

// The action's name as assistive technologies expect it ("press", "open", ...).
const char* XGAccessibleActionName(XGAccessibleAction action);
