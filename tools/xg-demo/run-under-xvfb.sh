#!/bin/sh
# Runs xg-demo on a private X server and drives it as a user would: a click on button A, a key
# press, an edit of the text field and a number typed into the number field's edit box. Passes
# when the demo's log shows each event reached the right widget. Exit 77 (skipped) without Xvfb
# or xdotool.
#   run-under-xvfb.sh <xg-demo> [screenshot.png]
set -u
demo=$1
shot=${2:-}
. "$(dirname "$0")/demo-under-xvfb.sh"

xvfb_start 800x600x24
demo_start

set -- $(centre button-a)
xdotool mousemove --window "$wid" "$1" "$2" click 1
wait_for '^click widget=2 name=A button=0$'
xdotool key Right
wait_for '^key widget=2 name=A key=62 modifiers=0$'
xdotool key shift+x
wait_for '^key widget=2 name=A key=24 modifiers=1$'
wait_for '^text widget=2 name=A text=X$'

set -- $(centre edit)
xdotool mousemove --window "$wid" "$1" "$2" click --repeat 2 --delay 80 1
wait_for '^edit-began widget=5$'
xdotool key ctrl+a type 'hello xg'
xdotool key Return
wait_for '^commit widget=5 text=hello xg$'
wait_for '^edit-ended widget=5$'
grep -q '^click widget=3' "$work/log" && fail "button B received a click meant for A"

# Number field: a double-click opens the native entry with the value; Return commits what was
# typed over it.
set -- $(centre number-field)
xdotool mousemove --window "$wid" "$1" "$2" click --repeat 2 --delay 80 1
wait_for '^edit-began widget=21$'
xdotool type '99.7'
xdotool key Return
wait_for '^commit widget=21 name=number-field value=99 '

if [ -n "$shot" ] && command -v import >/dev/null 2>&1; then
    import -window root "$shot"
fi
demo_close
