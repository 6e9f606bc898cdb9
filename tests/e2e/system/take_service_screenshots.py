#!/usr/bin/python3
"""Takes the README's pictures of the service's home and cam pages.

The real service on a loopback port; the real desktop program broadcasts a
"game" window (ImageMagick's display showing a game-like picture) as a
player would; two more players upload from a script with pictures of their
own. Headless Chromium takes the pictures of the pages. Run on an X display:
  scripts/with-display docs/make-service-screenshots.sh
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import system_kit as kit  # noqa: E402

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
GAME_PICTURE = os.path.join(ROOT, "bench", "service", "make-game-picture.sh")

PLAYER, PASSWORD = "ace_pilot", "hunter22"
SCRIPTED = [
    # name, game, message, hue (ImageMagick -modulate, 100 unchanged), crop of
    # the big picture (WxH+X+Y) for each upload
    ("mira.k", "Tower Siege", "Wave 12, no walls lost", 100,
     ["960x540+0+0", "960x540+480+270", "960x540+960+540"]),
    ("tobbe", "Kart Rally 3", "Last lap!", 40, ["800x450+1100+100"]),
]


def picture(work, name, crop, size, hue=100):
    out = os.path.join(work, name)
    subprocess.run(["convert", os.path.join(work, "game.jpg"), "-crop", crop, "+repage",
                    "-resize", size, "-modulate", f"100,100,{hue}", "-quality", "30", out],
                   check=True, timeout=60)
    with open(out, "rb") as f:
        return f.read()


def upload(service, name, password, game, message, jpeg, number):
    boundary = b"-" * 27 + b"121224101010%03d" % number
    fields = [(b"resu", name.encode()), (b"ssap", password.encode()),
              (b"fn", b"%d.jpg" % number), (b"fnum", b"%d" % number),
              (b"msg", message.encode()), (b"game", game.encode()), (b"ver", b"1.2")]
    status, reply = service.post("/users/upload.php",
                                 kit.upload_body(boundary, fields, jpeg, b"%d.jpg" % number),
                                 "multipart/form-data; boundary=" + boundary.decode())
    if (status, reply) != (200, b"OK"):
        raise kit.E2eFailure(f"upload for {name} got {status} {reply!r}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--service", required=True)
    parser.add_argument("--out", required=True, help="folder for service-home.png, service-cam.png")
    args = parser.parse_args()
    program, service_program = os.path.abspath(args.program), os.path.abspath(args.service)
    out = os.path.abspath(args.out)
    work = tempfile.mkdtemp(prefix="kestrava-screenshots-")
    browser = None
    try:
        subprocess.run([GAME_PICTURE, os.path.join(work, "game.jpg")], check=True, timeout=120)
        data = os.path.join(work, "data")
        os.mkdir(data)
        with open(os.path.join(data, "gamelist.txt"), "wb") as f:
            f.write(b"Space Miners\r\nSpace Miners\r\nTower Siege\r\nTowerSiege\r\n")
        for name, password in [(PLAYER, PASSWORD)] + [(s[0], PASSWORD) for s in SCRIPTED]:
            kit.add_user(service_program, data, name, password, work)
        service = kit.ServiceRun(service_program, data, work)

        # The "game": a window titled as the game list's identifier.
        picture(work, "screen.jpg", "1920x1080+0+0", "800x450")
        kit.Process("game", ["display", "-title", "Space Miners", "-geometry", "+0+0",
                             os.path.join(work, "screen.jpg")], work)
        game_window = kit.wait_for_window("^Space Miners$", 20)
        kit.Process("kestrava", [program], work, env={
            "XDG_CONFIG_HOME": os.path.join(work, "config"),
            "KESTRAVA_SERVICE_HOST": f"127.0.0.1:{service.port}",
            "KESTRAVA_TIMER_MS": "1500",
        })
        main_window = kit.wait_for_window("^Kestrava V", 60)
        kit.activate(main_window)
        kit.type_text(PLAYER)
        kit.keys("Tab")
        kit.type_text(PASSWORD)
        kit.keys("Tab", "Tab", "Down")
        kit.activate(kit.wait_for_window("^Add/Remove Games$", 30))
        kit.keys("Home", "space", "Tab", "space")
        kit.activate(main_window)
        kit.keys("Down", "Tab", "Tab", "Tab", "Tab", "ctrl+a")
        kit.type_text("Asteroid belt, cargo hold 80% full")
        kit.keys("shift+Tab", "shift+Tab", "shift+Tab", "shift+Tab", "shift+Tab", "space")
        time.sleep(2)
        kit.activate(game_window)
        kit.wait_until(f"{PLAYER}'s first picture",
                       lambda: service.get(f"/cam/{PLAYER}.jpg")[0] == 200, 60, interval=0.3)

        for name, game, message, hue, crops in SCRIPTED:
            for number, crop in enumerate(crops, start=1):
                upload(service, name, PASSWORD, game, message,
                       picture(work, f"{name}-{number}.jpg", crop, "640x360", hue), number)
        time.sleep(4)  # a few more pictures of the player for the cam page's strip

        browser = kit.start_chromium(work, 1200, 600)
        browser.get(service.base + "/")
        time.sleep(1)
        browser.save_screenshot(os.path.join(out, "service-home.png"))
        browser.set_window_size(1200, 1000)  # room for the strip of last pictures
        browser.get(f"{service.base}/cam/{SCRIPTED[0][0]}")
        time.sleep(1)
        browser.save_screenshot(os.path.join(out, "service-cam.png"))
        print(f"written: {out}/service-home.png, {out}/service-cam.png")
        return 0
    except (kit.E2eFailure, subprocess.SubprocessError, OSError) as error:
        print(f"take_service_screenshots: {error}", file=sys.stderr)
        return 1
    finally:
        if browser is not None:
            browser.quit()
        kit.stop_all()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
