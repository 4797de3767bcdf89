#!/usr/bin/env bash
# Runs the desktop program in a virtual X server and drives it as a user
# would: Calculate, pick a length, answer the boxes. Used to take the
# screenshots of the README and to time a run from the window.
#
#   docs/drive-window.sh PROGRAM INDEX [DURING.png AFTER.png [SECONDS [ABOUT.png]]]
#
# PROGRAM is the quillion binary, INDEX the entry of the length list (0 = 16K,
# 6 = 1M, 8 = 4M). With the file names, a screenshot of the window is taken
# SECONDS (default 3) into the run and one of the results table after it;
# with ABOUT.png one of the About box after that. The program is started as
# the desktop menu starts it (--user-data), for a fresh home directory in a
# temporary directory, so the run happens in <home>/.local/share/quillion.
# At the end it prints the run's
# elapsed milliseconds as its pi_rec.dat records them, the SHA-256 of its
# pi_data.txt and the processor time the program used (user + system
# seconds, start-up included).
# Needs Xvfb, xdotool and ImageMagick's import.
set -euo pipefail

program=$(readlink -f "$1")
index=$2
during=${3:+$(readlink -f "$3")}
after=${4:+$(readlink -f "$4")}
seconds=${5:-3}
about=${6:+$(readlink -f "$6")}

work=$(mktemp -d)
app=
xvfb=
cleanup() {
  if [ -n "$app" ]; then kill "$app" 2>/dev/null || true; fi
  if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display and writes its number once it accepts clients.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 200); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$(tr -d '[:space:]' <"$work/display")
mkdir "$work/run"

# Waits for a visible top-level window with exactly this title, gives it the
# keyboard focus and prints its id.
focus() {
  local id
  id=$(timeout 60 xdotool search --sync --onlyvisible --name "^$1\$" | head -n 1)
  [ -n "$id" ] || { echo "no window \"$1\" appeared" >&2; exit 1; }
  xdotool windowfocus --sync "$id"
  echo "$id"
}

cd "$work/run"
mkdir "$work/home"
HOME=$work/home XDG_DATA_HOME='' QT_QPA_PLATFORM=xcb "$program" --user-data >/dev/null 2>&1 &
app=$!
main=$(focus Quillion)
sleep 1
xdotool key alt+c
focus Setting >/dev/null
for _ in $(seq "$index"); do xdotool key Down; done
xdotool key Return
focus Start >/dev/null
xdotool key Return
xdotool windowfocus "$main" || true

if [ -n "$during" ]; then
  sleep "$seconds"
  import -window "$main" "$during"
fi
# The run ends with the Finish box; answering it brings up the results table.
until xdotool search --onlyvisible --name '^Finish$' >/dev/null 2>&1; do
  if xdotool search --onlyvisible --name '^ERROR$' >/dev/null 2>&1; then
    echo "the run failed: the window shows an ERROR box" >&2
    exit 1
  fi
  kill -0 "$app" 2>/dev/null || { echo "the program ended during the run" >&2; exit 1; }
  sleep 2  # seldom, so that the driver takes as little as it can from the run
done
focus Finish >/dev/null
xdotool key Return
sleep 1
if [ -n "$after" ]; then import -window "$main" "$after"; fi
if [ -n "$about" ]; then
  xdotool windowfocus --sync "$main"
  xdotool key alt+a
  box=$(focus "About Quillion")
  sleep 0.5
  import -window "$box" "$about"
  xdotool key Return
fi
cd "$work/home/.local/share/quillion"

# The time of the run: entry INDEX of pi_rec.dat, little-endian 32-bit.
elapsed=$(od -An -tu4 -j $((4 * index)) -N 4 pi_rec.dat | tr -d ' ')
cpu=$(awk -v hz="$(getconf CLK_TCK)" '{ printf "%.2f", ($14 + $15) / hz }' "/proc/$app/stat")
echo "$elapsed $(sha256sum <pi_data.txt | cut -d' ' -f1) $cpu"
