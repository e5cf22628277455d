#!/bin/sh
# The editor's own dialogs, opened from the running qst-control on a private X server and driven
# with real X input (xdotool keys and clicks), each checked in the settings file:
#   1st start: the no-hardware dialog, OK without changes: PromptIfNoHW 1, PrefDevice 1114114;
#              the start message, "Don't show me this again." ticked: StartMsg 0;
#              Preferences (Ctrl+comma), "Use QST Pellor MkII" clicked and OK: PromptIfNoHW 0,
#              PrefDevice 1114113; Save As (Ctrl+Shift+S) cancelled: no file, the title kept.
#   2nd start: no dialog at all and the Pellor view; Preferences shows the Pellor and a clear
#              check box; ticking it (and "Prompt me at startup") turns the message back on.
#   3rd start: the no-hardware dialog closed with Escape stores nothing; the message shows.
#   4th start: SIGINT while the start message is up ends the editor.
# No controller is attached on these machines (the MIDI system may not even start), which is
# what start-up needs to ask. With a folder as second argument it leaves screenshots there,
# also of the editor and its preferences in German. Exit 77 (skipped) without Xvfb or xdotool.
#   editor-dialogs-under-xvfb.sh <qst-control> [screenshot-folder]
set -u
editor=$1
shots=${2:-}
. "$(dirname "$0")/../../common/wait-until.sh"
. "$(dirname "$0")/../../common/xvfb-preamble.sh"
xvfb_needs Xvfb xdotool

ini="$work/config/Tavrin/QST/QST Control.ini"
editor_pid=
fail() {
    echo "FAILED: $1"
    echo "--- editor log"; cat "$work/log" 2>/dev/null
    echo "--- settings"; cat "$ini" 2>/dev/null
    [ -n "$shots" ] && import -window root "$shots/failure.png"
    exit 1
}

xvfb_start 1280x1024x24
. "$(dirname "$0")/under-a-window-manager.sh"
start_window_manager "$work"
[ -z "$window_manager_pid" ] || xvfb_track "$window_manager_pid"
mkdir -p "$work/home/Documents" "$work/config" "$work/run"
chmod 700 "$work/run"
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run"
unset LC_ALL LC_MESSAGES
export LANG=C.UTF-8
[ -n "$shots" ] && mkdir -p "$shots"

# --verbose: the dialog layer says in the log when each dialog shows and where its controls are.
start() {
    : >"$work/log"
    "$editor" --verbose >/dev/null 2>"$work/log" &
    editor_pid=$!
    xvfb_track "$editor_pid"
}
stop() {
    kill "$editor_pid" 2>/dev/null
    wait_until 20 xvfb_ended "$editor_pid" || fail "the editor did not end on SIGTERM"
    wait "$editor_pid" 2>/dev/null
    xvfb_forget "$editor_pid"
    editor_pid=
}
editor_running() { kill -0 "$editor_pid" 2>/dev/null; }
logged() { grep -q "$1" "$work/log"; }
logged_or_ended() { logged "$1" || ! editor_running; }
wait_for() {
    wait_until 30 logged_or_ended "$1" || fail "never saw \"$1\""
    logged "$1" || fail "the editor exited while waiting for \"$1\""
}
setting() { sed -n "s/^$1=//p" "$ini" 2>/dev/null; }
setting_is() { [ "$(setting "$1")" = "$2" ]; }
expect_setting() {
    setting_is "$1" "$2" || fail "$1 is \"$(setting "$1")\", not \"$2\""
}
# A setting that the dialog just closed writes (it writes them one after another: wait for the
# last).
wait_setting() {
    wait_until 20 setting_is "$1" "$2" || fail "$1 is \"$(setting "$1")\", not \"$2\""
}
# The shown window whose whole title matches; focused, so that keys go to it.
# Searched again until found: xdotool's search ends with BadWindow when a window goes while it
# looks at it (the editor's dialogs come and go).
found_window() { found=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | tail -1); [ -n "$found" ]; }
window() { found=; wait_until 20 found_window "$1"; printf '%s\n' "$found"; }
focus() {
    wid=$(window "$1")
    [ -n "$wid" ] || fail "no window \"$1\""
    timeout 20 xdotool windowfocus --sync "$wid" || fail "cannot focus \"$1\""
}
# A click on a control of a dialog, where the log says it is.
click() {
    place=$(sed -n "s/^dialog \"$1\" control $2 at \([0-9]*\),\([0-9]*\)$/\1 \2/p" "$work/log" |
        tail -1)
    [ -n "$place" ] || fail "no control $2 in \"$1\""
    # shellcheck disable=SC2086
    xdotool mousemove $place click 1
}
# Once the windows have drawn.
shot() { [ -n "$shots" ] && wait_screen_settled && import -window root "$shots/$1.png"; }
# The editor's window: its title ends with the document's name and the modified mark.
editor_title="Tavrin QST Control - .*"
editor_height() {
    window_geometry "$(window "$editor_title")" | sed -n 's/^HEIGHT=//p'
}
shown() { grep -q "^dialog \"$1\" shown$" "$work/log"; }

