#!/usr/bin/env bash
# Builds the Debian package from the build tree, unpacks it into a scratch root, checks its files and
# dependencies, and starts the unpacked program headless until it has shown its main window.
#   test_deb_package.sh <build dir> <source dir>
set -euo pipefail

build=${1:?build dir}
tmp=${VEDUDED_TEST_TMP:-$(mktemp -d)}
app_id=ai.lumora.veduded

fail() { echo "FAIL: $*" >&2; exit 1; }
for tool in cpack dpkg-deb dpkg-shlibdeps readelf apt-cache; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
[ -x "$build/src/lumora-veduded" ] || fail "build the program first: $build/src/lumora-veduded is missing"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || fail "no project version in $build/CMakeCache.txt"

# cpack installs the existing build into its own staging area under -B; nothing is rebuilt.
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$tmp/pkg" >"$tmp/cpack.log" 2>&1 \
    || { cat "$tmp/cpack.log" >&2; fail "cpack"; }
shopt -s nullglob
debs=("$tmp/pkg"/*.deb)
[ ${#debs[@]} -eq 1 ] || fail "expected one .deb, found ${#debs[@]}"
deb=${debs[0]}
[ "$(basename "$deb")" = "lumora-veduded_${version}_$(dpkg --print-architecture).deb" ] \
    || fail "unexpected package file name $(basename "$deb")"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = lumora-veduded ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), project is $version"
[ "$(field Maintainer)" = "Lumora <hello@lumora.ai>" ] || fail "Maintainer: $(field Maintainer)"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture: $(field Architecture)"

root="$tmp/root"
dpkg-deb -x "$deb" "$root"
bin="$root/usr/bin/lumora-veduded"
# Opened by the program on first use, from <prefix>/lib/lumora-veduded beside <prefix>/bin.
modules=("$root/usr/lib/lumora-veduded/libveduded-ondevice.so" "$root/usr/lib/lumora-veduded/libveduded-qrcode.so"
         "$root/usr/lib/lumora-veduded/libveduded-zip.so")
for f in "$bin" "${modules[@]}" \
         "$root/usr/share/applications/$app_id.desktop" \
         "$root/usr/share/metainfo/$app_id.metainfo.xml" \
         "$root/usr/share/icons/hicolor/scalable/apps/$app_id.svg"; do
    [ -f "$f" ] || fail "not in the package: ${f#"$root"}"
done
[ -x "$bin" ] || fail "packaged program is not executable"
if readelf -d "$bin" | grep -E 'R(UN)?PATH' | grep -qF "$build"; then
    fail "packaged program still looks for libraries in the build tree"
fi

# Depends must name the package of every library the program links, whatever the linker decided;
# names are read back from this system's dpkg database rather than from a list kept by hand.
depends=$(field Depends)
names=$(printf '%s\n' "$depends" | tr ',|' '\n\n' | sed 's/(.*)//; s/[[:space:]]//g' | grep -v '^$' | sort -u)
# Here-strings, not pipes: grep -q stops at the first match, and under pipefail the writer's SIGPIPE
# would turn a found name into a failure whenever the list is longer than one write.
has_dep() { grep -qx "$1" <<<"$names"; }
# dpkg records one spelling of a path: the soname link or its target, under /lib or /usr/lib (merged /usr).
owner_of() {
    local p c
    for p in "$1" "$(readlink -f "$1")"; do
        for c in "$p" "/usr${p#/usr}" "${p#/usr}"; do
            dpkg -S "$c" 2>/dev/null | head -n1 | cut -d: -f1 | grep . && return 0
        done
    done
    return 1
}
for elf in "$bin" "${modules[@]}"; do
    ldd "$elf" >"$tmp/ldd.txt"
    ! grep -q 'not found' "$tmp/ldd.txt" || { cat "$tmp/ldd.txt" >&2; fail "${elf#"$root"} misses libraries"; }
    needed=$(readelf -d "$elf" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
    [ -n "$needed" ] || fail "no NEEDED entries in ${elf#"$root"}"
    for lib in $needed; do
        path=$(awk -v l="$lib" '$1 == l && $2 == "=>" { print $3 }' "$tmp/ldd.txt")
        # The dynamic loader is listed by its own path ("/lib64/ld-linux-x86-64.so.2 (0x...)"), without "=>".
        [ -n "$path" ] || path=$(awk -v l="/$lib" 'substr($1, length($1) - length(l) + 1) == l { print $1 }' "$tmp/ldd.txt")
        [ -n "$path" ] || fail "ldd does not resolve $lib"
        owner=$(owner_of "$path") || fail "no package owns $path"
        has_dep "$owner" || fail "$lib comes from $owner, which Depends ($depends) lacks"
    done
done
# Start-up does not load what the modules hide.
for lib in libpocketsphinx libsphinxbase libqrencode libzip; do
    ! readelf -d "$bin" | grep -q "NEEDED.*\[$lib" || fail "the program itself links $lib"
done
# What a module leaves to the program must be exported by the packaged (stripped) program, or opening
# the module fails on the first take.
exported=$(nm -D --defined-only "$bin" | awk '{ print $3 }' | sort -u)
for module in "${modules[@]}"; do
    missing=$(ldd -r "$module" 2>&1 | sed -n 's/^undefined symbol: \([^ \t]*\).*/\1/p' | sort -u | comm -23 - <(printf '%s\n' "$exported"))
    [ -z "$missing" ] || fail "${module#"$root"} needs symbols the program does not export: $(printf '%s\n' "$missing" | head -n5 | c++filt | tr '\n' ' ')"
done
# The SVG icons are drawn through the svg icon engine plugin, which comes with libqt6svg6.
has_dep libqt6svg6 || fail "Depends lacks libqt6svg6 (svg icon engine)"
# A misspelt name in a hand-written relation would make the package uninstallable or the hint void.
relations=$(for rel in Depends Recommends Suggests; do field "$rel"; done | tr ',|' '\n\n' \
    | sed 's/(.*)//; s/[[:space:]]//g' | grep -v '^$' | sort -u)
# shellcheck disable=SC2086  # one name per word
known=$(apt-cache show --no-all-versions $relations 2>/dev/null | sed -n 's/^Package: //p' | sort -u)
# Library symbol files add virtual names of their own (libqt6websockets6: qt6-websockets-abi); those count
# when an installed Debian package provides them.
known="$known
$(dpkg-query -W -f='${Provides}\n' 2>/dev/null | tr ',' '\n' | sed 's/(.*)//; s/[[:space:]]//g' | grep -v '^$' | sort -u)"
for name in $relations; do
    grep -qx "$name" <<<"$known" || fail "the package relations name $name, which Debian does not know"
done
field Recommends | grep -q 'fonts-noto-cjk' || fail "Recommends lacks the CJK font"

# Start the unpacked program headless (with-test-env gave us a private HOME and the offscreen platform).
config_dir="${XDG_CONFIG_HOME:?}/Lumora"
mkdir -p "$config_dir"
printf '[General]\nhasSeenWelcome=true\n' >"$config_dir/Veduded.conf"
log="${XDG_STATE_HOME:?}/LumoraVeduded/LumoraVeduded.log"
"$bin" >"$tmp/app.out" 2>&1 &
pid=$!
stop() { kill -TERM "$pid" 2>/dev/null || true; }
trap stop EXIT

# The version line is written once the main window is up; wait for it, not for a fixed time.
for _ in $(seq 1 300); do
    grep -qF "Lumora Veduded v$version" "$log" 2>/dev/null && break
    kill -0 "$pid" 2>/dev/null || { cat "$tmp/app.out" >&2; fail "program ended before showing its window"; }
    sleep 0.1
done
grep -qF "Lumora Veduded v$version" "$log" 2>/dev/null || { cat "$tmp/app.out" >&2; fail "no version line in $log"; }
grep -qF "App launched · build $app_id" "$log" || fail "no \"App launched\" line with $app_id in the log"
sleep 1
kill -0 "$pid" 2>/dev/null || { cat "$tmp/app.out" >&2; fail "program ended after start-up"; }

kill -TERM "$pid"
for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then kill -KILL "$pid"; fail "program ignored SIGTERM"; fi
trap - EXIT
wait "$pid" 2>/dev/null || true

echo "PASS: $(basename "$deb") holds the program and its desktop files, depends on $(printf '%s\n' "$names" | wc -l) packages and starts"
