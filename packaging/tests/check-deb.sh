#!/usr/bin/env bash
# Builds the Debian package of the build (cpack -G DEB, into a temporary
# folder), checks its control fields and files, runs lintian on it (any error
# fails), and runs the packaged orvanta-tlm csv on the samples: its output must
# equal the build tree's byte for byte.
#   check-deb.sh BUILD_DIR SOURCE_DIR VERSION
# Exit 77 (skipped) when a tool for the checks is missing.
set -euo pipefail
build=$1 source=$2 version=$3

for tool in cpack dpkg-deb dpkg-shlibdeps lintian; do
  if ! command -v "$tool" >/dev/null; then echo "skipped: $tool is not installed"; exit 77; fi
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack"; }
debs=("$work"/out/*.deb)
[ ${#debs[@]} = 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single .deb: ${debs[*]}"
deb=${debs[0]}
arch=$(dpkg --print-architecture)
[ "$(basename "$deb")" = "orvanta-decoder_${version}_${arch}.deb" ] || fail "package file $(basename "$deb")"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = orvanta-decoder ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Section)" = hamradio ] || fail "Section: $(field Section)"
grep -qE '^.+ <[^ @]+@[^ @]+>$' <<<"$(field Maintainer)" || fail "Maintainer: $(field Maintainer)"
[ "$(field Description | wc -l)" -gt 2 ] || fail "no long description"
depends=$(field Depends)
depends_names=$(tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/[ (].*//')
for lib in libc6 libstdc++6 libqt6core6 libqt6network6; do
  grep -qxF "$lib" <<<"$depends_names" || fail "Depends lacks $lib: $depends"
done
dpkg-deb --info "$deb" postinst | grep -q update-mime-database || fail "postinst"
dpkg-deb --info "$deb" postrm | grep -q update-desktop-database || fail "postrm"

dpkg-deb -x "$deb" "$work/root"
for file in usr/bin/orvanta-tlm usr/share/doc/orvanta-decoder/copyright \
            usr/share/doc/orvanta-decoder/changelog.gz usr/share/man/man1/orvanta-tlm.1.gz; do
  [ -f "$work/root/$file" ] || fail "the package lacks /$file"
done
[ "$(ls -A "$work/root")" = usr ] || fail "files outside /usr: $(ls -A "$work/root")"
[ ! -e "$work/root/usr/local" ] || fail "files in /usr/local"

# The packaged program writes what the build tree's writes.
samples=("$source/samples/orvanta_pass.kss" "$source/samples/orvanta_satnogs.csv")
for args in "${samples[0]}" "${samples[1]}" "${samples[*]}"; do
  # shellcheck disable=SC2086 # the last case is both files
  "$work/root/usr/bin/orvanta-tlm" csv $args >"$work/package.csv" || fail "packaged orvanta-tlm csv $args"
  # shellcheck disable=SC2086
  "$build/orvanta-tlm" csv $args >"$work/build.csv" || fail "orvanta-tlm csv $args"
  [ -s "$work/build.csv" ] || fail "no CSV output for $args"
  cmp "$work/package.csv" "$work/build.csv" || fail "the outputs differ for $args"
done

lintian --fail-on error --display-info "$deb" >"$work/lintian.txt" 2>&1 || status=$?
cat "$work/lintian.txt"
[ "${status:-0}" = 0 ] || fail "lintian found errors"
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes"
echo "Depends: $depends"
echo "deb package: all checks passed"
