#!/usr/bin/env bash
# The document commands as a user runs them (Compare with Controller, Revert to Controller and
# Restore Backup among them): qst-control on an X server of its own (Xvfb),
# driven with real X input (xdotool), against qst-sim over a JACK server of its own. What the
# simulator holds is read with qstctl over the same server; what the editor shows is read from
# its title, its dialogs and the screen. Screenshots of every step stay in the shots folder.
#   document-flows-under-xvfb.sh <build dir> [shots folder]
# Exits 77 (skipped) when Xvfb, xdotool, ImageMagick or jackd are missing.
set -euo pipefail
build=$1
shots=${2:-$build/document-flows-shots}
. "$(dirname "$0")/../../common/xvfb-preamble.sh"
xvfb_needs Xvfb xdotool import convert xwd jackd jack_wait flock
editor=$build/app/qst-control
sim=$build/tools/qst-sim
qstctl=$build/tools/qstctl

fail() { echo "FAIL: $*" >&2; exit 1; }
step() { echo "== $*"; }
mkdir -p "$shots"
rm -f "$shots"/*.png

. "$(dirname "$0")/../../common/wait-until.sh"
# Waits up to 20 s for a command to succeed.
wait_for() { wait_until 20 "$@"; }
screen_sum() { xwd -root -silent | md5sum; }
screen_is_not() { [ "$(screen_sum)" != "$1" ]; }

# ---- An X server and a JACK server of our own ----

# No accessibility bridge (the preamble's NO_AT_BRIDGE): without a session bus it would have
# D-Bus fork one (see the end-to-end tests).
xvfb_start 1280x1024x24
. "$(dirname "$0")/under-a-window-manager.sh"
start_window_manager "$work"
[ -z "$window_manager_pid" ] || xvfb_track "$window_manager_pid"
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config
export XDG_DATA_HOME=$work/home/.local/share
# A copy of its own: an editor the user runs meanwhile would take its starts over.
export XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME"
mkdir -m 700 -p "$XDG_RUNTIME_DIR"

# The servers the tests take, one of a few fixed names held through a lock file (JACK keeps at
# most eight, and frees a dead one's entry only when its name starts again).
server=
for slot in 0 1 2 3 4 5; do
    exec {slot_fd}>"/tmp/qst-jackd-slot-$slot.lock"
    if flock -n "$slot_fd"; then server=qsttest-$slot; break; fi
    exec {slot_fd}>&-
done
[ -n "$server" ] || { echo "SKIP: every JACK test server slot is in use"; exit 77; }
# Servers starting at the same moment trip over each other: one at a time. The server keeps
# the slot's lock, never the start lock.
server_up() { jack_wait -s "$server" -c 2>/dev/null | grep -qx running; }
(
    flock 9
    jackd -n "$server" -d dummy -r 48000 -p 256 >"$work/jack.log" 2>&1 9>&- &
    echo $! >"$work/jack.pid"
    wait_for server_up || true # qst-sim's start below says what went wrong
) 9>/tmp/qst-jackd-start.lock
xvfb_track "$(cat "$work/jack.pid")"
midi=(--midi=jack "--jack-server=$server")

# Firmware 1.03; writes to B (3) and Toe Switch (16) are taken but not stored.
start_sim() {
    for _ in $(seq 10); do
        "$sim" "${midi[@]}" --version=1.0.3 --drop-writes=3,16 dravik >"$work/sim.log" 2>&1 &
        sim_pid=$!
        xvfb_track "$sim_pid"
        wait_for eval 'grep -q ready "$work/sim.log" || ! kill -0 $sim_pid 2>/dev/null'
        grep -q ready "$work/sim.log" && return 0
        sleep 0.5 # paces the tries: the server may not take clients yet
    done
    fail "qst-sim did not start: $(cat "$work/sim.log")"
}
memory() { "$qstctl" "${midi[@]}" dump -o "$work/memory.qst" >/dev/null && controls "$work/memory.qst"; }
# A patch's controls, without the line naming the file.
controls() { "$qstctl" show "$1" | tail -n +2; }

# ---- The patches: one the simulator can store, one it drops two controls of, a bad one ----

sim_dump=(--simulate=dravik "--sim-dump=$work/mem.syx")
"$qstctl" "${sim_dump[@]}" set A --program=20 >/dev/null
"$qstctl" "${sim_dump[@]}" set Reverb --channel=3 >/dev/null
"$qstctl" "${sim_dump[@]}" dump -o "$work/good.qst" >/dev/null
"$qstctl" "${sim_dump[@]}" set B --program=40 >/dev/null
"$qstctl" "${sim_dump[@]}" set "Toe Switch" --channel=9 >/dev/null
"$qstctl" "${sim_dump[@]}" dump -o "$work/other.qst" >/dev/null
{ printf 'X'; tail -c +2 "$work/good.qst"; } >"$work/bad.qst"
mkdir -p "$XDG_CONFIG_HOME/Tavrin/QST"
cat >"$XDG_CONFIG_HOME/Tavrin/QST/QST Control.ini" <<EOF
[Device]
PromptIfNoHW=0
[Dialogs]
StartMsg=0
[Patches]
RecentPatch_0=$work/missing.qst
RecentPatch_1=$work/bad.qst
RecentPatch_2=$work/good.qst
RecentPatch_3=$work/other.qst
EOF
settings="$XDG_CONFIG_HOME/Tavrin/QST/QST Control.ini"

# ---- The editor ----

window=
view_top=0
start_editor() {
    "$editor" "${midi[@]}" >"$work/editor.log" 2>&1 &
    editor_pid=$!
    xvfb_track "$editor_pid"
    wait_for eval 'window=$(xdotool search --onlyvisible --name "^Tavrin QST Control - " | head -1); [ -n "$window" ]' ||
        fail "no main window: $(cat "$work/editor.log")"
    eval "$(window_geometry "$window" | sed 's/^/win_/')"
    # The menu bar is light and the view dark: the view starts at the first dark pixel, once
    # the window has drawn.
    wait_screen_settled || fail "the screen never settled after the editor started"
    shot_root "$work/top.png"
    for y in $(seq 0 80); do
        if [ "$(brightness "$work/top.png" $((win_X + 2)) $((win_Y + y)))" -lt 300 ]; then
            view_top=$y
            break
        fi
    done
}
editor_running() { kill -0 "$editor_pid" 2>/dev/null; }
title() { xdotool getwindowname "$window"; }
shot_root() { import -window root "$1"; }
shot() { import -window root -crop "${win_WIDTH}x$((win_HEIGHT + 40))+$win_X+$win_Y" "$shots/$1.png"; }
pixel() { convert "$1" -format "%[pixel:p{$2,$3}]" info:; }
brightness() { pixel "$@" | tr -d 'srgb()' | awk -F, '{ print $1 + $2 + $3 }'; }
# The pointer moved to x y, waited for: this xdotool's own "--sync" can wait for ever when the
# move it sent never shows, so the move is sent again until the pointer is there.
pointer_is_at() { xdotool getmouselocation | grep -q "^x:$1 y:$2 "; }
move_pointer() {
    wait_for eval "xdotool mousemove $1 $2; pointer_is_at $1 $2" || fail "the pointer never reached $1,$2"
}
# Real pointer input: the move and the press as two events, with a hand's pause between them.
click() {
    move_pointer "$1" "$2"
    sleep 0.2
    xdotool click 1
}
# A point of the view, on the screen.
view_click() { click $((win_X + $1)) $((win_Y + view_top + $2)); }
keys() {
    move_pointer $((win_X + win_WIDTH / 2)) $((win_Y + 10))
    xdotool key "$@"
}

# The message box on screen (its title is the program's name alone), or nothing.
dialog() { xdotool search --onlyvisible --name '^Tavrin QST Control$' 2>/dev/null | head -1; }
wait_dialog() {
    wait_for eval '[ -n "$(dialog)" ]' || fail "no message box after: $1"
    wait_screen_settled || true # mapped is not yet drawn; the picture is for the eye only
    shot "$1"
}
# Presses button `index` of `count` in the message box (they share its width).
answer() {
    local box
    box=$(dialog)
    eval "$(window_geometry "$box" | sed 's/^/box_/')"
    click $((box_X + box_WIDTH * (2 * $1 + 1) / (2 * $2))) $((box_Y + box_HEIGHT - 17))
    # The next box may follow at once: this one must go.
    wait_for eval '! xdotool search --onlyvisible --name "^Tavrin QST Control\$" | grep -qx "$box"' ||
        fail "the message box stays after answer $1 of $2"
}
no() { answer 1 3; }
cancel() { answer 2 3; }
ok() { answer 0 1; }

# Rows of the Dravik's table, in the view: the first row's middle, and the channel column.
row_y() { echo $((337 + 16 * $1)); }
channel_x=450
# Typed digits are sent a second after the last one. The second click finds the field
# focused whatever the first did (after a message box the first may only bring the window
# to the front); it lands a few pixels beside the first, or the two would be a double-click,
# which opens the field's text edit instead.
edit_channel() {
    local before
    before=$(memory)
    view_click $channel_x "$(row_y "$1")"
    view_click $((channel_x + 8)) "$(row_y "$1")"
    xdotool type --delay 60 "$2"
    memory_changes_from "$before" || { shot edit-failed; fail "the edit of row $1 did not reach the simulator"; }
}
# Each try is a qstctl dump, which takes a while by itself.
memory_differs() { [ "$(memory)" != "$1" ]; }
memory_equals() { [ "$(memory)" = "$1" ]; }
memory_changes_from() { wait_for memory_differs "$1"; }
memory_is() { wait_for memory_equals "$1"; }
backups() { find "$XDG_DATA_HOME/Tavrin/QST/Backups" -name 'QST Backup *.qst' 2>/dev/null | sort; }

start_sim
initial=$(memory)
start_editor
[ "$(title)" = "Tavrin QST Control - Untitled.qst" ] || fail "start-up title: $(title)"

step "The controller's settings as read are nothing to ask about: New and Exit ask nothing"
keys ctrl+n
sleep 0.5
[ -z "$(dialog)" ] || { shot new-asked; fail "New asked about settings nobody changed"; }
keys alt+x
wait_for eval '! editor_running' || { shot exit-asked; fail "Exit asked, or the editor did not end"; }
start_editor

step "About: the simulated Dravik at 1.03; the notice spot starts the animation, beside it closes"
box_left=$(((win_WIDTH - 300) / 2))
box_top=$(((win_HEIGHT - view_top - 170) / 2))
probe_x=$((win_X + box_left + 150)) probe_y=$((win_Y + view_top + box_top + 55))
shot_root "$work/before.png"
keys alt+question
wait_for eval '[ "$(shot_root "$work/p.png"; pixel "$work/p.png" $probe_x $probe_y)" != "$(pixel "$work/before.png" $probe_x $probe_y)" ]' ||
    fail "no About box"
shot about-dravik
shown=$(pixel "$work/p.png" $probe_x $probe_y)
view_click $((box_left + 23)) $((box_top + 145))
wait_for eval '[ "$(shot_root "$work/p.png"; pixel "$work/p.png" $probe_x $probe_y)" != "$shown" ]' ||
    fail "a click at (23, 145) did not start the animation"
shot about-animated
view_click $((box_left + 22)) $((box_top + 145))
wait_for eval '[ "$(shot_root "$work/p.png"; pixel "$work/p.png" $probe_x $probe_y)" = "$(pixel "$work/before.png" $probe_x $probe_y)" ]' ||
    fail "a click at (22, 145) did not close the box"

step "After an edit New and Exit ask; Cancel changes nothing and keeps the window"
edit_channel 2 5 # Bank Up
[ "$(title)" = "Tavrin QST Control - Untitled.qst*" ] || fail "title after the edit: $(title)"
keys ctrl+n
wait_dialog new-asks
cancel
[ "$(title)" = "Tavrin QST Control - Untitled.qst*" ] || fail "title after New: $(title)"
keys alt+x
wait_dialog exit-asks
cancel
sleep 0.5 # time in which a wrong exit would happen
editor_running || fail "the editor went after Cancel"
[ -n "$(xdotool search --onlyvisible --name '^Tavrin QST Control - ')" ] || fail "the window went"
keys ctrl+z
memory_is "$initial" || fail "undo did not bring the controller's settings back"
[ "$(title)" = "Tavrin QST Control - Untitled.qst" ] || fail "title after the undo: $(title)"

step "Open Recent: a missing file and a file that is no patch, one message each, nothing changed"
for key in ctrl+0 ctrl+1; do
    keys "$key"
    wait_dialog "open-$key-refused"
    ok
    [ -z "$(dialog)" ] || fail "a second message after $key"
    [ "$(title)" = "Tavrin QST Control - Untitled.qst" ] || fail "title after $key: $(title)"
done
[ "$(memory)" = "$initial" ] || fail "a refused patch reached the controller"
[ -z "$(backups)" ] || fail "a refused patch left a backup"

step "Open Recent: a good patch reaches the controller, and the settings it replaced are kept"
keys ctrl+2
wait_for eval '[ "$(title)" = "Tavrin QST Control - good.qst" ]' || fail "title after the load: $(title)"
sleep 0.5 # time in which a wrong message would show
[ -z "$(dialog)" ] || { shot open-good-message; fail "a message after a good load"; }
shot open-good
[ "$(memory)" = "$(controls "$work/good.qst")" ] || fail "the simulator does not hold the patch"
[ "$(backups | wc -l)" = 1 ] || fail "backups: $(backups)"
[ "$(controls "$(backups | head -1)")" = "$initial" ] || fail "the backup is not what the controller held"

step "Undo after three edits brings the first state back, on the simulator too"
edit_channel 2 5  # Bank Up
edit_channel 3 6  # Bank Down
edit_channel 8 7  # Tap
[ "$(title)" = "Tavrin QST Control - good.qst*" ] || fail "title after edits: $(title)"
shot edited
keys ctrl+z ctrl+z ctrl+z
memory_is "$(controls "$work/good.qst")" || fail "undo did not restore the simulator"
[ "$(title)" = "Tavrin QST Control - good.qst" ] || fail "title after undo: $(title)"
shot undone
keys ctrl+shift+z
wait_for eval '[ "$(title)" = "Tavrin QST Control - good.qst*" ]' || fail "redo: $(title)"
keys ctrl+z

step "A load whose read-back differs names the controls the controller did not take"
keys ctrl+3
wait_dialog read-back-differs
ok
[ "$(title)" = "Tavrin QST Control - other.qst*" ] || fail "title after the read-back: $(title)"
[ "$(backups | wc -l)" = 2 ] || fail "backups: $(backups)"
[ "$(controls "$(backups | tail -1)")" = "$(controls "$work/good.qst")" ] || fail "second backup"

step "The recent list is kept across runs"
keys alt+x
wait_dialog exit-after-read-back
no
wait_for eval '! editor_running' || fail "the editor did not end"
grep -qx "RecentPatch_0=$work/other.qst" "$settings" || fail "recent 0: $(grep Recent "$settings")"
grep -qx "RecentPatch_1=$work/good.qst" "$settings" || fail "recent 1"
grep -qx "RecentPatch_2=$work/missing.qst" "$settings" || fail "the missing file left the list"
grep -qx "RecentPatch_3=$work/bad.qst" "$settings" || fail "recent 3"

# A File menu item by its access key, as the keyboard reaches it.
file_menu() {
    local before
    wait_screen_settled || true
    before=$(screen_sum)
    keys alt+f
    wait_for screen_is_not "$before" || fail "the File menu did not open"
    wait_screen_settled || true
    xdotool key "$1"
}
# The dialog whose whole title is $1, focused so that keys go to it; its id in $shown_dialog.
wait_named_dialog() {
    dialog_name=$1
    wait_for eval 'shown_dialog=$(xdotool search --onlyvisible --name "^$dialog_name\$" | tail -1); [ -n "$shown_dialog" ]' ||
        fail "no dialog \"$1\""
    xdotool windowfocus --sync "$shown_dialog" || fail "cannot focus \"$1\""
    wait_screen_settled || true
    shot "$2"
}
named_dialog_gone() { ! xdotool search --onlyvisible --name "^$1\$" >/dev/null; }

# The editor takes in every dump the simulator sends, qstctl's too: between a change behind its
# back and the comparison nothing may ask for one.
step "Compare with Controller: a control changed behind the editor is named; Escape keeps both"
start_editor
editor_side=$(memory)
"$qstctl" "${midi[@]}" set A --program=77 >/dev/null
file_menu c
wait_named_dialog "Compare with Controller" compare-dialog
xdotool key Escape
wait_for named_dialog_gone "Compare with Controller" || fail "Escape did not close the comparison"

step "Send the Editor's Settings writes the editor's back; Revert takes the controller's"
file_menu c
wait_named_dialog "Compare with Controller" compare-again # Escape wrote nothing
xdotool key alt+s
memory_is "$editor_side" || fail "the editor's settings did not reach the simulator"
"$qstctl" "${midi[@]}" set A --program=77 >/dev/null
file_menu r
wait_for eval '[ "$(title)" = "Tavrin QST Control - Untitled.qst*" ]' || fail "title after revert: $(title)"
file_menu c
wait_dialog compare-same
ok
[ "$(memory)" != "$editor_side" ] || fail "revert wrote to the controller"

step "Restore Backup: the newest backup loads, and the settings it replaced are kept first"
newest=$(backups | tail -1)
replaced=$(memory)
file_menu b
wait_dialog restore-asks # the reverted settings are in no file
no
wait_named_dialog "Restore Backup" restore-dialog
xdotool key Return
memory_is "$(controls "$newest")" || fail "the newest backup did not reach the simulator"
[ "$(backups | wc -l)" = 3 ] || fail "backups after the restore: $(backups)"
[ "$(controls "$(backups | tail -1)")" = "$replaced" ] || fail "the restore's backup"
wait_for eval '[ "$(title)" = "Tavrin QST Control - Untitled.qst" ]' || fail "title after restore: $(title)"
keys alt+x
wait_for eval '! editor_running' || fail "Exit asked after a restore, or the editor did not end"

step "Without a controller: About says None and 0.00; Open Recent lists the last run's patches"
kill "$sim_pid"
wait "$sim_pid" 2>/dev/null || true
xvfb_forget "$sim_pid"
start_editor
box_left=$(((win_WIDTH - 300) / 2))
box_top=$(((win_HEIGHT - view_top - 170) / 2))
probe_x=$((win_X + box_left + 150)) probe_y=$((win_Y + view_top + box_top + 55))
shot_root "$work/before.png"
keys alt+question
wait_for eval '[ "$(shot_root "$work/p.png"; pixel "$work/p.png" $probe_x $probe_y)" != "$(pixel "$work/before.png" $probe_x $probe_y)" ]' ||
    fail "no About box on the second run"
shot about-none
view_click 5 5
wait_screen_settled || true
before=$(screen_sum)
click $((win_X + 18)) $((win_Y + 12))
wait_for screen_is_not "$before" || fail "the File menu did not open"
wait_screen_settled || true
before=$(screen_sum)
xdotool key Down Down Down Right
wait_for screen_is_not "$before" || fail "Open Recent did not open"
wait_screen_settled || true
shot recent-second-run
xdotool key Escape Escape Escape
keys alt+x
wait_for eval '! editor_running' || fail "Exit asked about nothing, or the editor did not end"
grep -qx "RecentPatch_0=$work/other.qst" "$settings" || fail "second run's recent list"
echo "PASS (screenshots in $shots)"
