#!/usr/bin/env python3
"""Installs the two Debian packages into this machine with apt-get, as a user
would, and checks what a user meets: `kestrava --version`, the menu entry and
its icon where menus look, the service's user, folder and enabled unit, and
the installed service answering its home page on loopback as its own user.
Then removes and purges both and checks that nothing of them is left but the
service's data (and the user that owns it).

The machine is put back as it was, also when a check fails or the run is
interrupted: the packages purged, and the service's user, group, data folder
and systemd links deleted unless they were there before. What was there
before is recorded in a file first, so that a run that was killed outright is
put right by the next one.

Usage: install_test.py PACKAGE_DIR VERSION
Exit code 77 (a skip) when it cannot run here: no root and no `sudo -n`, or
the packages (or files they hold) are already on the machine."""

import fcntl
import json
import os
import pwd
import grp
import re
import select
import signal
import subprocess
import sys
import tempfile
import time
import urllib.request

SKIP = 77
PACKAGES = ("kestrava", "kestrava-service")
USER = "kestrava-service"
DATA = "/var/lib/kestrava-service"
UNIT = "kestrava-service.service"
UNIT_FILE = "/usr/lib/systemd/system/" + UNIT
# One run at a time on a machine, whichever checkout starts it.
LOCK = "/run/lock/kestrava-package-test.lock"
STATE = "/var/tmp/kestrava-package-test.json"
# Where deb-systemd-helper and systemctl keep a unit's links and state.
SYSTEMD_FOLDERS = ("/etc/systemd/system", "/var/lib/systemd")
APT = ["apt-get", "-y", "-q", "--no-install-recommends", "-o", "DPkg::Lock::Timeout=300"]
APT_ENV = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
PLAIN_ENV = {"PATH": "/usr/bin:/bin", "LC_ALL": "C.UTF-8"}


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def run(command, timeout=120, capture=False, check=True, env=None):
    print("$ " + " ".join(command), flush=True)
    result = subprocess.run(command, timeout=timeout, text=True, env=env,
                            capture_output=capture, stdin=subprocess.DEVNULL)
    if check and result.returncode != 0:
        details = (result.stdout or "") + (result.stderr or "") if capture else ""
        raise Failure(f"{command[0]} exited with code {result.returncode}\n{details}")
    return result


def dpkg_knows(package):
    """True while dpkg holds anything of the package, its files or its scripts."""
    status = subprocess.run(["dpkg-query", "-W", "-f", "${db:Status-Abbrev}", package],
                            capture_output=True, text=True)
    return status.returncode == 0 and len(status.stdout) > 1 and status.stdout[1] != "n"


def exists(lookup, name):
    try:
        lookup(name)
        return True
    except KeyError:
        return False


def systemd_traces():
    traces = set()
    for top in SYSTEMD_FOLDERS:
        for folder, _, files in os.walk(top):
            traces.update(os.path.join(folder, name) for name in files
                          if "kestrava-service" in name)
    return sorted(traces)


def package_paths(debs):
    paths = set()
    for deb in debs:
        contents = subprocess.run(["dpkg-deb", "-c", deb], check=True, capture_output=True,
                                  text=True).stdout
        for line in contents.splitlines():
            path = line.split(None, 5)[5].split(" -> ")[0]
            paths.add(os.path.normpath("/" + path.lstrip(".")))
    paths.discard("/")
    return sorted(paths)


def record_machine():
    return {
        "user": exists(pwd.getpwnam, USER),
        "group": exists(grp.getgrnam, USER),
        "data": os.path.lexists(DATA),
        "systemd": systemd_traces(),
    }


def processes_of(uid):
    found = []
    for entry in os.listdir("/proc"):
        try:
            with open(f"/proc/{entry}/status") as status:
                uids = next(line for line in status if line.startswith("Uid:")).split()[1:]
        except (OSError, StopIteration):  # not a process, or it ended meanwhile
            continue
        if str(uid) in uids:
            found.append(int(entry))
    return found


def stop_processes_of(uid):
    for signal_number, wait in ((signal.SIGTERM, 10), (signal.SIGKILL, 5)):
        for pid in processes_of(uid):
            print(f"stopping process {pid}, left running as {USER}")
            try:
                os.kill(pid, signal_number)
            except ProcessLookupError:
                pass
        deadline = time.monotonic() + wait
        while processes_of(uid) and time.monotonic() < deadline:
            time.sleep(0.2)
    check(not processes_of(uid), f"processes of {USER} do not stop: {processes_of(uid)}")


