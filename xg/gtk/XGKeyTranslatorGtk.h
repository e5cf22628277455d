#pragma once
// GDK key values and modifier states in the toolkit's key codes and modifier mask.
#include <gdk/gdk.h>

#include <cstdint>

class XGKeyTranslatorGtk {
public:
    // The XG key code of a key value, 0 for keys without one.
    static std::uint32_t TranslateKeyval(guint keyval);
    // The XG key code of a key event: its own key value first, then the key's unshifted value,
    // so that Shift+1 is still the key 1 and Shift+= the key =.
    static std::uint32_t TranslateKeyEvent(const GdkEventKey& event);
    static std::uint8_t TranslateModifiers(guint state);
    // The control character a key types that the input method does not commit (Return, Tab,
    // Backspace, Escape), or 0. With Control or Alt held the key is a command, not text: 0.
    static char ControlCharacter(guint keyval, guint state);
};
