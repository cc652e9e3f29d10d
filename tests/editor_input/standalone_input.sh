#!/bin/sh
# The real standalone program on a virtual X server, played with a real pointer and
# keyboard: a turn of the Kick Level knob stays on the panel once the editor's own
# value has expired (so the machine's RAM holds it), a held 'z' shows pad 1 pressed
# by the machine, and a click on PLAY changes the display's second line.
#   standalone_input.sh <standalone program>
set -eu
app=$1
. "$(dirname "$0")/../fixtures/standalone_session.sh"
start_standalone "$app"

# Editor pixels at the default size: x = 0.64 + 0.8002 u, y = 34 + 0.8002 v.
knob="176 279 42 42" # Kick Level, centre (245, 332): pixel (197, 300)
pad="156 615 26 42"  # pad 1 (193, 725, 35 x 55)
line2="305 490 224 34" # the display's lower half (379, 568, 284 x 42)

# Waits up to ~4 s for an area to differ from a checksum; prints the new one.
changed() {
    before=$1
    shift
    i=0
    while now=$(area_sum "$@") && [ "$now" = "$before" ] && [ $i -lt 20 ]; do
        i=$((i + 1))
        sleep 0.2
    done
    echo "$now"
}

status=0

# A quarter turn to the left from the top of the knob, in small moves.
k0=$(area_sum $knob)
xdotool mousemove --window "$win" $((ex + 197)) $((ey + 283)) mousedown 1
for p in "191 284" "185 288" "181 294" "180 300"; do
    set -- $p
    xdotool mousemove --window "$win" $((ex + $1)) $((ey + $2))
    sleep 0.05
done
xdotool mouseup 1
sleep 1 # the editor's own value shows for 250 ms, then the machine's
k1=$(area_sum $knob)
[ "$k1" != "$k0" ] || { echo "the Kick Level knob did not move in the machine"; status=1; }

# The knob click gave the editor the keyboard; the pad shows pressed while 'z' is down.
xdotool mousemove --window "$win" $((ex + 600)) $((ey + 700))
p0=$(area_sum $pad)
xdotool keydown z
p1=$(changed "$p0" $pad)
xdotool keyup z
[ "$p1" != "$p0" ] || { echo "holding z did not press pad 1"; status=1; }

d0=$(area_sum $line2)
xdotool mousemove --window "$win" $((ex + 225)) $((ey + 487)) click 1 # PLAY (263, 539, 34 x 55)
d1=$(changed "$d0" $line2)
[ "$d1" != "$d0" ] || { echo "PLAY did not change the display's second line"; status=1; }
exit $status
