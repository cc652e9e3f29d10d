#!/bin/sh
# The real standalone program on a virtual X server, played with a real pointer and
# keyboard: a turn of the Kick Level knob stays on the panel once the editor's own
# value has expired (so the machine's RAM holds it), a held 'z' shows pad 1 pressed
# by the machine, and a click on PLAY changes the display's second line. Then the
# Options menu and a Sound menu open from real clicks, each photographed into the
# screenshot folder, and the About dialog takes no typing and closes on Escape.
#   standalone_input.sh <standalone program> <screenshot folder>
set -eu
app=$1
shots=$2
mkdir -p "$shots"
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

# Waits up to ~4 s for an editor pixel to take a colour; prints the last one seen.
becomes() {
    want=$1
    i=0
    while now=$(pixel "$2" "$3") && [ "$now" != "$want" ] && [ $i -lt 20 ]; do
        i=$((i + 1))
        sleep 0.2
    done
    echo "$now"
}

# The Options button (176, 4, 80 x 26) drops its menu below it, on the menu colour.
menu_colour=323e44
xdotool mousemove --window "$win" $((ex + 216)) $((ey + 17)) click 1
o=$(becomes $menu_colour 500 45)
scrot -o "$shots/options_menu.png"
[ "$o" = "$menu_colour" ] || { echo "the Options menu did not open: $o at (500, 45)"; status=1; }
xdotool key Escape
sleep 0.5

# A right click on the Kick Sound knob (245, 427): with the drum board, 128 Sounds in
# eight columns across the editor, the last four on the expansion colour.
xdotool mousemove --window "$win" $((ex + 197)) $((ey + 376)) click 3
s=$(becomes 2d2747 1100 200)
scrot -o "$shots/sound_menu.png"
[ "$s" = 2d2747 ] || { echo "the Kick Sound menu did not open: $s at (1100, 200)"; status=1; }
xdotool key Escape
sleep 0.5

# About (1092, 4, 64 x 26) opens a dialog of its own. Its text (18, 180, 524 x 354)
# takes a click and typing without a caret or a change, and Escape closes the dialog.
xdotool mousemove --window "$win" $((ex + 1124)) $((ey + 17)) click 1
about=
i=0
while [ -z "$about" ] && [ $i -lt 20 ]; do
    i=$((i + 1))
    sleep 0.2
    about=$(xdotool search --onlyvisible --name '^About$' 2>/dev/null | head -n 1) || about=
done
if [ -z "$about" ]; then
    echo "About opened no dialog"
    status=1
else
    sleep 0.5
    eval "$(xdotool getwindowgeometry --shell "$about" | sed 's/^/ABOUT_/')"
    text_sum() {
        scrot -o -a "$((ABOUT_X + 18)),$((ABOUT_Y + 180)),524,354" "$work/text.ppm"
        cksum <"$work/text.ppm" | cut -d' ' -f1
    }
    xdotool mousemove --window "$about" 200 300 click 1
    sleep 0.3
    t0=$(text_sum)
    xdotool type --delay 50 "typed"
    xdotool key BackSpace Return
    # A caret would blink within a second; typing would show at once.
    for _ in 1 2 3 4 5 6; do
        sleep 0.2
        [ "$(text_sum)" = "$t0" ] || { echo "the About text changed: a caret or typing"; status=1; break; }
    done
    scrot -o "$shots/about.png"
    xdotool key Escape
    i=0
    while xdotool search --onlyvisible --name '^About$' >/dev/null 2>&1 && [ $i -lt 20 ]; do
        i=$((i + 1))
        sleep 0.2
    done
    ! xdotool search --onlyvisible --name '^About$' >/dev/null 2>&1 || { echo "Escape did not close About"; status=1; }
fi

exit $status
