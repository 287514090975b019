#!/usr/bin/env bash
# Installs the build into a temporary root (cmake --install, DESTDIR and a
# prefix of its own) and checks what lands there: the list of files, the
# desktop entry, the AppStream metadata, the MIME package, the icons, the
# manual pages and the version of both programs.
#   check-install.sh BUILD_DIR APP_ID VERSION GUI(0|1)
# Exit 77 (skipped) when a tool for the checks is missing.
set -euo pipefail
build=$1 id=$2 version=$3 gui=$4

tools=(man)
[ "$gui" = 1 ] && tools+=(desktop-file-validate appstreamcli update-mime-database)
for tool in "${tools[@]}"; do
  if ! command -v "$tool" >/dev/null; then echo "skipped: $tool is not installed"; exit 77; fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR="$work/root" cmake --install "$build" --prefix /opt/orvanta >"$work/install.log" ||
  { cat "$work/install.log"; fail "cmake --install"; }
[ "$(cd "$work/root" && ls -A)" = opt ] || fail "files outside the prefix: $(cd "$work/root" && ls -A)"
p="$work/root/opt/orvanta"

# Exactly these files.
sizes=(16 22 24 32 48 64 128 256)
expected=(bin/orvanta-tlm share/man/man1/orvanta-tlm.1 share/doc/orvanta-decoder/copyright)
if [ "$gui" = 1 ]; then
  expected+=(bin/orvanta-decoder share/man/man1/orvanta-decoder.1
             "share/applications/$id.desktop" "share/metainfo/$id.metainfo.xml"
             "share/mime/packages/$id.xml" "share/icons/hicolor/scalable/apps/$id.svg")
  for s in "${sizes[@]}"; do expected+=("share/icons/hicolor/${s}x${s}/apps/$id.png"); done
fi
diff -u <(printf '%s\n' "${expected[@]}" | sort) <(cd "$p" && find . ! -type d | sed 's|^\./||' | sort) ||
  fail "the installed files differ from the expected list (- expected, + installed)"

# The one version.
[ "$("$p/bin/orvanta-tlm" --version)" = "orvanta-tlm $version" ] || fail "orvanta-tlm --version"
grep -q "^\.TH ORVANTA-TLM 1 \"[0-9-]*\" \"orvanta-tlm $version\"" "$p/share/man/man1/orvanta-tlm.1" ||
  fail "version of orvanta-tlm.1"

# Manual pages: no warnings from man, and every option of every command of
# orvanta-tlm, as its help texts list them, is described.
for page in "$p"/share/man/man1/*.1; do
  warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$page: $warnings"
done
tlm_page=$(LC_ALL=C MANWIDTH=250 man -l "$p/share/man/man1/orvanta-tlm.1")
for command in "" csv report listen "archive import" "archive export" "archive passes" \
               "archive stats" "archive rebuild" forward; do
  help=$("$p/bin/orvanta-tlm" $command --help)
  for option in $(grep -oE -- '(^|[[ |])--?[a-z][a-z-]*' <<<"$help" | sed 's/^[[ |]//' | sort -u); do
    grep -qF -- "$option" <<<"$tlm_page" || fail "orvanta-tlm.1 lacks $option (orvanta-tlm $command --help)"
  done
  [ -z "$command" ] || grep -qE "^ *$command( |\$)" <<<"$tlm_page" || fail "orvanta-tlm.1 lacks the command $command"
done

if [ "$gui" = 1 ]; then
  [ "$("$p/bin/orvanta-decoder" --version)" = "orvanta-decoder $version" ] || fail "orvanta-decoder --version"
  decoder_page=$(LC_ALL=C MANWIDTH=250 man -l "$p/share/man/man1/orvanta-decoder.1")
  for option in --help -h --version; do
    grep -qF -- "$option" <<<"$decoder_page" || fail "orvanta-decoder.1 lacks $option"
  done

  desktop="$p/share/applications/$id.desktop"
  desktop-file-validate "$desktop" || fail "desktop-file-validate"
  for line in "Exec=orvanta-decoder %F" "Icon=$id" "Categories=HamRadio;Science;" \
              "MimeType=application/x-kiss-log;text/csv;"; do
    grep -qxF "$line" "$desktop" || fail "$desktop lacks $line"
  done

  metainfo="$p/share/metainfo/$id.metainfo.xml"
  appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate"
  for text in "<id>$id</id>" "<project_license>GPL-3.0-or-later</project_license>" \
              "<launchable type=\"desktop-id\">$id.desktop</launchable>" "<release version=\"$version\"" \
              "<caption>"; do
    grep -qF "$text" "$metainfo" || fail "$metainfo lacks $text"
  done

  # The MIME package gives *.kss its kind.
  mkdir -p "$work/mime/packages"
  cp "$p/share/mime/packages/$id.xml" "$work/mime/packages/"
  update-mime-database "$work/mime" || fail "update-mime-database"
  grep -qxF "50:application/x-kiss-log:*.kss" "$work/mime/globs2" || fail "no *.kss glob in the MIME database"

  # Every PNG is as large as its folder says.
  for s in "${sizes[@]}"; do
    png="$p/share/icons/hicolor/${s}x${s}/apps/$id.png"
    read -r w0 w1 w2 w3 h0 h1 h2 h3 < <(od -An -tu1 -j16 -N8 "$png")
    [ $(((w0 << 24) + (w1 << 16) + (w2 << 8) + w3)) = "$s" ] &&
      [ $(((h0 << 24) + (h1 << 16) + (h2 << 8) + h3)) = "$s" ] || fail "$png is not ${s}x${s}"
  done
  grep -q "<svg" "$p/share/icons/hicolor/scalable/apps/$id.svg" || fail "the SVG icon is no SVG"
fi
echo "install layout: all checks passed"
