/*
 * Maps GDK key values and modifier bits to the toolkit's codes, keeping no state between calls. A
 * key event is looked up by its own value and then, if that has no code, by the value the same key
 * gives without modifiers. Both lookups use the same ranges and table. Typed control characters
 * take a separate path, which the window port uses only for key presses the input method did not
 * consume.
 */
#include "xg/gtk/XGKeyTranslatorGtk.h"

#include <gdk/gdkkeysyms.h>

#include "xg/XGEvents.h"

namespace {

// Several key values may share one code, but a key value should appear once, since the search
// stops at the first match.
struct KeyPair {
    guint keyval;
    std::uint32_t key;
};

// Named keys; the keypad without Num Lock gives the navigation keys, as on the original.
constexpr KeyPair kNamedKeys[] = {
    {GDK_KEY_BackSpace, kXGKeyBackspace},
    {GDK_KEY_Tab, kXGKeyTab},
    {GDK_KEY_ISO_Left_Tab, kXGKeyTab},
    {GDK_KEY_KP_Tab, kXGKeyTab},
    {GDK_KEY_Clear, kXGKeyClear},
    {GDK_KEY_KP_Begin, kXGKeyClear},
    {GDK_KEY_Return, kXGKeyReturn},
    {GDK_KEY_KP_Enter, kXGKeyReturn},
    {GDK_KEY_ISO_Enter, kXGKeyReturn},
    {GDK_KEY_Escape, kXGKeyEscape},
    {GDK_KEY_space, kXGKeySpace},
    {GDK_KEY_KP_Space, kXGKeySpace},
    {GDK_KEY_Page_Up, kXGKeyPageUp},
    {GDK_KEY_KP_Page_Up, kXGKeyPageUp},
    {GDK_KEY_Page_Down, kXGKeyPageDown},
    {GDK_KEY_KP_Page_Down, kXGKeyPageDown},
    {GDK_KEY_End, kXGKeyEnd},
    {GDK_KEY_KP_End, kXGKeyEnd},
    {GDK_KEY_Home, kXGKeyHome},
    {GDK_KEY_KP_Home, kXGKeyHome},
    {GDK_KEY_Left, kXGKeyLeft},
    {GDK_KEY_KP_Left, kXGKeyLeft},
    {GDK_KEY_Up, kXGKeyUp},
    {GDK_KEY_KP_Up, kXGKeyUp},
    {GDK_KEY_Right, kXGKeyRight},
    {GDK_KEY_KP_Right, kXGKeyRight},
    {GDK_KEY_Down, kXGKeyDown},
    {GDK_KEY_KP_Down, kXGKeyDown},
    {GDK_KEY_Insert, kXGKeyInsert},
    {GDK_KEY_KP_Insert, kXGKeyInsert},
    {GDK_KEY_Delete, kXGKeyDelete},
    {GDK_KEY_KP_Delete, kXGKeyDelete},
    {GDK_KEY_Help, kXGKeyHelp},
    {GDK_KEY_KP_Multiply, kXGKeyPadMultiply},
    {GDK_KEY_KP_Add, kXGKeyPadAdd},
    {GDK_KEY_KP_Subtract, kXGKeyPadSubtract},
    {GDK_KEY_KP_Decimal, kXGKeyPadDecimal},
    {GDK_KEY_KP_Separator, kXGKeyPadDecimal},
    {GDK_KEY_KP_Divide, kXGKeyPadDivide},
    {GDK_KEY_semicolon, kXGKeySemicolon},
    {GDK_KEY_equal, kXGKeyEquals},
    {GDK_KEY_comma, kXGKeyComma},
    {GDK_KEY_minus, kXGKeyMinus},
    {GDK_KEY_period, kXGKeyPeriod},
    {GDK_KEY_slash, kXGKeySlash},
    {GDK_KEY_grave, kXGKeyGrave},
    {GDK_KEY_bracketleft, kXGKeyLeftBracket},
    {GDK_KEY_backslash, kXGKeyBackslash},
    {GDK_KEY_bracketright, kXGKeyRightBracket},
    {GDK_KEY_apostrophe, kXGKeyApostrophe},
};

} // namespace

