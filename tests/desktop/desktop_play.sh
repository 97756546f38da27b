#!/bin/sh
# A player on the desktop: under a virtual display, keys and mouse sent by xdotool
# teleport, blink, snap-turn (once: a Right given to the game turns nothing) and fire;
# the pause menu quits. The session is recorded,
# and its replay headless ends in the same state dump. Skips (77) without Xvfb or xdotool.
set -u
SENDERO=$1
CONTENT=$2
WORK=$3
command -v Xvfb >/dev/null 2>&1 && command -v xdotool >/dev/null 2>&1 || { echo "skipped: no Xvfb or xdotool"; exit 77; }
rm -rf "$WORK" && mkdir -p "$WORK/xdg" && cd "$WORK" || exit 1

display=""
for n in 91 92 93 94 95 96 97 98 99; do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
  Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp >xvfb.log 2>&1 &
  xvfb=$!
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
  if [ -e "/tmp/.X11-unix/X$n" ]; then display=":$n"; break; fi
  kill "$xvfb" 2>/dev/null
done
[ -n "$display" ] || { echo "skipped: no virtual display could be started"; exit 77; }
trap 'kill "$xvfb" 2>/dev/null' EXIT

unset SDL_VIDEODRIVER WAYLAND_DISPLAY
export DISPLAY="$display" SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null XDG_DATA_HOME="$WORK/xdg"
# Under the sanitizers: the X11 and D-Bus libraries a window loads keep a few blocks to the
# end of the process (some in drivers unloaded by then, so no suppression can name them).
# The game's own memory is checked by every headless test.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
"$SENDERO" run --content "$CONTENT" --store live.db --record rec.json --dump live.json 2>live.err &
game=$!
win=$(timeout 20 xdotool search --sync --name '^Sendero$' | head -n 1)
[ -n "$win" ] || { echo "no window appeared"; cat live.err; kill "$game"; exit 1; }
xdotool windowfocus --sync "$win" 2>/dev/null || xdotool windowfocus "$win"
xdotool mousemove --window "$win" 640 360
sleep 1
step() { xdotool "$@"; sleep 0.6; }
step keydown f        # aim the arc teleport (One on the right Touch)...
step keyup f          # ...and go
step key Right        # snap turn
step key BackSpace    # the keyboard to the game: the next Right is the game's, no turn
step key Right
step key BackSpace
step key r            # blink (Two)
step click 1          # the trigger fires the gun
step key F1           # the key overlay on and off
step key F1
step key Escape       # pause...
step key q            # ...and quit from the menu
if ! timeout 20 sh -c "while kill -0 $game 2>/dev/null; do sleep 0.1; done"; then
  echo "the game did not quit from the pause menu"; kill "$game"; exit 1
fi
wait "$game"; status=$?
[ "$status" -eq 0 ] || { echo "the windowed run failed ($status)"; cat live.err; exit 1; }

# What the dump must show: the rig moved (teleport, blink) and turned, a shot was fired.
python3 - live.json <<'PY' || exit 1
import json, sys
d = json.load(open(sys.argv[1]))
objs = {o["path"]: o for o in d["objects"]}
p = objs["Player"]
ok = True
if abs(p["position"][2]) < 3: print("no teleport or blink:", p["position"]); ok = False
if abs(p["rotation"][1] - 45) > 0.01: print("no snap turn:", p["rotation"]); ok = False
if "Bolt" not in objs: print("no shot"); ok = False
sys.exit(0 if ok else 1)
PY

"$SENDERO" run --headless --content "$CONTENT" --store replay.db --input rec.json --dump replay.json 2>replay.err ||
  { echo "the replay failed"; cat replay.err; exit 1; }
cmp live.json replay.json || { echo "the replay ended in another state"; diff live.json replay.json | head -20; exit 1; }
# F5 reloads the scene from disk: a broken edit is told on standard error and the
# running scene stays; a good one is seen without a restart.
cp -r "$CONTENT" edit
"$SENDERO" run --content edit --store reload.db --dump reload.json 2>reload.err &
game=$!
win=$(timeout 20 xdotool search --sync --name '^Sendero$' | head -n 1)
[ -n "$win" ] || { echo "no window appeared"; kill "$game"; exit 1; }
xdotool windowfocus --sync "$win" 2>/dev/null || xdotool windowfocus "$win"
sleep 1
sed 's/"name": "Gun"/"name": "Gun", "layer": 99/' "$CONTENT/scenes/Field.json" >edit/scenes/Field.json
step key F5
grep -q 'edit/scenes/Field.json: /objects/4/layer (Gun): expected a layer from 0 to 31, got 99' reload.err ||
  { echo "the broken edit was not told"; cat reload.err; kill "$game"; exit 1; }
sed 's/"name": "Gun", "position": \[0, 1, 0\]/"name": "Gun", "position": [0, 7, 0]/' "$CONTENT/scenes/Field.json" >edit/scenes/Field.json
step key F5
step key Escape
step key q
timeout 20 sh -c "while kill -0 $game 2>/dev/null; do sleep 0.1; done" || { echo "no quit"; kill "$game"; exit 1; }
wait "$game" || { echo "the reloading run failed"; cat reload.err; exit 1; }
python3 -c "import json,sys; d=json.load(open('reload.json')); sys.exit(0 if [o for o in d['objects'] if o['path']=='Gun'][0]['position'][1]==7 else 1)" ||
  { echo "the good edit was not loaded"; cat reload.err; exit 1; }
echo "desktop play: teleported, turned, blinked, fired; the replay matches; F5 keeps a broken scene out"
