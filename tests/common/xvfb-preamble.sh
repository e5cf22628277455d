# Sourced by the scripts that drive a program on an X server of their own (sh or bash):
#   xvfb_needs TOOL...    exits 77 (skipped) when a tool is not installed
#   xvfb_start WxHxD      starts Xvfb on a free display and exports DISPLAY with what GTK
#                         programs need under it (no dconf, no accessibility bus, no leak check)
#   xvfb_track PID        ends PID with the script (the last tracked first)
#   xvfb_forget PID       no longer: it has ended (its number may be another's by then)
#   xvfb_ended PID        whether it has ended (gone, or a zombie not yet waited for)
#   $work                 a folder of the script's own
# When the script ends, everything tracked is ended and the folder removed.
xvfb_needs() {
    for tool in "$@"; do
        command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool is not installed"; exit 77; }
    done
}

work=$(mktemp -d)
xvfb_pids=
xvfb_track() { xvfb_pids="$1 $xvfb_pids"; }
xvfb_forget() {
    kept=
    for pid in $xvfb_pids; do [ "$pid" = "$1" ] || kept="$kept $pid"; done
    xvfb_pids=$kept
}
# Gone, or a zombie not yet waited for.
xvfb_ended() {
    [ ! -e "/proc/$1" ] || [ "$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -c1)" = Z ]
}
xvfb_all_ended() {
    for pid in $xvfb_pids; do xvfb_ended "$pid" || return 1; done
}
# What does not end on SIGTERM (an editor asking about unsaved changes, after a failure) is
# killed, so that a failed script ends instead of waiting for it.
xvfb_cleanup() {
    for pid in $xvfb_pids; do kill "$pid" 2>/dev/null || true; done
    for _ in $(seq 100); do xvfb_all_ended && break; sleep 0.1; done
    for pid in $xvfb_pids; do xvfb_ended "$pid" || kill -KILL "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap xvfb_cleanup EXIT

# Xvfb picks a free display and writes its number to the pipe. -noreset: by default the server
# resets when its last client leaves, and a client connecting meanwhile is dropped ("cannot open
# the display").
xvfb_start() {
    mkfifo "$work/display"
    Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
    xvfb_track $!
    read -r display <"$work/display" || { echo "FAILED: Xvfb did not start"; exit 1; }
    export DISPLAY=":$display" GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 ASAN_OPTIONS=detect_leaks=0
}
