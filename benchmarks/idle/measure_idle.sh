#!/usr/bin/env bash
# CPU and wake-ups of the program at rest: starts it under an X server of its own in a private home,
# waits until it settles, then reads /proc for SECONDS seconds.
#   measure_idle.sh APP SECONDS ready|playing
# Prints "cpu_percent wakeups_per_second": CPU time of all threads over wall time, and context switches
# (voluntary + involuntary, all threads) per second — each one is a thread waking up.
set -euo pipefail
app=$1 seconds=$2 state=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../lib/own-xvfb.sh"

tmp=$(mktemp -d)
app_pid=
cleanup() {
    # Never stop half way: under set -e the killed program's status (143) from wait ended the trap here
    # and left the X server running after every measurement.
    if [ -n "$app_pid" ]; then
        kill "$app_pid" 2>/dev/null || true
        wait "$app_pid" 2>/dev/null || true
    fi
    own_xvfb_stop
    rm -rf "$tmp"
}
trap cleanup EXIT

mkdir -p "$tmp/home" "$tmp/config/Lumora" "$tmp/data/LumoraVeduded/scripts" "$tmp/state" "$tmp/cache" "$tmp/run"
chmod 700 "$tmp/run"
printf "[General]\nhasSeenWelcome=true\n${VEDUDED_IDLE_EXTRA_SETTINGS:-}" >"$tmp/config/Lumora/Veduded.conf"
# One script of 120 lines with a rhythm map of 2 s a line: playing lasts four minutes.
/usr/bin/python3 - "$tmp/data/LumoraVeduded/scripts/5B0D6A52-3C4E-4F7A-9D21-0E8B7C6A5F10.json" <<'PY'
import json, sys
lines, segs = [], []
for i in range(120):
    words = ["word%d" % j for j in range(8)]
    lines.append(" ".join(words))
    segs.append({"index": i, "text": lines[-1], "startTime": 2.0 * i, "endTime": 2.0 * i + 1.9, "confidence": 0.9,
                 "words": [{"text": w, "startTime": 2.0 * i + 0.2 * j, "endTime": 2.0 * i + 0.2 * j + 0.18}
                           for j, w in enumerate(words)]})
json.dump({"id": "5B0D6A52-3C4E-4F7A-9D21-0E8B7C6A5F10", "title": "Idle", "lines": lines,
           "createdAt": "2024-05-01T09:00:00Z", "updatedAt": "2024-05-01T09:00:00Z",
           "rhythm": {"segments": segs, "totalDuration": 240.0, "createdAt": "2024-05-01T09:00:00Z"}}, open(sys.argv[1], "w"))
PY

export HOME=$tmp/home XDG_CONFIG_HOME=$tmp/config XDG_DATA_HOME=$tmp/data XDG_STATE_HOME=$tmp/state \
    XDG_CACHE_HOME=$tmp/cache XDG_RUNTIME_DIR=$tmp/run DBUS_SESSION_BUS_ADDRESS=disabled: LANG=C.UTF-8 \
    QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY PULSE_SERVER VEDUDED_QUIT_AFTER_FIRST_FRAME || true
own_xvfb_start "$tmp"

"$app" >"$tmp/app.log" 2>&1 &
app_pid=$!
window=
for _ in $(seq 100); do
    window=$(xdotool search --pid "$app_pid" --onlyvisible 2>/dev/null | head -1 || true)
    [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || { echo "measure_idle: no window" >&2; exit 1; }
sleep 2
if [ "$state" = playing ]; then
    xdotool windowfocus --sync "$window" key --window "$window" space
    sleep 1
fi

ticks() { awk '{ print $14 + $15 }' "/proc/$app_pid/stat"; }
switches() { cat /proc/"$app_pid"/task/*/status | awk '/ctxt_switches/ { s += $2 } END { print s }'; }
t0=$(ticks) s0=$(switches) w0=$(date +%s.%N)
sleep "$seconds"
t1=$(ticks) s1=$(switches) w1=$(date +%s.%N)
hz=$(getconf CLK_TCK)
awk -v t0="$t0" -v t1="$t1" -v s0="$s0" -v s1="$s1" -v w0="$w0" -v w1="$w1" -v hz="$hz" \
    'BEGIN { wall = w1 - w0; printf "%.2f %.1f\n", 100 * (t1 - t0) / hz / wall, (s1 - s0) / wall }'
