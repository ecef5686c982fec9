#!/usr/bin/env bash
# Packs the build with cpack into a folder of its own and reads the .deb back: both programs side
# by side in /usr/bin, a valid launcher naming the installed program, the icon in the hicolor
# theme, dependencies worked out from the linked libraries, and nothing of the build tree.
# Usage: CheckDebianPackage.sh <build dir>
set -euo pipefail

build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Uncompressed: this checks what goes in, not how small it gets.
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" \
  -D CPACK_DEBIAN_COMPRESSION_TYPE=none >"$work/cpack.log" 2>&1 || {
  cat "$work/cpack.log" >&2
  fail "cpack did not make the package"
}
debs=("$work"/out/corvelle_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one corvelle_*.deb, got: ${debs[*]}"
deb=${debs[0]}

dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's|^\./|/|' | grep -v '/$' | sort >"$work/files"
expected=(
  /usr/bin/corvelle
  /usr/bin/corvelle-agent
  /usr/share/applications/app.corvelle.Corvelle.desktop
  /usr/share/icons/hicolor/scalable/apps/app.corvelle.Corvelle.svg
)
printf '%s\n' "${expected[@]}" | sort >"$work/expected"
diff -u "$work/expected" "$work/files" || fail "the package holds other files than the installed layout"

[ "$(dpkg-deb -f "$deb" Package)" = corvelle ] || fail "package name"
depends=$(dpkg-deb -f "$deb" Depends)
names=$(tr ',|' '\n\n' <<<"$depends" | sed 's/(.*)//; s/^ *//; s/ *$//')
# Worked out from the programs' libraries (dpkg-shlibdeps), beside the ones only loaded at run time.
for package in libc6 libstdc++6 libqt6widgets6 libqt6network6 libqt6keychain1 libatspi2.0-0 libx11-6 \
  libsecret-1-0 qt6-qpa-plugins; do
  grep -qx -- "$package" <<<"$names" || fail "Depends lacks $package: $depends"
done

dpkg-deb -x "$deb" "$work/root"
entry="$work/root/usr/share/applications/app.corvelle.Corvelle.desktop"
desktop-file-validate "$entry" || fail "the launcher does not validate"
grep -qx 'Exec="/usr/bin/corvelle" %u' "$entry" || fail "the launcher does not start /usr/bin/corvelle: $(grep ^Exec "$entry")"
grep -qx 'TryExec=/usr/bin/corvelle' "$entry" || fail "TryExec: $(grep ^TryExec "$entry")"
for program in corvelle corvelle-agent; do
  [ -x "$work/root/usr/bin/$program" ] || fail "/usr/bin/$program is not executable"
done
echo "package ok: $(basename "$deb")"