nohw="No Tavrin QST Device Detected"
message="Tavrin QST Control"
prefs="Tavrin QST Control Preferences"

# ---- 1st start: no settings file
start
wait_for "dialog \"$nohw\" shown"
shot no-hardware
focus "$nohw"
xdotool key Return
wait_setting PrefDevice 1114114 # written last
expect_setting PromptIfNoHW 1
wait_for "dialog \"$message\" shown"
shot start-message
click "$message" check
focus "$message"
xdotool key Return
wait_setting StartMsg 0
dravik_height=$(editor_height)
shot editor-dravik

focus "$editor_title"
xdotool key ctrl+comma
wait_for "dialog \"$prefs\" shown"
shot preferences
click "$prefs" 1011
click "$prefs" 1
wait_setting PrefDevice 1114113
expect_setting PromptIfNoHW 0
expect_setting StartMsg 0

title=$(xdotool getwindowname "$(window "$editor_title")")
focus "$editor_title"
xdotool key ctrl+shift+s
wait_for "dialog \"Save Patch As...\" shown"
shot save-as
focus "Save Patch As..."
xdotool key Escape
save_dialog_closed() { [ -z "$(timeout 1 xdotool search --onlyvisible --name '^Save Patch As...$')" ]; }
wait_until 20 save_dialog_closed || fail "the save dialog stayed open"
[ "$(xdotool getwindowname "$(window "$editor_title")")" = "$title" ] ||
    fail "cancelling Save As changed the title to $(xdotool getwindowname "$(window "$editor_title")")"
[ -z "$(find "$work/home" -name '*.qst')" ] || fail "a cancelled save wrote a file"
expect_setting Cur_Dir ""
stop

# ---- 2nd start: no dialog, the Pellor view
start
wid=$(window "$editor_title")
[ -n "$wid" ] || fail "no editor window on the 2nd start"
shot editor-pellor
focus "$editor_title"
xdotool key ctrl+comma
wait_for "dialog \"$prefs\" shown"
# Start-up is over once the editor takes keys: a dialog of its own would be in the log by now.
shown "$nohw" && fail "the no-hardware dialog showed though PromptIfNoHW is 0"
shown "$message" && fail "the start message showed though StartMsg is 0"
pellor_height=$(editor_height)
[ "$pellor_height" -lt "$dravik_height" ] ||
    fail "the editor is $pellor_height high, as the Dravik's ($dravik_height): not the Pellor view"
focus "$prefs"
# The chosen model has the focus: up twice to "Prompt me at startup", then the check box.
xdotool key Up Up Tab space Return
wait_setting PromptIfNoHW 1 # written last
expect_setting StartMsg 1
expect_setting PrefDevice 1114113
stop

# ---- 3rd start: the no-hardware dialog closed with Escape
start
wait_for "dialog \"$nohw\" shown"
focus "$nohw"
xdotool key Down Escape
wait_for "dialog \"$message\" shown"
expect_setting PromptIfNoHW 1
expect_setting PrefDevice 1114113
focus "$message"
xdotool key Return
wid=$(window "$editor_title")
[ "$(editor_height)" -lt "$dravik_height" ] || fail "the 3rd start does not show the Pellor"
wait_setting StartMsg 1
stop

# ---- 4th start: a stop signal while the start message is up ends the program
start
wait_for "dialog \"$nohw\" shown"
focus "$nohw"
xdotool key Return
wait_for "dialog \"$message\" shown"
kill -INT "$editor_pid"
editor_ended() { ! editor_running; }
wait_until 20 editor_ended || fail "the editor did not end on SIGINT over its start message"
wait "$editor_pid" 2>/dev/null
xvfb_forget "$editor_pid"
editor_pid=

# ---- in German, for the eye
if [ -n "$shots" ]; then
    export LANG=de_DE.UTF-8
    start
    wait_for "dialog \"Kein Tavrin-QST-Gerät erkannt\" shown"
    shot no-hardware-deu
    focus "Kein Tavrin-QST-Gerät erkannt"
    xdotool key Return
    wait_for "dialog \"$message\" shown"
    shot start-message-deu
    focus "$message"
    xdotool key Return
    focus "$editor_title"
    xdotool key ctrl+comma
    wait_for "dialog \"Tavrin QST Control – Einstellungen\" shown"
    shot preferences-deu
    stop
fi
echo "passed"
