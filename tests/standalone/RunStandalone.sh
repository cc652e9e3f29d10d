#!/bin/sh
# Starts the standalone program under Xvfb with a fresh HOME and no audio device,
# lets it run for 5 s, asks its window to close and expects a clean exit with
# nothing on stderr beyond the allowed lines.
# Usage: RunStandalone.sh <program> <close_window helper>
set -eu
program=$1
close_window=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home"
mkdir -p "$HOME"

cat > "$work/inside.sh" <<'INSIDE'
#!/bin/sh
set -u
program=$1
close_window=$2
work=$3
"$close_window" --atoms
# No sound card: ALSA finds nothing to open.
ALSA_CONFIG_PATH=/dev/null "$program" 2> "$work/stderr" &
pid=$!
sleep 5
if ! kill -0 "$pid" 2>/dev/null; then
    echo "the program ended by itself"
    cat "$work/stderr"
    exit 1
fi
window=$(xdotool search --pid "$pid" --name "Brennamatic M14" | head -n 1)
if [ -z "$window" ]; then
    echo "no window named Brennamatic M14"
    kill "$pid"
    exit 1
fi
"$close_window" "$window"
for _ in $(seq 50); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
    echo "still running 5 s after the close request"
    kill -9 "$pid"
    exit 1
fi
wait "$pid"
status=$?
echo "exit status $status"
cat "$work/stderr"
exit "$status"
INSIDE

xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp -noreset" sh "$work/inside.sh" "$program" "$close_window" "$work" \
    > "$work/log" 2>&1 || { cat "$work/log"; exit 1; }
cat "$work/log"

# What stderr may hold: the build stamp and JUCE's messages about the audio and
# MIDI devices it could not open.
if grep -v -E '^(exit status 0|ZENTOM14_BUILD=|JUCE v|ALSA lib|Cannot connect to server|jack|JACK|$)' "$work/log"; then
    echo "unexpected output above"
    exit 1
fi
