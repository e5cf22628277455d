#!/usr/bin/env bash
# The editor as a screen reader meets it: qst-control on an X server of its own (Xvfb), on a
# session bus and an accessibility bus of its own (dbus-run-session, at-spi-bus-launcher),
# against qst-sim over a JACK server of its own. accessibility-probe.py finds the rows of a
# Dravik and of a Pellor by role and name, reads every field, tabs through one row with real key
# presses hearing the focus events, and sets a channel through AT-SPI; the simulator's own log
# then holds exactly one write, with that channel. Then Ctrl+M shows the MIDI monitor pane and a
# press on the simulator is read back through AT-SPI as the pane's line.
#   accessibility-under-xvfb.sh <build dir>
# Exits 77 (skipped) when Xvfb, xdotool, jackd, the AT-SPI bus launcher or pyatspi are missing.
set -euo pipefail
[ -n "${QST_TRACE:-}" ] && set -x
build=$1
here=$(cd "$(dirname "$0")" && pwd)
launcher=/usr/libexec/at-spi-bus-launcher
for tool in Xvfb xdotool jackd jack_wait flock dbus-run-session dbus-send; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
[ -x "$launcher" ] || { echo "SKIP: at-spi2-core is not installed"; exit 77; }
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || { echo "SKIP: python3-pyatspi is not installed"; exit 77; }

# Everything below runs on a session bus of its own.
if [ -z "${QST_A11Y_SESSION:-}" ]; then
    QST_A11Y_SESSION=1 exec dbus-run-session -- "$0" "$@"
fi