def restore(before):
    """Puts back what record_machine saw; keeps going past a step that fails."""
    problems = []

    def step(description, action):
        try:
            action()
        except Exception as error:  # a later step may still succeed
            problems.append(f"{description}: {error}")

    known = [package for package in PACKAGES if dpkg_knows(package)]
    if known:
        step("purging " + " ".join(known),
             lambda: run(APT + ["purge"] + known, timeout=600, env=APT_ENV))
    known = [package for package in PACKAGES if dpkg_knows(package)]
    if known:
        step("purging with dpkg", lambda: run(["dpkg", "--purge", "--force-remove-reinstreq"] +
                                              known, timeout=300))
    for trace in systemd_traces():
        if trace not in before["systemd"]:
            step("removing " + trace, lambda trace=trace: os.remove(trace))
    if not before["data"] and os.path.lexists(DATA):
        step("removing " + DATA, lambda: run(["rm", "-rf", "--one-file-system", DATA]))
    if not before["user"] and exists(pwd.getpwnam, USER):
        # The user is this run's own, and so is whatever still runs as it: a
        # service left behind by a run that was killed outright.
        step("stopping what runs as " + USER,
             lambda: stop_processes_of(pwd.getpwnam(USER).pw_uid))
        step("deleting the user " + USER, lambda: run(["userdel", USER]))
    if not before["group"] and exists(grp.getgrnam, USER):
        step("deleting the group " + USER, lambda: run(["groupdel", USER]))

    after = record_machine()
    if after != before or any(dpkg_knows(package) for package in PACKAGES):
        problems.append(f"the machine differs from before the run: {before} -> {after}")
    if problems:
        raise Failure("putting the machine back failed:\n  " + "\n  ".join(problems))
    os.remove(STATE)


def write_state(before):
    temporary = STATE + ".new"
    with open(temporary, "w") as f:
        json.dump(before, f)
        f.flush()
        os.fsync(f.fileno())
    os.replace(temporary, STATE)


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    check(head[:8] == b"\x89PNG\r\n\x1a\n" and head[12:16] == b"IHDR", f"{path} is not a PNG")
    return int.from_bytes(head[16:20], "big"), int.from_bytes(head[20:24], "big")


def desktop_entry(path):
    entry = {}
    for line in open(path, encoding="utf-8"):
        if "=" in line and not line.startswith("#"):
            key, value = line.rstrip("\n").split("=", 1)
            entry.setdefault(key.strip(), value.strip())
    return entry


def check_program(version):
    print("== the desktop program", flush=True)
    shown = run(["kestrava", "--version"], capture=True, env=PLAIN_ENV)
    check(shown.stdout == f"kestrava {version}\n",
          f"kestrava --version printed {shown.stdout!r}, expected 'kestrava {version}'")

    entry = desktop_entry("/usr/share/applications/kestrava.desktop")
    program = entry.get("Exec", "").split(" ")[0]
    program_path = program if program.startswith("/") else "/usr/bin/" + program
    check(os.access(program_path, os.X_OK),
          f"the menu entry runs {program!r}, which is not an installed program")
    owner = run(["dpkg-query", "-S", program_path], capture=True).stdout.split(":")[0]
    check(owner == "kestrava", f"{program_path} belongs to {owner!r}, not to kestrava")

    icon = entry.get("Icon", "")
    theme = "/usr/share/icons/hicolor"
    sizes = []
    for folder in sorted(os.listdir(theme)):
        png = os.path.join(theme, folder, "apps", icon + ".png")
        if os.path.exists(png):
            width, height = png_size(png)
            check(folder == f"{width}x{height}",
                  f"{png} is {width}x{height}, but its folder is {folder}")
            sizes.append(width)
    # 48x48 is the size every icon theme must have; menus fall back to it.
    check(48 in sizes, f"no 48x48 icon {icon!r} in {theme} (found sizes {sizes})")
    check(os.path.exists(os.path.join(theme, "scalable", "apps", icon + ".svg")),
          f"no scalable icon {icon!r} in {theme}")
    print(f"menu entry runs {program_path}; icon {icon!r} in sizes {sizes} and scalable")


