#!/bin/sh
# Help mode in the real standalone program on a virtual X server: turn help on with
# the "?  Help" button, rest the pointer on the Bass Cutoff knob, write a screenshot,
# and check the pixels that say a card shows next to the knob.
#   standalone_help_card.sh <standalone program> <screenshot.png>
set -eu
app=$1
shot=$2
. "$(dirname "$0")/../fixtures/standalone_session.sh"
mkdir -p "$(dirname "$shot")"
start_standalone "$app"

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
