#!/bin/sh
# Runs xg-demo on a private X server and drives it as a user would: a click on button A, a key
# press, an edit of the text field and a number typed into the number field's edit box. Passes
# when the demo's log shows each event reached the right widget. Exit 77 (skipped) without Xvfb
# or xdotool.
#   run-under-xvfb.sh <xg-demo> [screenshot.png]
set -u
demo=$1
shot=${2:-}
. "$(dirname "$0")/../../tests/common/xvfb-preamble.sh"
. "$(dirname "$0")/../../tests/common/wait-until.sh"
xvfb_needs Xvfb xdotool
fail() {
    echo "FAILED: $1"
    echo "--- demo log"; cat "$work/log"
    echo "--- demo errors"; cat "$work/err"
    exit 1
}

xvfb_start 800x600x24

"$demo" >"$work/log" 2>"$work/err" &
demo_pid=$!
xvfb_track "$demo_pid"
demo_running() { kill -0 "$demo_pid" 2>/dev/null; }
demo_ended() { ! demo_running; }
logged() { grep -q "$1" "$work/log"; }
logged_or_ended() { logged "$1" || demo_ended; }
wait_for() {
    wait_until 20 logged_or_ended "$1" || fail "expected a log line matching: $1"
    logged "$1" || fail "the demo exited before a log line matching: $1"
}
wait_for '^ready$'

wid=$(xdotool search --name '^XG Demo$' | head -1)
[ -n "$wid" ] || fail "no demo window"

# Centre of a widget in window coordinates, from the demo's "widget ... window=l,t,r,b" line.
centre() {
    sed -n "s/^widget id=[0-9]* name=$1 .* window=\([-0-9]*\),\([-0-9]*\),\([-0-9]*\),\([-0-9]*\)$/\1 \2 \3 \4/p" "$work/log" |
        awk '{ print int(($1 + $3) / 2), int(($2 + $4) / 2) }'
}
# No window manager: focus the window for the keyboard, as a click would with one.
xdotool windowfocus --sync "$wid" 2>/dev/null || xdotool windowfocus "$wid"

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
xdotool key ctrl+q
wait_until 20 demo_ended || fail "Ctrl+Q did not close the demo"
wait "$demo_pid" || fail "the demo exited with an error"
xvfb_forget "$demo_pid"
echo "passed"
cat "$work/log"