def check_service_install(version, data_was_there):
    print("== the service's user, folder and unit", flush=True)
    shown = run(["kestrava-service", "--version"], capture=True, env=PLAIN_ENV)
    check(shown.stdout == f"kestrava-service {version}\n",
          f"kestrava-service --version printed {shown.stdout!r}")

    user = pwd.getpwnam(USER)
    check(user.pw_uid < 1000, f"{USER} is not a system user (uid {user.pw_uid})")
    check(user.pw_shell.endswith("nologin"), f"{USER} has the login shell {user.pw_shell}")
    check(user.pw_dir == DATA, f"{USER}'s home is {user.pw_dir}, not {DATA}")
    if not data_was_there:
        check(os.path.isdir(DATA), f"the package did not create {DATA}")
        folder = os.stat(DATA)
        check(folder.st_uid == user.pw_uid and folder.st_gid == user.pw_gid,
              f"{DATA} is not owned by {USER}")
        check(folder.st_mode & 0o777 == 0o700, f"{DATA} has mode {folder.st_mode & 0o777:o}")

    # Unknown settings only warn, so any output is a fault too.
    verified = run(["systemd-analyze", "verify", UNIT_FILE], capture=True, check=False)
    check(verified.returncode == 0 and not (verified.stdout + verified.stderr).strip(),
          f"systemd-analyze verify {UNIT_FILE}:\n{verified.stdout}{verified.stderr}")
    # The sandbox as systemd rates it: exposure 0 to 10, the threshold in tenths.
    run(["systemd-analyze", "security", "--offline=true", "--threshold=20", "--no-pager",
         UNIT_FILE], capture=True)
    wanted = "/etc/systemd/system/multi-user.target.wants/" + UNIT
    check(os.path.realpath(wanted) == os.path.realpath(UNIT_FILE),
          f"the unit is not enabled: {wanted} does not lead to {UNIT_FILE}")
    print(f"{USER} is a system user with {DATA}; the unit verifies and is enabled")


def serve_home_page(data):
    """Starts the installed service as its user on a free loopback port and
    fetches its home page; returns once it has stopped on SIGTERM."""
    print(f"== the installed service, as {USER}, with its data in {data}", flush=True)
    # --pdeathsig: the service stops with this test, however the test ends.
    command = ["setpriv", f"--reuid={USER}", f"--regid={USER}", "--init-groups",
               "--pdeathsig=TERM", "/usr/bin/kestrava-service", "--listen", "127.0.0.1:0",
               "--data", data]
    print("$ " + " ".join(command), flush=True)
    service = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE, env=PLAIN_ENV)
    log = b""
    try:
        deadline = time.monotonic() + 30
        port = None
        while port is None and time.monotonic() < deadline and service.poll() is None:
            ready, _, _ = select.select([service.stderr], [], [], 0.5)
            if ready:
                log += os.read(service.stderr.fileno(), 4096)
                found = re.search(rb"listening on http://127\.0\.0\.1:(\d+)", log)
                port = int(found.group(1)) if found else None
        check(port is not None, "the service did not say where it listens:\n" + log.decode())

        # No proxy from the environment may stand between the test and loopback.
        opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
        with opener.open(f"http://127.0.0.1:{port}/", timeout=20) as reply:
            status, page = reply.status, reply.read().decode("utf-8", "replace")
        check(status == 200, f"GET / answered {status}")
        check("<title>Live cams - Kestrava</title>" in page and 'id="cam-list"' in page,
              "GET / did not answer the home page:\n" + page[:500])
        print(f"GET http://127.0.0.1:{port}/ -> {status}, the home page")

        service.send_signal(signal.SIGTERM)
        code = service.wait(timeout=20)
        log += service.stderr.read()
        check(code == 0, f"the service exited with code {code} on SIGTERM:\n" + log.decode())
    finally:
        if service.poll() is None:
            service.kill()
            service.wait()
        service.stderr.close()

    database = os.stat(os.path.join(data, "kestrava.db"))
    check(database.st_uid == pwd.getpwnam(USER).pw_uid,
          f"{data}/kestrava.db is not owned by {USER}: the service did not run as its user")


def check_gone(paths, before_install, step):
    left = [path for path in paths if path not in before_install and os.path.lexists(path)]
    check(not left, f"after {step}, these are still there: {left}")


