/*
 * Cuts overlong item text at a UTF-8 boundary, and creates and destroys items where
 * XGPopupMenuWidget is a complete type, as the sub-menu's unique_ptr needs.
 */
#include "xg/XGMenuItem.h"

#include <cstring>

#include "xg/XGPopupMenuWidget.h"

XGMenuItem::XGMenuItem() = default;
XGMenuItem::~XGMenuItem() = default;

void XGMenuItem::SetText(const char* utf8) {
    std::size_t n = utf8 ? std::strlen(utf8) : 0;
    if (n > kTextBytes - 1) {
        n = kTextBytes - 1;
        // A continuation byte at the cut means a character straddles it, so the cut moves back to
        // that character's lead byte.
        while (n > 0 && (static_cast<unsigned char>(utf8[n]) & 0xC0) == 0x80)
            --n;
    }
    if (n > 0)
        std::memcpy(text, utf8, n);
    text[n] = '\0';
}
