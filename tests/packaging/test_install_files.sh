#!/usr/bin/env bash
# Installs the build tree into a scratch prefix and checks the desktop integration files there:
# they validate, sit where desktops look for them and name one another consistently.
#   test_install_files.sh <build dir> <source dir>
set -euo pipefail

build=${1:?build dir}
tmp=${VEDUDED_TEST_TMP:-$(mktemp -d)}
root="$tmp/install"
app_id=ai.lumora.veduded

fail() { echo "FAIL: $*" >&2; exit 1; }
for tool in desktop-file-validate appstreamcli xmllint; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (scripts/setup installs it)"; exit 77; }
done
[ -x "$build/src/lumora-veduded" ] || fail "build the program first: $build/src/lumora-veduded is missing"

cmake --install "$build" --prefix "$root" >"$tmp/install.log" 2>&1 || { cat "$tmp/install.log" >&2; fail "cmake --install"; }

desktop="$root/share/applications/$app_id.desktop"
metainfo="$root/share/metainfo/$app_id.metainfo.xml"
icon="$root/share/icons/hicolor/scalable/apps/$app_id.svg"
for f in "$root/bin/lumora-veduded" "$desktop" "$metainfo" "$icon"; do
    [ -f "$f" ] || fail "not installed: ${f#"$root"/}"
done
[ -x "$root/bin/lumora-veduded" ] || fail "installed program is not executable"

desktop-file-validate "$desktop" || fail "desktop-file-validate"
# Pedantic hints count too: the file should be clean for software centres.
appstreamcli validate --no-net --pedantic --explain "$metainfo" || fail "appstreamcli validate"
appstreamcli validate-tree --no-net "$root" || fail "appstreamcli validate-tree"
xmllint --noout "$icon" || fail "icon is not well-formed XML"

key() { sed -n "/^\[Desktop Entry\]/,/^\[/{s/^$1=//p}" "$desktop" | head -n1; }

# The launcher must start the installed program and show the installed icon.
exec_cmd=$(key Exec)
[ -x "$root/bin/${exec_cmd%% *}" ] || fail "Exec=$exec_cmd does not name the installed program"
[ "$(key Icon)" = "$app_id" ] || fail "Icon=$(key Icon) does not name the installed icon $app_id"
# Qt's xcb plugin sets the window class to the application name; docks group windows by it.
[ "$(key StartupWMClass)" = "Veduded" ] || fail "StartupWMClass=$(key StartupWMClass) is not the window class Veduded"

xpath() { xmllint --xpath "$1" "$metainfo" 2>/dev/null; }
[ "$(xpath 'string(/component/id)')" = "$app_id" ] || fail "metainfo id is not $app_id"
[ "$(xpath 'string(/component/launchable[@type="desktop-id"])')" = "$app_id.desktop" ] \
    || fail "metainfo launchable does not name the installed desktop entry"
[ -x "$root/bin/$(xpath 'string(/component/provides/binary)')" ] || fail "metainfo provides a binary that is not installed"

# A release bump that forgets the metainfo would ship stale release notes.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || fail "no project version in $build/CMakeCache.txt"
[ "$(xpath 'string(/component/releases/release[1]/@version)')" = "$version" ] \
    || fail "newest release in the metainfo is not the project version $version"

# Every screenshot is described, in each language the interface speaks.
shots=$(xpath 'count(/component/screenshots/screenshot)')
[ "$shots" -ge 1 ] || fail "no screenshots"
for lang in "" zh_CN ja; do
    if [ -z "$lang" ]; then sel='caption[not(@xml:lang)]'; else sel="caption[@xml:lang='$lang']"; fi
    n=$(xpath "count(/component/screenshots/screenshot[$sel and normalize-space($sel) != ''])")
    [ "$n" = "$shots" ] || fail "$n of $shots screenshots have a caption for '${lang:-C}'"
done

# The modules opened on first use sit in <prefix>/lib/lumora-veduded, where the installed program looks:
# a .docx import goes through the zip module.
for m in ondevice qrcode zip; do
    [ -f "$root/lib/lumora-veduded/libveduded-$m.so" ] || fail "not installed: lib/lumora-veduded/libveduded-$m.so"
done
/usr/bin/python3 "${2:?source dir}/tests/tools/make_import_fixtures.py" "$tmp/fixtures" >/dev/null || fail "import fixtures"
out=$(QT_QPA_PLATFORM=offscreen "$root/bin/lumora-veduded" import "$tmp/fixtures/talk.docx" 2>"$tmp/import.err") \
    || { cat "$tmp/import.err" >&2; fail "the installed program could not import a .docx"; }
[ "$(printf '%s\n' "$out" | cut -f2)" = talk ] || fail "import printed: $out"

echo "PASS: installed desktop entry, metainfo and icon validate and agree; the installed program opens its modules"