def run_checks(debs, version, before):
    paths = package_paths(debs)
    already = [path for path in paths if os.path.lexists(path)]
    taken = [path for path in already if not os.path.isdir(path)]
    if taken:
        print(f"skipped: {', '.join(taken)} already exist(s) outside the packages; installing "
              "would replace them and removing would delete them. Remove them first.")
        return SKIP

    # Whatever apt would add besides the two is a dependency missing here:
    # installing it could not be undone exactly.
    planned = run(["apt-get", "install", "-s", "--no-install-recommends"] + debs, capture=True)
    extra = sorted(set(re.findall(r"^Inst (\S+)", planned.stdout, re.M)) - set(PACKAGES))
    check(not extra, f"apt-get would also install {extra}: run scripts/install-deps first")

    run(APT + ["install"] + debs, timeout=600, env=APT_ENV)
    check_program(version)
    check_service_install(version, before["data"])
    with tempfile.TemporaryDirectory(prefix="kestrava-service-data.") as scratch:
        if before["data"]:
            # The folder holds someone's data: the service gets one of its own.
            data = os.path.join(scratch, "data")
            os.mkdir(data, 0o700)
            os.chown(data, pwd.getpwnam(USER).pw_uid, pwd.getpwnam(USER).pw_gid)
            os.chmod(scratch, 0o755)
        else:
            data = DATA
        serve_home_page(data)

    print("== removing and purging", flush=True)
    run(APT + ["remove"] + list(PACKAGES), timeout=600, env=APT_ENV)
    check_gone(paths, already, "apt-get remove")
    # dpkg forgets a package without maintainer scripts or conffiles at
    # removal already; the others wait for the purge.
    run(APT + ["purge"] + [package for package in PACKAGES if dpkg_knows(package)], timeout=600,
        env=APT_ENV)
    check_gone(paths, already, "apt-get purge")
    known = [package for package in PACKAGES if dpkg_knows(package)]
    check(not known, f"dpkg still knows {known} after the purge")
    left = sorted(set(systemd_traces()) - set(before["systemd"]))
    check(not left, f"systemd links or state left after the purge: {left}")
    # The data is the administrator's: removal and purge keep it, with its user.
    check(exists(pwd.getpwnam, USER), f"the purge deleted the user {USER}")
    if not before["data"]:
        check(os.path.exists(os.path.join(DATA, "kestrava.db")),
              f"the service's data in {DATA} is gone after the purge")
    print("nothing of the packages is left but the service's data and its user")
    return 0


def interrupted(number, _frame):
    raise SystemExit(128 + number)


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    package_dir, version = os.path.abspath(sys.argv[1]), sys.argv[2]
    if os.geteuid() != 0:
        try:
            sudo = subprocess.run(["sudo", "-n", "true"], capture_output=True).returncode
        except OSError:  # no sudo at all
            sudo = None
        if sudo == 0:
            os.execvp("sudo", ["sudo", "-n", sys.executable, os.path.abspath(__file__)] +
                      sys.argv[1:])
        print("skipped: installing packages needs root, and `sudo -n` does not work here. "
              "Run the tests as root, or with sudo that asks no password.")
        return SKIP
    architecture = run(["dpkg", "--print-architecture"], capture=True).stdout.strip()
    debs = [os.path.join(package_dir, f"{package}_{version}_{architecture}.deb")
            for package in PACKAGES]
    missing = [deb for deb in debs if not os.path.exists(deb)]
    if missing:
        print(f"missing packages {missing}: the test package_build makes them")
        return 1

    with open(LOCK, "a") as lock:
        deadline = time.monotonic() + 600
        while True:
            try:
                fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
                break
            except BlockingIOError:
                check(time.monotonic() < deadline, f"another run holds {LOCK} for 10 minutes")
                time.sleep(1)

        if os.path.exists(STATE):
            print(f"an earlier run ended before putting the machine back ({STATE}); doing it now")
            with open(STATE) as f:
                restore(json.load(f))
        known = [package for package in PACKAGES if dpkg_knows(package)]
        if known:
            print(f"skipped: {', '.join(known)} is already installed here; this test installs "
                  "and purges the packages, so it leaves a machine that has them alone. Purge "
                  "them first (apt-get purge kestrava kestrava-service) to run it.")
            return SKIP

        before = record_machine()
        write_state(before)
        for number in (signal.SIGTERM, signal.SIGHUP):
            signal.signal(number, interrupted)
        outcome = 1
        try:
            outcome = run_checks(debs, version, before)
        except Failure as failure:
            print(f"FAILED: {failure}")
        finally:
            for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
                signal.signal(number, signal.SIG_IGN)
            print("== putting the machine back", flush=True)
            restore(before)
        if outcome == 0:
            print("installed, checked, removed and purged; the machine is as it was")
        return outcome


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Failure as failure:
        print(f"FAILED: {failure}")
        sys.exit(1)
