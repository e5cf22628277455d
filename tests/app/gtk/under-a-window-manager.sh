# Sourced by the Xvfb scripts. With QST_TEST_WINDOW_MANAGER=openbox (ctest runs them a second
# time so) start_window_manager brings openbox up on $DISPLAY and returns once it manages the
# screen; without, it does nothing. Users have a window manager: it changes stacking, focus and
# placement.
#   start_window_manager <work folder>    the window manager's pid in $window_manager_pid
#   window_geometry <window id>           X=, Y=, WIDTH=, HEIGHT= lines, in screen coordinates
. "$(dirname "$0")/../../common/wait-until.sh"
window_manager_pid=
window_manager_ready_or_gone() {
    [ -e "$1/window-manager-ready" ] || ! kill -0 "$window_manager_pid" 2>/dev/null
}
start_window_manager() {
    [ "${QST_TEST_WINDOW_MANAGER:-}" = openbox ] || return 0
    command -v openbox >/dev/null || { echo "FAILED: openbox is not installed"; exit 1; }
    # openbox runs its --startup command once it manages the screen.
    openbox --sm-disable --startup "touch $1/window-manager-ready" >/dev/null 2>&1 &
    window_manager_pid=$!
    wait_until 20 window_manager_ready_or_gone "$1" || true
    [ -e "$1/window-manager-ready" ] && return 0
    echo "FAILED: openbox did not start"
    exit 1
}
# xwininfo looks through a window manager's frame; xdotool getwindowgeometry is off by it.
window_geometry() {
    xwininfo -id "$1" | sed -n -e 's/^ *Absolute upper-left \([XY]\): *\(-\{0,1\}[0-9]*\)$/\1=\2/p' \
        -e 's/^ *Width: *\([0-9]*\)$/WIDTH=\1/p' -e 's/^ *Height: *\([0-9]*\)$/HEIGHT=\1/p'
}
