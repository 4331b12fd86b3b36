# Sourced by the benchmark scripts: starts an X server of our own, guarded by a cookie of our own, and
# proves that the display measured is served by that process, so a measurement never attaches to
# another X server on the machine.
#   own_xvfb_start DIR    sets DISPLAY, XAUTHORITY and own_xvfb_pid; returns non-zero when it cannot prove it
#   own_xvfb_stop
own_xvfb_pid=

# Whether the process $1 holds the listening socket of display number $2.
own_xvfb_serves() {
    local pid=$1 number=$2 inode
    for inode in $(awk -v p="/tmp/.X11-unix/X$number" -v a="@/tmp/.X11-unix/X$number" \
                       '$8 == p || $8 == a { print $7 }' /proc/net/unix); do
        ls -l "/proc/$pid/fd" 2>/dev/null | grep -q "socket:\[$inode\]" && return 0
    done
    return 1
}

own_xvfb_start() {
    local dir=$1
    export XAUTHORITY=$dir/xauthority
    local cookie
    cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
    # The server reads every cookie in its -auth file at start; the display number is not known yet.
    : >"$XAUTHORITY"
    xauth -f "$XAUTHORITY" add :0 . "$cookie" >/dev/null 2>&1
    local fifo=$dir/displayfd
    rm -f "$fifo"
    mkfifo "$fifo"
    # -displayfd: the server picks a free display and tells us which.
    Xvfb -displayfd 3 -auth "$XAUTHORITY" -screen 0 1600x1000x24 -nolisten tcp 3>"$fifo" >"$dir/xvfb.log" 2>&1 &
    own_xvfb_pid=$!
    local number=
    read -r -t 30 number <"$fifo" || true
    rm -f "$fifo"
    [ -n "$number" ] || { echo "own-xvfb: the X server did not start" >&2; return 1; }
    export DISPLAY=:$number
    xauth -f "$XAUTHORITY" add "$DISPLAY" . "$cookie" >/dev/null 2>&1
    xdpyinfo >/dev/null 2>&1 || { echo "own-xvfb: cannot reach $DISPLAY with our cookie" >&2; return 1; }
    own_xvfb_serves "$own_xvfb_pid" "$number" || { echo "own-xvfb: $DISPLAY is not our server" >&2; return 1; }
}

own_xvfb_stop() {
    if [ -n "$own_xvfb_pid" ]; then
        kill "$own_xvfb_pid" 2>/dev/null || true
        wait "$own_xvfb_pid" 2>/dev/null || true
    fi
    own_xvfb_pid=
}
