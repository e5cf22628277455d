/*
 * Holds only compile-time constants, shared by the code that sends events and the code that
 * receives them. Flags, accept kinds and modifiers are single bits meant to be combined, while the
 * other groups are plain numbers to be compared whole. Each group is numbered on its own, so a
 * value has meaning only within its group: 4 is both kXGNotifyValueChanged and kXGMouseWheel.
 */
#pragma once
// The toolkit's event vocabulary: widget flags, notification codes, key codes, modifiers, mouse
// event types and cursor kinds. The window port translates native events into these values.
#include <cstdint>

#include "xg/XGTypes.h"

// Widget type codes.
constexpr std::uint32_t kXGTypeRoot = XGFourCC("root");
// XGFourCC is evaluated at compile time, so these codes can serve as case labels.
constexpr std::uint32_t kXGTypePanel = XGFourCC("panl");
constexpr std::uint32_t kXGTypeText = XGFourCC("text");
constexpr std::uint32_t kXGTypeImage = XGFourCC("imag");
constexpr std::uint32_t kXGTypeToggle = XGFourCC("togl");
constexpr std::uint32_t kXGTypeTextMenu = XGFourCC("tmnu");
constexpr std::uint32_t kXGTypeTextEdit = XGFourCC("tedt");
constexpr std::uint32_t kXGTypeNumberTextEdit = XGFourCC("nted");
constexpr std::uint32_t kXGTypeScroll = XGFourCC("scrl");
constexpr std::uint32_t kXGTypeScrollThumb = XGFourCC("sthm");
constexpr std::uint32_t kXGTypeScrollButton = XGFourCC("sbtn");

// Widget flags.
constexpr std::uint32_t kXGFlagFocusable = 0x01;
// Each flag has its own bit, so focusable with ticks is 0x01 | 0x08 = 0x09. A new flag needs an
// unused bit, the next being 0x40.
constexpr std::uint32_t kXGFlagMouseTransparent = 0x02;
constexpr std::uint32_t kXGFlagDropTarget = 0x04;
constexpr std::uint32_t kXGFlagWantsTicks = 0x08;
constexpr std::uint32_t kXGFlagDoubleClickAsPress = 0x10;
constexpr std::uint32_t kXGFlagAcceptsWheel = 0x20;

// Kinds for Accepts and hit tests (a mask; every bit present must pass).
constexpr std::uint32_t kXGAcceptMouse = 0x01;
// Drop and wheel use the same bits as their widget flags, but 0x01 and 0x02 do not: 0x02 is focus
// here and mouse-transparent among the flags. The two masks are therefore not interchangeable.
constexpr std::uint32_t kXGAcceptFocus = 0x02;
constexpr std::uint32_t kXGAcceptDrop = 0x04;
constexpr std::uint32_t kXGAcceptWheel = 0x20;

// Notification codes.
constexpr std::uint32_t kXGNotifyTrackBegin = 1;
constexpr std::uint32_t kXGNotifyTrackEnd = 2;
constexpr std::uint32_t kXGNotifyCommitted = 3;
constexpr std::uint32_t kXGNotifyValueChanged = 4;
constexpr std::uint32_t kXGNotifyLinkedValue = 5; // only passed to SetValue; reported as 4
constexpr std::uint32_t kXGNotifyStepped = 6;
constexpr std::uint32_t kXGNotifyFocus = 7;
constexpr std::uint32_t kXGNotifyMouseEnter = 8;
constexpr std::uint32_t kXGNotifyMouseLeave = 9;
constexpr std::uint32_t kXGNotifyLeftDown = 10;
constexpr std::uint32_t kXGNotifyRightDown = 11;
constexpr std::uint32_t kXGNotifyDoubleClick = 12;
constexpr std::uint32_t kXGNotifyEditTextChanged = 13;
// Stands apart from the run of 1 to 13 above.
constexpr std::uint32_t kXGNotifyMenuClosedNoChoice = 100;

// Modifier mask of mouse, key and drag events.
constexpr std::uint8_t kXGModShift = 0x01;
// Shift with Alt is 0x01 | 0x04 = 0x05, so test a single modifier with a bitwise and, not with
// equality.
constexpr std::uint8_t kXGModControl = 0x02;
constexpr std::uint8_t kXGModAlt = 0x04;
constexpr std::uint8_t kXGModLogo = 0x08;

// Mouse buttons.
constexpr std::int32_t kXGButtonLeft = 0;
// The left button is 0, so a button value cannot be tested as true or false.
constexpr std::int32_t kXGButtonRight = 1;

