#!/usr/bin/env bash
# Writes a 1920x1080 JPEG that looks like a game's frame (a textured field,
# a skyline with lit windows, trees, a status bar with text, a mini map) at
# quality 30, as the program sends by default. Its detail is what makes it
# about 100 KB: a plain gradient would compress to a few kilobytes and
# flatter every upload figure. Fixed seeds keep it the same from run to run.
#   make-game-picture.sh OUT.jpg
set -euo pipefail
out="${1:?usage: make-game-picture.sh OUT.jpg}"
command -v convert >/dev/null || { echo "make-game-picture: ImageMagick's convert is missing (scripts/install-deps)" >&2; exit 1; }

shapes="$(/usr/bin/python3 - <<'PY'
import random
r = random.Random(11)
for i in range(40):
    x = i * 48 + r.randint(0, 20); h = r.randint(60, 220); w = r.randint(30, 60)
    c = r.choice(["#556070", "#6a6f7a", "#404858", "#7a7060"])
    print(f"fill '{c}' rectangle {x},{400 - h} {x + w},400")
    for wy in range(400 - h + 10, 395, 18):
        for wx in range(x + 5, x + w - 8, 12):
            if r.random() < 0.5:
                print(f"fill '#f0e090' rectangle {wx},{wy} {wx + 5},{wy + 8}")
for i in range(120):
    x = r.randint(0, 1900); y = r.randint(420, 960); s = 8 + (y - 400) // 25
    print(f"fill '#1f4a1a' circle {x},{y} {x + s},{y}")
    print(f"fill '#4a3018' rectangle {x - 2},{y + s} {x + 2},{y + 2 * s}")
for i in range(30):
    x = r.randint(1650, 1890); y = r.randint(30, 270)
    print(f"fill '{r.choice(['#e04010', '#40c0f0', '#f0f040'])}' circle {x},{y} {x + 3},{y}")
PY
)"

convert -size 1920x1080 -seed 7 plasma:forestgreen-saddlebrown -attenuate 0.7 +noise Gaussian -blur 0x0.6 \
  \( -size 1920x400 -seed 8 plasma:skyblue-white -blur 0x3 \) -geometry +0+0 -composite \
  \( -size 260x260 -seed 9 plasma:darkgreen-tan \) -geometry +1640+20 -composite \
  -draw "$shapes" \
  -fill '#202020' -draw 'rectangle 0,990 1920,1080' \
  -fill white -font DejaVu-Sans -pointsize 34 \
  -annotate +40+1045 'HP 87/100     AMMO 24/120     SCORE 015230     LEVEL 3-2' \
  -fill '#aa3322' -draw 'polygon 880,900 960,620 1040,900' \
  -quality 30 -sampling-factor 2x2 "$out"
