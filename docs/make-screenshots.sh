#!/usr/bin/env bash
# Takes the README's screenshots of build/kestrava on a private X display
# with a stand-in game and a stand-in service, driving the program with the
# keyboard as a user would. Run from the repository after a build:
#   scripts/with-display docs/make-screenshots.sh
set -euo pipefail
cd "$(dirname "$0")/.."
: "${DISPLAY:?run under scripts/with-display}"
build="${BUILD:-build}"
work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A stand-in service: every login is accepted, every upload answered.
port="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')"
cat >"$work/service.py" <<'PY'
import http.server, sys
class Service(http.server.BaseHTTPRequestHandler):
    def reply(self, body):
        data = body.encode()
        self.send_response(200)
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(data)
    def do_GET(self):
        if self.path.startswith("/gamelist.html"):
            self.reply("Stand-in Game\r\nKestravaStandin\r\nSpace Miners\r\nSpaceMinersWnd\r\n"
                       "Tower Siege\r\nTowerSiege\r\nKart Rally 3\r\nKartRally3\r\n")
        else:
            self.reply("Y")
    def do_POST(self):
        self.rfile.read(int(self.headers.get("Content-Length", "0")))
        self.reply("OK")
    def log_message(self, *args):
        pass
http.server.HTTPServer(("127.0.0.1", int(sys.argv[1])), Service).serve_forever()
PY
python3 "$work/service.py" "$port" &
pids+=($!)

# The stand-in lives while its standard input stays open: a fifo held here.
mkfifo "$work/hold"
exec 3<>"$work/hold"
"$build/tests/e2e/kestrava_standin_game" KestravaStandin "Stand-in Game" >"$work/standin.id" <&3 &
pids+=($!)
sleep 1
standin="$(head -1 "$work/standin.id")"
# Top left, clear of the main window, which opens in the middle.
xdotool windowmove --sync "$standin" 0 0

(cd "$work" && XDG_CONFIG_HOME="$work/config" KESTRAVA_SERVICE_HOST="127.0.0.1:$port" \
  KESTRAVA_TIMER_MS=1500 exec "$OLDPWD/$build/kestrava") &
pids+=($!)
main="$(xdotool search --sync --onlyvisible --name '^Kestrava V' | head -1)"
xdotool windowactivate --sync "$main"
sleep 1

# The window's picture with the window manager's frame, from the screen.
shot() {  # window file
  local info x y w h frame left right top bottom
  info="$(xwininfo -id "$1")"
  x="$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")"
  y="$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")"
  w="$(sed -n 's/^ *Width: *//p' <<<"$info")"
  h="$(sed -n 's/^ *Height: *//p' <<<"$info")"
  frame="$(xprop -id "$1" _NET_FRAME_EXTENTS | sed -n 's/.*= *//p' | tr -d ' ')"
  IFS=, read -r left right top bottom <<<"${frame:-0,0,0,0}"
  import -window root -crop "$((w + left + right))x$((h + top + bottom))+$((x - left))+$((y - top))" \
    +repage -strip "$2"
}
keys() { xdotool key --delay 150 "$@"; sleep 0.5; }

shot "$main" docs/main-window.png

# Add/Remove games: pick the selector's last item, tick two games.
keys Tab Tab Tab Down
dialog="$(xdotool search --sync --onlyvisible --name '^Add/Remove Games$' | head -1)"
xdotool windowactivate --sync "$dialog"
keys Home space Down Down space
shot "$dialog" docs/game-list.png
keys Tab space
sleep 1

# Pick the stand-in game, log in, put the game in front.
xdotool windowactivate --sync "$main"
keys Down shift+Tab shift+Tab shift+Tab
xdotool type --delay 40 "player"
keys Tab
xdotool type --delay 40 "secret"
keys Tab space
sleep 1
xdotool windowactivate --sync "$standin"
sleep 5
shot "$main" docs/broadcasting.png

xdotool windowactivate --sync "$main"
keys alt+h a
about="$(xdotool search --sync --onlyvisible --name '^About$' | head -1)"
sleep 0.5
shot "$about" docs/about.png
echo "screenshots written to docs/"
