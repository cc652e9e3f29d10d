#!/bin/sh
# Help mode in the real standalone program on a virtual X server: turn help on with
# the "?  Help" button, rest the pointer on the Bass Cutoff knob, write a screenshot,
# and check the pixels that say a card shows next to the knob.
#   standalone_help_card.sh <standalone program> <screenshot.png>
set -eu
app=$1
shot=$2
for tool in Xvfb xdotool scrot; do
    command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/setup installs it)"; exit 1; }
done

work=$(mktemp -d)
mkdir -p "$work/home" "$(dirname "$shot")"
# Never display 0: with DISPLAY unset, JUCE's headless tests running beside this
# one connect to ":0" and would lose their server when this one ends.
n=$((100 + $$ % 400))
while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
Xvfb ":$n" -nolisten tcp -screen 0 1400x1000x24 2>"$work/xvfb.log" &
xvfb=$!
app_pid=
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
    kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

DISPLAY=:$n
export DISPLAY
i=0
until xdotool getmouselocation >/dev/null 2>&1; do
    i=$((i + 1)); [ $i -gt 100 ] && { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
    sleep 0.1
done

HOME="$work/home" "$app" >"$work/app.log" 2>&1 &
app_pid=$!
win=
i=0
while [ -z "$win" ]; do
    i=$((i + 1)); [ $i -gt 100 ] && { echo "no window"; cat "$work/app.log"; exit 1; }
    sleep 0.2
    win=$(xdotool search --name '^Brennamatic M14$' 2>/dev/null | head -n 1) || win=
done
sleep 2 # the first refresh and paint

# The editor opens at 1160 x 747 inside the window's frame and title bar; at that
# size a panel unit is 0.8002 pixels, the panel 0.64 pixels in and 34 pixels down.
eval "$(xdotool getwindowgeometry --shell "$win")"
ex=$(((WIDTH - 1160) / 2))
ey=$((HEIGHT - 747 - ex))
pixel() { # the colour at an editor point, as six hex digits
    scrot -o -a "$((X + ex + $1)),$((Y + ey + $2)),1,1" "$work/pixel.ppm"
    tail -c 3 "$work/pixel.ppm" | od -An -tx1 | tr -d ' \n'
}

xdotool mousemove --window "$win" $((ex + 1051)) $((ey + 17)) click 1 # "?  Help"
sleep 0.3
xdotool mousemove --window "$win" $((ex + 937)) $((ey + 301)) # Bass Cutoff (1170, 334)

# Once the card shows, the status line wears the help colours (its top rows carry
# no text); a busy machine may take a while.
i=0
while label=$(pixel 700 6) && [ "$label" != aac834 ] && [ $i -lt 50 ]; do
    i=$((i + 1))
    sleep 0.2
done
scrot -o "$shot"

status=0
[ "$label" = aac834 ] || { echo "status line $label, not the help colour aac834"; status=1; }
# The card's gold outline, 10 pixels below the knob's hit area (panel y 306-362).
edge=$(pixel 936 335)
[ "$edge" = d6a014 ] || { echo "card edge $edge, not the outline d6a014"; status=1; }
exit $status