// Mouse event types given to XGRootWidget::HandleMouse.
constexpr std::int32_t kXGMousePress = 1;
constexpr std::int32_t kXGMouseRelease = 2;
constexpr std::int32_t kXGMouseDoubleClick = 3;
// Check the event type before reading the button: a wheel count of 1 equals kXGButtonRight.
constexpr std::int32_t kXGMouseWheel = 4; // the button argument carries the signed notch count
constexpr std::int32_t kXGMouseMove = 5;

// Key event types given to XGRootWidget::HandleKey.
constexpr std::int32_t kXGKeyEventDown = 1;
constexpr std::int32_t kXGKeyEventUp = 2;
// A repeat has its own type, so a test for kXGKeyEventDown alone does not match it.
constexpr std::int32_t kXGKeyEventRepeat = 3;

// Cursor kinds.
constexpr std::uint32_t kXGCursorArrow = 0;
constexpr std::uint32_t kXGCursorVerticalResize = 1;
constexpr std::uint32_t kXGCursorHorizontalResize = 2;
constexpr std::uint32_t kXGCursorHand = 3;
constexpr std::uint32_t kXGCursorIBeam = 4;

// Key codes.
constexpr std::uint32_t kXGKeyOther = 0;
constexpr std::uint32_t kXGKeyA = 1; // A..Z are 1..26
// Letters are consecutive, so a code is kXGKeyA plus the letter's distance from A: C is 1 + 2 = 3.
constexpr std::uint32_t kXGKeyZ = 26;
constexpr std::uint32_t kXGKey0 = 27; // 0..9 are 27..36
// Digits start at zero, so 7 is 27 + 7 = 34.
constexpr std::uint32_t kXGKey9 = 36;
constexpr std::uint32_t kXGKeySpace = 37;
constexpr std::uint32_t kXGKeyGrave = 38;
constexpr std::uint32_t kXGKeyMinus = 39;
constexpr std::uint32_t kXGKeyEquals = 40;
constexpr std::uint32_t kXGKeyLeftBracket = 41;
constexpr std::uint32_t kXGKeyRightBracket = 42;
constexpr std::uint32_t kXGKeyBackslash = 43;
constexpr std::uint32_t kXGKeySemicolon = 44;
constexpr std::uint32_t kXGKeyApostrophe = 45;
constexpr std::uint32_t kXGKeyComma = 46;
constexpr std::uint32_t kXGKeyPeriod = 47;
constexpr std::uint32_t kXGKeySlash = 48;
constexpr std::uint32_t kXGKeyTab = 49;
constexpr std::uint32_t kXGKeyEscape = 50;
constexpr std::uint32_t kXGKeyBackspace = 51;
constexpr std::uint32_t kXGKeyReturn = 52;
constexpr std::uint32_t kXGKeyInsert = 53;
constexpr std::uint32_t kXGKeyDelete = 54;
constexpr std::uint32_t kXGKeyHome = 55;
constexpr std::uint32_t kXGKeyEnd = 56;
constexpr std::uint32_t kXGKeyPageUp = 57;
constexpr std::uint32_t kXGKeyPageDown = 58;
constexpr std::uint32_t kXGKeyUp = 59;
constexpr std::uint32_t kXGKeyDown = 60;
constexpr std::uint32_t kXGKeyLeft = 61;
constexpr std::uint32_t kXGKeyRight = 62;
constexpr std::uint32_t kXGKeyHelp = 63;
constexpr std::uint32_t kXGKeyClear = 64;
constexpr std::uint32_t kXGKeyPad0 = 65; // keypad 0..9 are 65..74
// Keypad digits have their own range: keypad 7 is 65 + 7 = 72, not 34. Code that takes digits from
// either place must test both ranges.
constexpr std::uint32_t kXGKeyPad9 = 74;
constexpr std::uint32_t kXGKeyPadDivide = 75;
constexpr std::uint32_t kXGKeyPadMultiply = 76;
constexpr std::uint32_t kXGKeyPadSubtract = 77;
constexpr std::uint32_t kXGKeyPadAdd = 78;
constexpr std::uint32_t kXGKeyPadDecimal = 79;
constexpr std::uint32_t kXGKeyF1 = 80; // F1..F24 are 80..103
constexpr std::uint32_t kXGKeyF2 = 81;
// Function keys count from 1, so F10 is 80 + 9 = 89. Codes 0 to 103 are used without gaps, so a
// new key fits only after this one unless others are renumbered.
constexpr std::uint32_t kXGKeyF24 = 103;
