#!/bin/sh
# Drives the start-up, preference and save dialogs of dialog-demo on a private X server with
# real X input (xdotool keys and clicks) and checks what each leaves in the settings file:
#   1st start: the no-hardware dialog, OK unchanged: PromptIfNoHW 1, PrefDevice 1114114 (Dravik);
#              the start message, "Don't show me this again." clicked: StartMsg 0;
#              Preferences, "Use QST Pellor MkII" clicked, Return: PromptIfNoHW 0, PrefDevice
#              1114113; Save As cancelled with Escape: no file, the title as it was.
#   2nd start: no dialog at all, the Pellor; Preferences by keys: prompt again, message back on.
#   3rd start: the no-hardware dialog closed with Escape stores nothing; the start message shows.
# With a folder as second argument, screenshots of each dialog are left there (also in German).
# Exit 77 (skipped) without Xvfb or xdotool.
#   run-under-xvfb.sh <dialog-demo> [screenshot-folder]
set -u
demo=$1
shots=${2:-}
for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool is not installed"; exit 77; }
done

work=$(mktemp -d)
ini=$work/config/QST.ini
xvfb_pid=
demo_pid=
cleanup() {
    [ -n "$demo_pid" ] && kill "$demo_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAILED: $1"
    echo "--- demo log"; cat "$work/log" 2>/dev/null
    echo "--- demo errors"; cat "$work/err" 2>/dev/null
    echo "--- settings"; cat "$ini" 2>/dev/null
    exit 1
}

mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
read -r display <"$work/display" || { echo "FAILED: Xvfb did not start"; exit 1; }
mkdir -p "$work/home/Documents" "$work/config"
export DISPLAY=":$display" GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 ASAN_OPTIONS=detect_leaks=0
export HOME="$work/home" XDG_CONFIG_HOME="$work/config"
unset LC_ALL LC_MESSAGES
export LANG=C.UTF-8

start() {
    : >"$work/log"
    "$demo" --settings="$ini" >"$work/log" 2>"$work/err" &
    demo_pid=$!
}
stop() {
    kill "$demo_pid" 2>/dev/null
    wait "$demo_pid" 2>/dev/null
    demo_pid=
}
wait_for() {
    i=0
    until grep -q "$1" "$work/log"; do
        i=$((i + 1))
        [ $i -gt 150 ] && fail "never saw \"$1\""
        kill -0 "$demo_pid" 2>/dev/null || fail "the demo exited while waiting for \"$1\""
        sleep 0.1
    done
}
setting() { sed -n "s/^$1=//p" "$ini"; }
expect_setting() {
    [ "$(setting "$1")" = "$2" ] || fail "$1 is \"$(setting "$1")\", not \"$2\""
}
# The window with exactly this title; focused, so that keys go to it.
focus() {
    wid=$(timeout 15 xdotool search --sync --onlyvisible --name "^$1\$" | tail -1)
    [ -n "$wid" ] || fail "no window \"$1\""
    xdotool windowfocus --sync "$wid" || fail "cannot focus \"$1\""
}
# A click on a control of a dialog, at the place the demo reported.
click() {
    place=$(sed -n "s/^control dialog=$1 id=$2 x=\([0-9]*\) y=\([0-9]*\)$/\1 \2/p" "$work/log" | tail -1)
    [ -n "$place" ] || fail "no control $2 in \"$1\""
    # shellcheck disable=SC2086
    xdotool mousemove $place click 1
}
# After a moment, so that the window has drawn.
shot() { [ -n "$shots" ] && sleep 0.5 && import -window root "$shots/$1.png"; }

nohw="No Tavrin QST Device Detected"
prefs="Tavrin QST Control Preferences"
title="Tavrin QST Control - Untitled.qst\\*"
[ -n "$shots" ] && mkdir -p "$shots"

# ---- 1st start: nothing in the settings file
start
wait_for "dialog shown $nohw"
shot no-hardware
focus "$nohw"
xdotool key Return
wait_for "^model Dravik$"
expect_setting PromptIfNoHW 1
expect_setting PrefDevice 1114114
wait_for "dialog shown Tavrin QST Control$"
shot start-message
click "Tavrin QST Control" check
focus "Tavrin QST Control"
xdotool key Return
wait_for "^ready$"
expect_setting StartMsg 0

focus "$title"
xdotool key ctrl+comma
wait_for "dialog shown $prefs"
click "$prefs" 1011
shot preferences
focus "$prefs"
xdotool key Return
wait_for "^preferences closed$"
expect_setting PromptIfNoHW 0
expect_setting PrefDevice 1114113
expect_setting StartMsg 0

focus "$title"
xdotool key ctrl+shift+s
wait_for "dialog shown Save Patch As..."
shot save-as
focus "Save Patch As..."
xdotool key Escape
wait_for "^save cancelled$"
grep -q "^title Tavrin QST Control - Untitled.qst\*$" "$work/log" || fail "the title changed"
[ -z "$(find "$work" -name '*.qst')" ] || fail "a cancelled save wrote a file"
expect_setting Cur_Dir ""
stop

# ---- 2nd start: no dialog, the Pellor
start
wait_for "^model Pellor$"
wait_for "^ready$"
grep -q "dialog shown" "$work/log" && fail "a dialog showed on the 2nd start"
focus "$title"
xdotool key ctrl+comma
wait_for "dialog shown $prefs"
focus "$prefs"
# The focus is on the chosen model: up twice to "Prompt me at startup", then the check box.
xdotool key Up Up Tab space Return
wait_for "^preferences closed$"
expect_setting PromptIfNoHW 1
expect_setting PrefDevice 1114113
expect_setting StartMsg 1
stop

# ---- 3rd start: the no-hardware dialog closed, the start message kept on
start
wait_for "dialog shown $nohw"
focus "$nohw"
xdotool key Down Escape
wait_for "^model Pellor$"
expect_setting PromptIfNoHW 1
expect_setting PrefDevice 1114113
wait_for "dialog shown Tavrin QST Control$"
focus "Tavrin QST Control"
xdotool key Return
wait_for "^ready$"
expect_setting StartMsg 1
stop

# ---- in German, for the eye
if [ -n "$shots" ]; then
    export LANG=de_DE.UTF-8
    rm -f "$ini"
    start
    wait_for "dialog shown Kein Tavrin-QST-Gerät erkannt"
    shot no-hardware-deu
    focus "Kein Tavrin-QST-Gerät erkannt"
    xdotool key Return
    wait_for "dialog shown Tavrin QST Control$"
    shot start-message-deu
    focus "Tavrin QST Control"
    xdotool key Return
    wait_for "^ready$"
    focus "Tavrin QST Control - .*"
    xdotool key ctrl+comma
    wait_for "dialog shown Tavrin QST Control – Einstellungen"
    shot preferences-deu
    stop
fi
echo "passed"
