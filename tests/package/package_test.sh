#!/usr/bin/env bash
# Builds the package from the build tree, unpacks it with dpkg-deb -x into a
# temporary root and checks what it holds: a 16K run of the unpacked
# quillion-cli against MPFR's digits, the unpacked window's --version, the
# manual pages rendered by man without warnings, the bash completion, the
# dependencies dpkg-shlibdeps found, and lintian without errors.
#
#   package_test.sh CPACK BUILD_DIR PI_EXPECTED
set -euo pipefail
cpack=$1
build=$2
pi_expected=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$build" && "$cpack" -G DEB -B "$work/out") >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack"; }
debs=("$work"/out/quillion_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "no single .deb in $(ls "$work/out")"
deb=${debs[0]}
dpkg-deb -I "$deb"
dpkg-deb -x "$deb" "$work/root"
root=$work/root

for file in usr/bin/quillion usr/bin/quillion-cli \
    usr/share/applications/quillion.desktop \
    usr/share/man/man1/quillion.1.gz usr/share/man/man1/quillion-cli.1.gz \
    usr/share/bash-completion/completions/quillion-cli \
    usr/share/doc/quillion/copyright usr/share/doc/quillion/changelog.gz usr/share/doc/quillion/help.html \
    usr/share/icons/hicolor/scalable/apps/quillion.svg; do
  [ -f "$root/$file" ] || fail "$file is missing"
done
for size in 16 22 24 32 48 64 128 256; do
  icon=usr/share/icons/hicolor/${size}x${size}/apps/quillion.png
  file "$root/$icon" | grep -q "PNG image data, $size x $size," || fail "$icon is not a $size-pixel PNG"
done

# The licence: the copyright file names it for every file and carries the
# text of the LICENSE file beside the sources, word for word.
copyright=$root/usr/share/doc/quillion/copyright
sed -n '/^Files: \*$/,/^$/p' "$copyright" | grep -qx "License: MIT" || fail "the copyright file names no MIT licence for all files"
sed -n '/^License: MIT$/,$p' "$copyright" | sed -n '/^ /p' | sed -e 's/^ //' -e 's/^\.$//' >"$work/licence.txt"
tail -n +5 "$(dirname "$0")/../../LICENSE" | cmp -s - "$work/licence.txt" || fail "the copyright file's licence text differs from LICENSE"

# The console program, run from the unpacked root in a directory of its own.
mkdir "$work/run"
"$root/usr/bin/quillion-cli" -C "$work/run" 16K >"$work/cli.out" || { cat "$work/cli.out"; fail "quillion-cli 16K"; }
"$pi_expected" 16K >"$work/expected.txt"
cmp "$work/run/pi_data.txt" "$work/expected.txt" || fail "the digits of the unpacked quillion-cli differ"
grep -q "^Verified: digits are correct.\$" "$work/cli.out" || fail "no verification line"
[ "$(ls "$work/run")" = "$(printf 'pi_data.txt\npi_rec.dat')" ] || fail "left in the run directory: $(ls "$work/run")"

# The window program answers --version without a display.
version=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/quillion" --version)
[ "$version" = "quillion $(dpkg-deb -f "$deb" Version)" ] || fail "quillion --version said '$version'"

# The manual pages, rendered as man shows them.
for page in quillion quillion-cli; do
  warnings=$(MANWIDTH=80 man --warnings -l "$root/usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man $page: $warnings"
  MANWIDTH=80 man -l "$root/usr/share/man/man1/$page.1.gz" 2>/dev/null | grep -q "^EXIT STATUS" || fail "man $page has no EXIT STATUS"
done

# The completion offers the sizes and the options.
completions=$(cd "$work" && bash -c '
  source "$1"
  complete_words() { COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _quillion_cli; printf "%s\n" "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd " "; }
  complete_words quillion-cli 1
  complete_words quillion-cli --no
  complete_words quillion-cli -C ""' _ "$root/usr/share/bash-completion/completions/quillion-cli")
[ "$(sed -n 1p <<<"$completions")" = "128K 16K 16M 1M" ] || fail "sizes completed as '$(sed -n 1p <<<"$completions")'"
[ "$(sed -n 2p <<<"$completions")" = "--no-verify" ] || fail "options completed as '$(sed -n 2p <<<"$completions")'"
[ "$(sed -n 3p <<<"$completions")" = "out root run" ] || fail "-C completed as '$(sed -n 3p <<<"$completions")'"

# Every long option that quillion-cli --help names is described in its
# manual page and offered by the completion.
page=$(MANWIDTH=200 man -l "$root/usr/share/man/man1/quillion-cli.1.gz" 2>/dev/null)
offered=$(cd "$work" && bash -c '
  source "$1"
  COMP_WORDS=(quillion-cli -); COMP_CWORD=1; _quillion_cli; printf "%s\n" "${COMPREPLY[@]}"' _ \
  "$root/usr/share/bash-completion/completions/quillion-cli")
for option in $("$root/usr/bin/quillion-cli" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
  grep -q -- "$option" <<<"$page" || fail "man quillion-cli does not describe $option"
  grep -qx -- "$option" <<<"$offered" || fail "the completion does not offer $option"
done

# Dependencies as dpkg-shlibdeps found them from the linked libraries.
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libqt6widgets6 libstdc++6; do
  grep -q "$library" <<<"$depends" || fail "Depends lacks $library: $depends"
done

lintian --fail-on error "$deb" || fail "lintian reports errors"
echo "package checked: $(basename "$deb")"
