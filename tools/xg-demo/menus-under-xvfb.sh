#!/bin/sh
# Drives the demo's menus on a private X server with real pointer and key input: a click opens the
# text menu, the wheel scrolls its long pop-up, a click on an item chooses it (and the demo logs
# the new value), Escape closes it with nothing chosen; then a click each on the toggle and the
# radio group. Exit 77 (skipped) without Xvfb or xdotool.
#   menus-under-xvfb.sh <xg-demo> [screenshot.png]
set -u
demo=$1
shot=${2:-}
. "$(dirname "$0")/demo-under-xvfb.sh"

xvfb_start 1024x768x24
# --still: nothing ticks, so every log line below comes from the input.
demo_start --still

# The last value of key=... on the last line matching a pattern.
field() { grep "$1" "$work/log" | tail -1 | sed -n "s/.* $2=\([-0-9,]*\).*/\1/p"; }
count() { grep -c "$1" "$work/log"; }

# Window minus client coordinates of the drawing area, from the text menu's line.
set -- $(sed -n 's/^widget id=[0-9]* name=text-menu client=\([-0-9]*\),\([-0-9]*\),.* window=\([-0-9]*\),\([-0-9]*\),.*/\1 \2 \3 \4/p' "$work/log")
dx=$(($3 - $1))
dy=$(($4 - $2))

# 1. A click opens the text menu.
set -- $(centre text-menu)
xdotool mousemove --window "$wid" "$1" "$2" click 1
wait_for '^menu-open name=text-menu '
set -- $(field '^menu-open' client | tr , ' ')
pleft=$(($1 + dx)); ptop=$(($2 + dy)); pright=$(($3 + dx))
height=$(field '^menu-open' item-height)
rows=$(field '^menu-open' rows)
[ "$(field '^menu-open' items)" = 129 ] || fail "the pop-up should hold 129 items"
[ "$rows" -lt 129 ] || fail "the long pop-up should not fit"

# 2. The wheel over the pop-up scrolls it (three items a notch).
x=$((pleft + 40))
y=$((ptop + height * 2 + height / 2)) # the third row
xdotool mousemove --window "$wid" "$x" "$y"
xdotool click 5 click 5 click 5 click 5
wait_for '^menu-scrolled name=text-menu first=12$'
xdotool click 4
wait_for '^menu-scrolled name=text-menu first=9$'

# 3. A click on an item chooses it: row 2 shows item 11, whose id is 10 (item 0 holds the
# sub-menu).
xdotool mousemove --window "$wid" "$((x + 1))" "$y" click 1
wait_for '^menu-closed name=text-menu chosen=10$'
wait_for '^notify name=text-menu code=3 value=10 text=Controller 010$'

# 4. Open again, Escape: closed with nothing chosen, the value unchanged.
set -- $(centre text-menu)
xdotool mousemove --window "$wid" "$1" "$2" click 1
[ "$(count '^menu-open')" -ge 1 ] || fail "second opening not logged"
opened_twice() { [ "$(count '^menu-open')" -ge 2 ]; }
wait_until 20 opened_twice || fail "the menu did not open again"
if [ -n "$shot" ] && command -v import >/dev/null 2>&1; then
    xdotool mousemove --window "$wid" "$((pleft + 40))" "$((ptop + height * 3 + 4))"
    wait_screen_settled || true # the hover drawn; the picture is for the eye only
    import -window root "$shot"
fi
xdotool key Escape
wait_for '^menu-closed name=text-menu chosen=none$'
[ "$(count '^notify name=text-menu')" = 1 ] || fail "Escape must not choose anything"

# 5. The toggle and the radio group report their new values.
set -- $(centre toggle)
xdotool mousemove --window "$wid" "$1" "$2" click 1
wait_for '^notify name=toggle code=3 value=1$'
set -- $(rect radio-group)
xdotool mousemove --window "$wid" "$(($1 + 26 * 2 + 10))" "$(($2 + 10))" click 1
wait_for '^notify name=radio-group code=3 value=2$'

demo_close