std::uint32_t XGKeyTranslatorGtk::TranslateKeyval(guint keyval) {
    // Ranges map by offset, so the toolkit's codes must run in the same order without gaps:
    // GDK_KEY_c is 2 above GDK_KEY_a and gives kXGKeyA + 2. Both letter cases give the same key.
    if (keyval >= GDK_KEY_a && keyval <= GDK_KEY_z)
        return kXGKeyA + (keyval - GDK_KEY_a);
    if (keyval >= GDK_KEY_A && keyval <= GDK_KEY_Z)
        return kXGKeyA + (keyval - GDK_KEY_A);
    if (keyval >= GDK_KEY_0 && keyval <= GDK_KEY_9)
        return kXGKey0 + (keyval - GDK_KEY_0);
    if (keyval >= GDK_KEY_KP_0 && keyval <= GDK_KEY_KP_9)
        return kXGKeyPad0 + (keyval - GDK_KEY_KP_0);
    if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F24)
        return kXGKeyF1 + (keyval - GDK_KEY_F1);
    for (const KeyPair& pair : kNamedKeys) {
        if (pair.keyval == keyval)
            return pair.key;
    }
    // TranslateKeyEvent tests this result as a truth value, so kXGKeyOther has to remain 0.
    return kXGKeyOther;
}

std::uint32_t XGKeyTranslatorGtk::TranslateKeyEvent(const GdkEventKey& event) {
    // The event's own value goes first for the keypad's sake: with Num Lock on, the 7 key reports
    // GDK_KEY_KP_7, while a lookup without modifiers would find GDK_KEY_KP_Home.
    if (std::uint32_t key = TranslateKeyval(event.keyval))
        return key;
    // An event without a window falls back to the default display.
    GdkKeymap* keymap = gdk_keymap_get_for_display(
        event.window ? gdk_window_get_display(event.window) : gdk_display_get_default());
    guint unshifted = 0;
    // Modifier state 0 strips Shift, while the event's group keeps the active layout. On a US
    // layout Shift+1 arrives as GDK_KEY_exclam, which has no code, and is found here as GDK_KEY_1.
    if (keymap && gdk_keymap_translate_keyboard_state(keymap, event.hardware_keycode,
                                                      static_cast<GdkModifierType>(0), event.group,
                                                      &unshifted, nullptr, nullptr, nullptr))
        return TranslateKeyval(unshifted);
    return kXGKeyOther;
}

std::uint8_t XGKeyTranslatorGtk::TranslateModifiers(guint state) {
    std::uint8_t modifiers = 0;
    if (state & GDK_SHIFT_MASK)
        modifiers |= kXGModShift;
    if (state & GDK_CONTROL_MASK)
        modifiers |= kXGModControl;
    if (state & GDK_MOD1_MASK)
        modifiers |= kXGModAlt;
    // The logo key can show up as either bit, and one is enough. Bits not tested here, such as
    // Caps Lock or held mouse buttons, are dropped.
    if (state & (GDK_SUPER_MASK | GDK_MOD4_MASK))
        modifiers |= kXGModLogo;
    return modifiers;
}

char XGKeyTranslatorGtk::ControlCharacter(guint keyval, guint state) {
    // Shift is not tested, so Shift+Tab, which often arrives as GDK_KEY_ISO_Left_Tab, still gives
    // a tab character.
    if (state & (GDK_CONTROL_MASK | GDK_MOD1_MASK))
        return 0;
    switch (keyval) {
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
        return '\r';
    case GDK_KEY_Tab:
    case GDK_KEY_ISO_Left_Tab:
    case GDK_KEY_KP_Tab:
        return '\t';
    case GDK_KEY_BackSpace:
        return '\b';
    case GDK_KEY_Escape:
        return '\x1b';
    // Printable characters end here too; their text comes through the input method's commit
    // instead.
    default:
        return 0;
    }
}
