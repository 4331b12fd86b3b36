#!/usr/bin/env bash
# Starts the program on a headless Weston through Qt's wayland plugin and checks, from the client's
# own protocol trace, that it maps its window under the desktop file's id (compositors find the
# launcher entry, icon and name by it).
#   test_wayland_start.sh <build dir> <source dir>
set -euo pipefail

build=${1:?build dir}
source_dir=${2:?source dir}
tmp=${VEDUDED_TEST_TMP:-$(mktemp -d)}
app_id=ai.lumora.veduded

fail() { echo "FAIL: $*" >&2; exit 1; }
command -v weston >/dev/null || { echo "SKIP: weston is not installed"; exit 77; }
plugin_dir=$(qtpaths6 --query QT_INSTALL_PLUGINS 2>/dev/null || echo /usr/lib/x86_64-linux-gnu/qt6/plugins)
[ -e "$plugin_dir/platforms/libqwayland-generic.so" ] || { echo "SKIP: Qt's wayland plugin (qt6-wayland) is not installed"; exit 77; }
app="$build/src/lumora-veduded"
[ -x "$app" ] || fail "build the program first: $app is missing"
[ -f "$source_dir/packaging/$app_id.desktop" ] || fail "no desktop entry named $app_id.desktop"
[ -d "${XDG_RUNTIME_DIR:?}" ] || fail "no XDG_RUNTIME_DIR"

mkdir -p "${XDG_CONFIG_HOME:?}/Lumora"
printf '[General]\nhasSeenWelcome=true\n' >"$XDG_CONFIG_HOME/Lumora/Veduded.conf"
log="${XDG_STATE_HOME:?}/LumoraVeduded/LumoraVeduded.log"

socket=veduded-test-wayland
pids=()
stop_all() { local p; for p in "${pids[@]:-}"; do kill -TERM "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; }
trap stop_all EXIT

weston --backend=headless-backend.so --socket="$socket" --idle-time=0 --width=1600 --height=1000 \
    >"$tmp/weston.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do [ -S "$XDG_RUNTIME_DIR/$socket" ] && break; sleep 0.1; done
[ -S "$XDG_RUNTIME_DIR/$socket" ] || { cat "$tmp/weston.log" >&2; fail "weston did not open its socket"; }

WAYLAND_DISPLAY=$socket QT_QPA_PLATFORM=wayland WAYLAND_DEBUG=client "$app" >"$tmp/app.trace" 2>&1 &
app_pid=$!
pids=("$app_pid" "${pids[@]}")

# The version line comes once the main window has been shown.
for _ in $(seq 1 300); do
    grep -q "Lumora Veduded v" "$log" 2>/dev/null && break
    kill -0 "$app_pid" 2>/dev/null || { tail -n 30 "$tmp/app.trace" >&2; fail "program ended on Wayland before showing its window"; }
    sleep 0.1
done
grep -q "Lumora Veduded v" "$log" 2>/dev/null || fail "no version line in $log"

# Follow the trace from the app id to the surface and wait for a frame on it.
toplevel=$(sed -n "s/.*-> xdg_toplevel@\([0-9]*\)\.set_app_id(\"$app_id\").*/\1/p" "$tmp/app.trace" | head -n1)
[ -n "$toplevel" ] || { grep -F set_app_id "$tmp/app.trace" >&2 || true; fail "no toplevel with app id $app_id"; }
xdg_surface=$(sed -n "s/.*-> xdg_surface@\([0-9]*\)\.get_toplevel(new id xdg_toplevel@$toplevel).*/\1/p" "$tmp/app.trace" | head -n1)
surface=$(sed -n "s/.*get_xdg_surface(new id xdg_surface@$xdg_surface, wl_surface@\([0-9]*\)).*/\1/p" "$tmp/app.trace" | head -n1)
[ -n "$surface" ] || fail "cannot find the surface of toplevel $toplevel in the trace"
for _ in $(seq 1 100); do
    grep -q -- "-> wl_surface@$surface\.attach(wl_buffer@" "$tmp/app.trace" && break
    sleep 0.1
done
grep -q -- "-> xdg_surface@$xdg_surface\.ack_configure(" "$tmp/app.trace" || fail "the window never acknowledged a configure"
grep -q -- "-> wl_surface@$surface\.attach(wl_buffer@" "$tmp/app.trace" || fail "the window never drew a frame"
kill -0 "$app_pid" 2>/dev/null || fail "program ended after start-up on Wayland"

echo "PASS: the window maps on Wayland as $app_id"