editor=$build/app/qst-control
sim=$build/tools/qst-sim
qstctl=$build/tools/qstctl
work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
wait_for() {
    for _ in $(seq 200); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

# -noreset: by default the server resets when its last client leaves (the Pellor's editor), and
# the next client connecting meanwhile is dropped.
exec {display_fd}>"$work/display"
Xvfb -displayfd "$display_fd" -screen 0 1280x1024x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
pids+=($!)
wait_for test -s "$work/display" || fail "Xvfb did not start"
export DISPLAY=:$(head -1 "$work/display")
export GSETTINGS_BACKEND=memory HOME=$work/home XDG_CONFIG_HOME=$work/home/.config
export XDG_DATA_HOME=$work/home/.local/share XDG_RUNTIME_DIR=$work/run
unset NO_AT_BRIDGE AT_SPI_BUS_ADDRESS
# GTK keeps process-lifetime allocations; the sanitizer tree checks memory errors only.
export ASAN_OPTIONS=detect_leaks=0
mkdir -p "$XDG_CONFIG_HOME/Tavrin/QST"
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
printf '[Device]\nPromptIfNoHW=0\n[Dialogs]\nStartMsg=0\n' >"$XDG_CONFIG_HOME/Tavrin/QST/QST Control.ini"

# The accessibility bus, answering before anything uses it.
"$launcher" --launch-immediately >"$work/bus.log" 2>&1 &
pids+=($!)
a11y_bus() {
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
        >/dev/null 2>&1
}
wait_for a11y_bus || fail "the accessibility bus did not start: $(cat "$work/bus.log")"

# A JACK server of one of the test slots (see document-flows-under-xvfb.sh); other test
# processes may hold every slot for a while (a minute at most, as the C++ tests wait).
server=
take_slot() {
    for slot in 0 1 2 3 4 5; do
        exec {slot_fd}>"/tmp/qst-jackd-slot-$slot.lock"
        if flock -n "$slot_fd"; then server=qsttest-$slot; return 0; fi
        exec {slot_fd}>&-
    done
    return 1
}
wait_for take_slot || wait_for take_slot || wait_for take_slot ||
    { echo "SKIP: every JACK test server slot is in use"; exit 77; }
server_up() { jack_wait -s "$server" -c 2>/dev/null | grep -qx running; }
(
    flock 9
    jackd -n "$server" -d dummy -r 48000 -p 256 >"$work/jack.log" 2>&1 9>&- &
    echo $! >"$work/jack.pid"
    wait_for server_up || true # qst-sim's start below says what went wrong
) 9>/tmp/qst-jackd-start.lock
pids+=($(cat "$work/jack.pid"))
midi=(--midi=jack "--jack-server=$server")

# The simulator reads "press N" lines from a named pipe, held open here so that it never sees
# the end of its input.
mkfifo "$work/sim.in"
exec {sim_in}<>"$work/sim.in"
start_sim() { # model dump log
    for _ in $(seq 40); do
        "$sim" "${midi[@]}" "--sim-dump=$2" "--log=$3" "$1" <"$work/sim.in" >"$work/sim.out" 2>&1 &
        sim_pid=$!
        wait_for eval 'grep -q ready "$work/sim.out" || ! kill -0 $sim_pid 2>/dev/null'
        grep -q ready "$work/sim.out" && return 0
        sleep 0.5 # the server is not ready yet
    done
    fail "qst-sim did not start: $(cat "$work/sim.out"); jackd: $(tail -5 "$work/jack.log")"
}
# Ends a child with SIGTERM; one that does not end is a fault, not a wait without end.
ended() { # gone, or a zombie not yet waited for
    [ ! -e "/proc/$1" ] || [ "$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -c1)" = Z ]
}
stop() {
    kill "$1" 2>/dev/null || true
    wait_for ended "$1" || { kill -KILL "$1" 2>/dev/null; fail "process $1 did not end on SIGTERM"; }
    wait "$1" 2>/dev/null || true
}
start_editor() {
    "$editor" "${midi[@]}" --verbose >"$work/editor.log" 2>&1 &
    editor_pid=$!
    pids+=($editor_pid)
    wait_for eval 'window=$(xdotool search --onlyvisible --name "^Tavrin QST Control - " | head -1); [ -n "$window" ]' ||
        fail "no main window: $(cat "$work/editor.log")"
}
# The editor's trace holds its answer to the controller's first dump (function 07 going out):
# the window shows the controller's own model and settings by then (it opens at once, with the
# model shown last, while it looks for the controller).
connected() {
    awk '/^MIDI (in|out) "/ { dir = $2 } dir == "out" && /^0000:/ && $8 == "07" { found = 1 }
         END { exit !found }' "$work/editor.log"
}
# The editor's trace (--verbose) holds a status reply from the controller (function 07 coming
# in): the simulator has taken a write by then.
write_answered() {
    awk '/^MIDI (in|out) "/ { dir = $2 } dir == "in" && /^0000:/ && $8 == "07" { found = 1 }
         END { exit !found }' "$work/editor.log"
}

for model in pellor dravik; do
    echo "== $model"
    rm -f "$work/$model.syx"
    if [ $model = dravik ]; then
        "$qstctl" --simulate=dravik "--sim-dump=$work/$model.syx" set "Bank Up" --program=20 \
            --channel=3 >/dev/null
        rows=17
    else
        "$qstctl" --simulate=pellor "--sim-dump=$work/$model.syx" set A --cc=7 >/dev/null
        rows=7
    fi
    start_sim $model "$work/$model.syx" "$work/$model.log"
    start_editor
    wait_for connected || fail "the editor never read the controller: $(tail -5 "$work/editor.log")"
    edit=()
    [ $model = dravik ] && edit=(--edit "$window" --monitor "$work/sim.in")
    /usr/bin/python3 "$here/accessibility-probe.py" $model $rows "${edit[@]}" ||
        fail "the probe failed on the $model (editor: $(tail -5 "$work/editor.log"))"
    if [ $model = dravik ]; then
        wait_for write_answered || fail "the simulator did not answer a write"
    fi
    stop "$editor_pid"
    stop "$sim_pid"
    # Write-one messages (function 06, tag 00): control, selector, channel, ... follow.
    writes=$(awk '$7 == "06" && $8 == "00"' "$work/$model.log")
    if [ $model = dravik ]; then
        [ "$(printf '%s\n' "$writes" | grep -c .)" = 1 ] ||
            fail "the simulator received $(printf '%s\n' "$writes" | grep -c .) writes: $writes"
        set -- $writes
        [ "${10}" = 01 ] && [ "${12}" = 08 ] || fail "the write is not Bank Up on channel 9: $writes"
        echo "the simulator received one write: $writes"
    else
        [ -z "$writes" ] || fail "reading the Pellor wrote to it: $writes"
    fi
done
echo "PASS"
