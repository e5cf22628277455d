# Sourced by the demo's Xvfb scripts, after they set $demo: the demo on an X server of the
# script's own, and the steps every script takes with it.
#   demo_start [ARG...]   starts the demo, waits for its "ready" line and focuses its window ($wid)
#   wait_for PATTERN      waits for a line of the demo's log matching PATTERN
#   rect NAME, centre NAME  a widget's window rectangle "l t r b", and its centre "x y"
#   demo_close            ends the demo with Ctrl+Q as a user would, and passes
. "$(dirname "$0")/../../tests/common/xvfb-preamble.sh"
. "$(dirname "$0")/../../tests/common/wait-until.sh"
xvfb_needs Xvfb xdotool
fail() {
    echo "FAILED: $1"
    echo "--- demo log"; cat "$work/log"
    echo "--- demo errors"; cat "$work/err"
    exit 1
}

demo_running() { kill -0 "$demo_pid" 2>/dev/null; }
demo_ended() { ! demo_running; }
logged() { grep -q "$1" "$work/log"; }
logged_or_ended() { logged "$1" || demo_ended; }
wait_for() {
    wait_until 20 logged_or_ended "$1" || fail "expected a log line matching: $1"
    logged "$1" || fail "the demo exited before a log line matching: $1"
}

demo_start() {
    "$demo" "$@" >"$work/log" 2>"$work/err" &
    demo_pid=$!
    xvfb_track "$demo_pid"
    wait_for '^ready$'
    wid=$(xdotool search --name '^XG Demo$' | head -1)
    [ -n "$wid" ] || fail "no demo window"
    # No window manager: focus the window for the keyboard, as a click would with one.
    # Bounded: "--sync" waits without end for a focus that never comes.
    timeout 20 xdotool windowfocus --sync "$wid" 2>/dev/null || xdotool windowfocus "$wid"
}

# From the demo's "widget ... window=l,t,r,b" lines.
rect() {
    sed -n "s/^widget id=[0-9]* name=$1 .* window=\([-0-9]*\),\([-0-9]*\),\([-0-9]*\),\([-0-9]*\)$/\1 \2 \3 \4/p" "$work/log"
}
centre() { rect "$1" | awk '{ print int(($1 + $3) / 2), int(($2 + $4) / 2) }'; }

demo_close() {
    xdotool key ctrl+q
    wait_until 20 demo_ended || fail "Ctrl+Q did not close the demo"
    wait "$demo_pid" || fail "the demo exited with an error"
    xvfb_forget "$demo_pid"
    echo "passed"
    cat "$work/log"
}
