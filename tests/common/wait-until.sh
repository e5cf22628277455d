# Waiting in the shell tests for the event a step needs, never for a fixed time: the machine
# may be idle and fast, or loaded with two cores (see WaitUntil.h). Sourced; POSIX sh.

# wait_until SECONDS COMMAND [ARG...]: runs COMMAND until it succeeds (status 0), or until
# SECONDS have passed and a last try failed (status 1).
wait_until() {
    _wait_until_end=$(($(date +%s) + $1))
    shift
    until "$@"; do
        if [ "$(date +%s)" -ge "$_wait_until_end" ]; then
            "$@"
            return
        fi
        sleep 0.05
    done
}

# wait_screen_settled [SECONDS]: until two pictures of the whole screen in a row are the same,
# so that what a window draws after it maps is on the screen (needs xwd, of x11-apps).
wait_screen_settled() {
    _screen_last=
    wait_until "${1:-20}" _screen_unchanged
}
_screen_unchanged() {
    _screen_now=$(xwd -root -silent | md5sum)
    [ "$_screen_now" = "$_screen_last" ] && return 0
    _screen_last=$_screen_now
    return 1
}
