#!/usr/bin/python3
"""Load benchmark of kestrava-service on loopback, driven by wrk.

Starts the service on a free loopback port with a fresh data folder, creates
the broadcasters' accounts, then runs three loads, one after the other:

  uploads, closed loop  200 connections, each upload for the next of 200
           accounts, a ~100 KB 1920x1080 JPEG in the program's multipart
           body, the next sent as soon as the last is answered: the most
           uploads a second the service takes
  uploads, paced  the same 200 connections offering 2,000 uploads a second
           together on a fixed schedule: the upload goal is judged here
  viewers  500 connections fetching the latest picture of one cam

Why the goal is judged on the paced run: in a closed loop every connection
waits for its answer before sending again, so the mean latency is always
connections / throughput (200 / 2,000 per s = 100 ms), whatever the service
does; a p99 under 100 ms at 200 connections would need far more than 2,000
uploads a second. Real broadcasters are paced (one picture every 30 s each),
so the question is whether the service answers 2,000 offered uploads a
second, all of them, quickly.

While each load runs, the service's resident memory is read from /proc.
Prints one table with requests/s, latency, errors and memory against the
goals. Exits 0 when the benchmark ran, whether or not the goals were met
(the table says which), and 1 when it could not run.
"""

import argparse
import http.client
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ACCOUNT_PREFIX = "bench"
PASSWORD = "bench-password"


class BenchError(Exception):
    pass


class ServiceProcess:
    """The service on 127.0.0.1 with a port of the kernel's choice."""

    def __init__(self, program, data, log_path, extra_args=()):
        self.log_path = log_path
        self.log = open(log_path, "wb")
        self.process = subprocess.Popen(
            [program, "--listen", "127.0.0.1:0", "--data", data, *extra_args],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=self.log)
        self.port = self._wait_for_port(20)

    def _wait_for_port(self, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            with open(self.log_path, "rb") as f:
                first = f.readline().decode(errors="replace")
            found = re.search(r"listening on http://127\.0\.0\.1:(\d+)", first)
            if found:
                return int(found.group(1))
            if self.process.poll() is not None:
                raise BenchError("the service ended at start: " + open(self.log_path).read().strip())
            time.sleep(0.05)
        raise BenchError(f"the service printed no address within {seconds} s")

    def between_loads(self):
        pass

    def pids(self):
        return [self.process.pid]

    def memory_kib(self):
        """(VmRSS, VmHWM) in KiB from /proc."""
        values = {}
        with open(f"/proc/{self.process.pid}/status") as f:
            for line in f:
                name, _, rest = line.partition(":")
                if name in ("VmRSS", "VmHWM"):
                    values[name] = int(rest.split()[0])
        return values["VmRSS"], values["VmHWM"]

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.log.close()


def _children(pid):
    try:
        with open(f"/proc/{pid}/task/{pid}/children") as f:
            return [int(c) for c in f.read().split()]
    except OSError:
        return []


def _status_kib(pid, names):
    values = dict.fromkeys(names, 0)
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                name, _, rest = line.partition(":")
                if name in values:
                    values[name] = int(rest.split()[0])
    except OSError:
        pass
    return values


class BaselineServer:
    """nginx with PHP-FPM doing the same work in a few lines of PHP
    (baseline/), for a side-by-side run; memory is the sum over the
    master processes and their workers."""

    def __init__(self, work, accounts):
        import sqlite3
        import hashlib
        self.work = os.path.join(work, "baseline")
        for sub in ("", "nginx-body", "nginx-fastcgi", "php-uploads"):
            os.makedirs(os.path.join(self.work, sub), exist_ok=True)
        db = sqlite3.connect(os.path.join(self.work, "baseline.db"))
        db.execute("PRAGMA journal_mode=WAL")
        db.execute("CREATE TABLE accounts (name TEXT PRIMARY KEY, pass TEXT)")
        db.execute("CREATE TABLE pictures (name TEXT PRIMARY KEY, jpeg BLOB, game TEXT, "
                   "msg TEXT, at INTEGER)")
        digest = hashlib.sha256(PASSWORD.encode()).hexdigest()
        db.executemany("INSERT INTO accounts VALUES (?, ?)",
                       [(f"{ACCOUNT_PREFIX}{n}", digest) for n in range(accounts)])
        db.commit()
        db.close()
        self.port = _free_port()
        root = os.getuid() == 0
        fill = {"@WORK@": self.work, "@PORT@": str(self.port),
                "@SCRIPTS@": os.path.join(HERE, "baseline"),
                "@USER@": "user = root" if root else "",
                "@NGINX_USER@": "user root;" if root else ""}
        for name in ("nginx.conf", "php-fpm.conf"):
            with open(os.path.join(HERE, "baseline", name + ".in")) as f:
                text = f.read()
            for key, value in fill.items():
                text = text.replace(key, value)
            with open(os.path.join(self.work, name), "w") as f:
                f.write(text)
        log = open(os.path.join(self.work, "processes.log"), "wb")
        self.processes = [
            subprocess.Popen([PHP_FPM, "-F", "-y", os.path.join(self.work, "php-fpm.conf")]
                             + (["-R"] if root else []), stdout=log, stderr=log),
            subprocess.Popen([NGINX, "-p", self.work, "-c", os.path.join(self.work, "nginx.conf")],
                             stdout=log, stderr=log),
        ]
        deadline = time.monotonic() + 20
        while not (os.path.exists(os.path.join(self.work, "php-fpm.sock")) and _answers(self.port)):
            if time.monotonic() > deadline or any(p.poll() is not None for p in self.processes):
                self.stop()
                raise BenchError("nginx or php-fpm did not start: "
                                 + open(os.path.join(self.work, "processes.log")).read())
            time.sleep(0.1)

    def between_loads(self):
        """Folds the upload load's write-ahead log into the database, so
        that the viewers' reads do not wade through it: PHP's SQLite leaves
        checkpoints to whichever request happens to commit, and under
        readers they fall behind."""
        import sqlite3
        db = sqlite3.connect(os.path.join(self.work, "baseline.db"))
        db.execute("PRAGMA wal_checkpoint(TRUNCATE)")
        db.close()

    def pids(self):
        found = []
        pending = [p.pid for p in self.processes]
        while pending:
            pid = pending.pop()
            found.append(pid)
            pending.extend(_children(pid))
        return found

    def memory_kib(self):
        rss = hwm = 0
        pending = [p.pid for p in self.processes]
        while pending:
            pid = pending.pop()
            values = _status_kib(pid, ("VmRSS", "VmHWM"))
            rss += values["VmRSS"]
            hwm += values["VmHWM"]
            pending.extend(_children(pid))
        return rss, hwm

    def stop(self):
        for process in self.processes:
            if process.poll() is None:
                process.terminate()
        for process in self.processes:
            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()


NGINX = "/usr/sbin/nginx"
PHP_FPM = "/usr/sbin/php-fpm8.2"


def _free_port():
    import socket
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def _answers(port):
    import socket
    try:
        socket.create_connection(("127.0.0.1", port), timeout=1).close()
        return True
    except OSError:
        return False


TICKS = os.sysconf("SC_CLK_TCK")


def machine_cpu_seconds():
    """(busy, interrupts): CPU time all cores spent on anything but idling,
    and the part of it in interrupt handlers, from /proc/stat."""
    with open("/proc/stat") as f:
        values = [int(v) for v in f.readline().split()[1:]]
    idle = values[3] + values[4]  # idle, iowait
    return (sum(values[:8]) - idle) / TICKS, (values[5] + values[6]) / TICKS


def kernel_thread_pids():
    """The kernel's own threads (children of kthreadd): disk writeback,
    network and block work done for any process shows up there."""
    pids = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    if f.read().rsplit(")", 1)[1].split()[1] == "2":
                        pids.append(int(entry))
            except OSError:
                pass
    return pids


def process_cpu_seconds(pids):
    """User and system time of each process (all its threads) still there,
    from /proc."""
    seconds = {}
    for pid in pids:
        try:
            with open(f"/proc/{pid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            seconds[pid] = (int(fields[11]) + int(fields[12])) / TICKS
        except OSError:
            pass
    return seconds


def cpu_used(before, after):
    """CPU seconds between two readings, over the processes in both (a
    kernel worker that ended meanwhile took its time along)."""
    return sum(after[pid] - before[pid] for pid in before.keys() & after.keys())


class MemorySampler(threading.Thread):
    """Highest VmRSS seen while a load runs, read every 100 ms."""

    def __init__(self, service):
        super().__init__(daemon=True)
        self.service = service
        self.peak_rss = 0
        self.running = True

    def run(self):
        while self.running:
            try:
                rss, _ = self.service.memory_kib()
            except (OSError, KeyError):
                return
            self.peak_rss = max(self.peak_rss, rss)
            time.sleep(0.1)

    def stop(self):
        self.running = False
        self.join()


def create_accounts(program, data, count):
    """All accounts in one `add-users` run (a line "NAME PASSWORD" each),
    before the service starts."""
    lines = "".join(f"{ACCOUNT_PREFIX}{n} {PASSWORD}\n" for n in range(count))
    start = time.monotonic()
    done = subprocess.run([program, "add-users", "--data", data], input=lines.encode(),
                          capture_output=True, timeout=600)
    if done.returncode != 0:
        raise BenchError("add-users failed: " + done.stderr.decode(errors="replace").strip())
    return time.monotonic() - start


def sign_in_all(port, count):
    """Every broadcaster signs in once, as the program does before its first
    upload; the service pays the slow password hash here, not during the
    upload load. Returns the seconds it took."""
    start = time.monotonic()
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
    for n in range(count):
        conn.request("GET", f"/camlogin.php?resu={ACCOUNT_PREFIX}{n}&ssap={PASSWORD}&ver=1.2")
        reply = conn.getresponse()
        body = reply.read()
        if body != b"Y":
            raise BenchError(f"sign-in of {ACCOUNT_PREFIX}{n} answered {reply.status} {body!r}")
        if reply.getheader("Connection", "").lower() == "close":
            conn.close()
            conn = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
    conn.close()
    return time.monotonic() - start


def first_upload(port, picture):
    """One upload through wrk's own script shape, so the viewers' cam exists."""
    out = run_wrk(port, ["-t1", "-c1", "-d1s"],
                  ["upload.lua", picture, ACCOUNT_PREFIX, "1", PASSWORD, "1"])
    if out["requests"] == 0 or out["failed"] != 0:
        raise BenchError("the first upload was not answered OK: " + out["raw"])
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
    conn.request("GET", f"/cam/{ACCOUNT_PREFIX}0.jpg")
    reply = conn.getresponse()
    body = reply.read()
    if reply.status != 200 or body != open(picture, "rb").read():
        raise BenchError(f"/cam/{ACCOUNT_PREFIX}0.jpg gave {reply.status}, {len(body)} bytes, "
                         "not the uploaded picture")


def run_wrk(port, wrk_args, script_args, timeout=600):
    script, *rest = script_args
    command = ["wrk", *wrk_args, "--timeout", "5s", "-s", os.path.join(HERE, script),
               f"http://127.0.0.1:{port}", "--", *rest]
    done = subprocess.run(command, capture_output=True, timeout=timeout)
    text = done.stdout.decode(errors="replace")
    found = re.search(r"RESULT (.*)", text)
    if done.returncode != 0 or not found:
        raise BenchError("wrk failed: " + text + done.stderr.decode(errors="replace"))
    result = {k: int(v) for k, v in (p.split("=") for p in found.group(1).split())}
    result["raw"] = text
    return result


def run_load(server, wrk_args, script_args):
    import resource
    pids = server.pids()
    kernel_pids = kernel_thread_pids()
    busy, interrupts = machine_cpu_seconds()
    served, kernel = process_cpu_seconds(pids), process_cpu_seconds(kernel_pids)
    children = resource.getrusage(resource.RUSAGE_CHILDREN)
    sampler = MemorySampler(server)
    sampler.start()
    try:
        result = run_wrk(server.port, wrk_args, script_args)
    finally:
        sampler.stop()
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    wrk_cpu = (after.ru_utime + after.ru_stime) - (children.ru_utime + children.ru_stime)
    server_cpu = cpu_used(served, process_cpu_seconds(pids))
    busy_after, interrupts_after = machine_cpu_seconds()
    all_cpu = busy_after - busy
    kernel_cpu = (cpu_used(kernel, process_cpu_seconds(kernel_pids))
                  + interrupts_after - interrupts)
    seconds = result["duration_us"] / 1e6
    # Shares of the machine's cores (200% on two) while the load ran.
    result["server_cpu"] = 100 * server_cpu / seconds
    result["wrk_cpu"] = 100 * wrk_cpu / seconds
    result["kernel_cpu"] = 100 * kernel_cpu / seconds
    result["other_cpu"] = max(0.0, 100 * (all_cpu - server_cpu - wrk_cpu - kernel_cpu) / seconds)
    rss, hwm = server.memory_kib()
    result["peak_rss_kib"] = max(sampler.peak_rss, rss)
    result["hwm_kib"] = hwm
    return result


UPLOAD_RATE = 2000
UPLOAD_P99_MS = 100
# The paced run counts as keeping up when it answered this share of what
# it offered (the uploads still in flight when wrk stops are not counted)
# and sent at most this share of its uploads late: a stall of the service,
# of wrk or of the machine that outlasts the connections waiting for their
# next send time makes the sends after it late.
KEPT_UP = 0.99
MOST_LATE = 0.01


def measure(server, label, picture, seconds, with_goals):
    """The loads against one server: uploads in a closed loop, uploads
    paced, then viewers."""
    first_upload(server.port, picture)
    server.sign_in_seconds = sign_in_all(server.port, 200) if with_goals else None
    rows = []
    upload_args = ["upload.lua", picture, ACCOUNT_PREFIX, "200", PASSWORD, "2"]
    closed = run_load(server, ["-t2", "-c200", f"-d{seconds}s"], upload_args)
    closed.update(name=f"{label} uploads, closed loop (max)", conns=200, goal=None)
    rows.append(closed)
    paced = run_load(server, ["-t2", "-c200", f"-d{seconds}s"],
                     upload_args + [str(UPLOAD_RATE)])
    paced.update(name=f"{label} uploads, paced {UPLOAD_RATE:,}/s offered", conns=200, paced=True,
                 goal=(UPLOAD_RATE, UPLOAD_P99_MS) if with_goals else None)
    rows.append(paced)
    server.between_loads()
    viewers = run_load(server, ["-t2", "-c500", f"-d{seconds}s"],
                       ["viewer.lua", f"{ACCOUNT_PREFIX}0"])
    viewers.update(name=f"{label} viewers", conns=500,
                   goal=(10000, None) if with_goals else None)
    rows.append(viewers)
    return rows


def print_table(rows, picture_bytes, seconds, notes):
    print()
    print(f"Loopback, wrk -t2, {seconds} s per load, picture {picture_bytes} bytes "
          "(1920x1080, quality 30)")
    for note in notes:
        print(note)
    header = ("load", "conns", "req/s", "p50 ms", "p99 ms", "errors", "non-2xx/not OK", "late",
              "peak RSS MB", "VmHWM MB", "CPU server/wrk/kernel/other %", "goal", "met")
    lines = [header]
    for row in rows:
        rps = row["requests"] / (row["duration_us"] / 1e6)
        p99_ms = row["p99_us"] / 1000
        rss_mb = row["peak_rss_kib"] / 1024
        goal, met = "-", "-"
        if row["goal"] is not None:
            goal_rps, goal_p99 = row["goal"]
            paced = row.get("paced", False)
            least = goal_rps * KEPT_UP if paced else goal_rps
            ok = (rps >= least and (goal_p99 is None or p99_ms < goal_p99) and rss_mb < 100
                  and row["socket_errors"] == 0 and row["failed"] == 0
                  and row.get("late", 0) <= MOST_LATE * row["requests"])
            goal = (f"{goal_rps:,}/s kept up (>= {least:,.0f}/s, <= {MOST_LATE:.0%} late)"
                    if paced else f">= {goal_rps:,}/s")
            goal += f", p99 < {goal_p99} ms" if goal_p99 else ""
            goal += ", RSS < 100 MB, no errors"
            met = "yes" if ok else "NO"
        lines.append((row["name"], str(row["conns"]), f"{rps:,.0f}",
                      f"{row['p50_us'] / 1000:.1f}", f"{p99_ms:.1f}", str(row["socket_errors"]),
                      str(row["failed"]), str(row["late"]) if row.get("paced") else "-",
                      f"{rss_mb:.1f}", f"{row['hwm_kib'] / 1024:.1f}",
                      f"{row['server_cpu']:.0f}/{row['wrk_cpu']:.0f}/{row['kernel_cpu']:.0f}/"
                      f"{row['other_cpu']:.0f}", goal,
                      met))
    widths = [max(len(line[i]) for line in lines) for i in range(len(header))]
    for i, line in enumerate(lines):
        print("  ".join(cell.ljust(widths[j]) for j, cell in enumerate(line)).rstrip())
        if i == 0:
            print("  ".join("-" * w for w in widths))
    print("errors: wrk's connect/read/write/timeout errors; not OK: uploads not answered "
          "200 \"OK\", fetches with status >= 400. late: paced uploads sent over 10 ms after "
          "their time because all connections were busy (wrk times a request from its "
          "sending, so its latency leaves that wait out). The closed loop's latency is "
          "connections / throughput by construction; the upload goal is judged on the paced "
          f"run, which counts as keeping up when it answered {KEPT_UP:.0%} of what it offered "
          f"(uploads in flight when wrk stops are not counted) with at most {MOST_LATE:.0%} "
          "sent late. RSS: highest VmRSS seen during the load "
          "(all processes for nginx+php-fpm); VmHWM: the peak since start. CPU: shares of "
          f"the {os.cpu_count()} cores ({100 * os.cpu_count()}% in all) taken by the server, "
          "by wrk, by the kernel's threads and interrupts (disk writeback, network; partly for "
          "the server, partly for others) and by all other processes on the machine while the "
          "load ran.")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--service", required=True, help="the kestrava-service program")
    parser.add_argument("--seconds", type=int, default=15, help="length of each load")
    parser.add_argument("--baseline", action="store_true",
                        help="also measure nginx + PHP-FPM doing the same work (needs the "
                             "Debian packages nginx-light, php-fpm, php-sqlite3)")
    parser.add_argument("--keep", action="store_true", help="keep the work folder")
    args = parser.parse_args()

    for tool in ("wrk", "convert"):
        if shutil.which(tool) is None:
            print(f"service bench: {tool} is missing (scripts/install-deps installs it)",
                  file=sys.stderr)
            return 1
    if not os.access(args.service, os.X_OK):
        print(f"service bench: {args.service} is not built", file=sys.stderr)
        return 1
    if args.baseline and not (os.access(NGINX, os.X_OK) and os.access(PHP_FPM, os.X_OK)):
        print("service bench: --baseline needs nginx and PHP-FPM: "
              "apt-get install nginx-light php-fpm php-sqlite3", file=sys.stderr)
        return 1

    load = os.getloadavg()
    work = tempfile.mkdtemp(prefix="kestrava-service-bench-")
    server = None
    try:
        picture = os.path.join(work, "game.jpg")
        subprocess.run([os.path.join(HERE, "make-game-picture.sh"), picture], check=True,
                       timeout=120)
        data = os.path.join(work, "data")
        os.mkdir(data)
        accounts_seconds = create_accounts(args.service, data, 200)
        server = ServiceProcess(args.service, data, os.path.join(work, "service.log"))
        rows = measure(server, "kestrava-service", picture, args.seconds, True)
        sign_in_seconds = server.sign_in_seconds
        server.stop()
        server = None
        if args.baseline:
            server = BaselineServer(work, 200)
            rows += measure(server, "nginx+php-fpm", picture, args.seconds, False)
            server.stop()
            server = None

        notes = [f"200 accounts made with add-users in {accounts_seconds:.1f} s, signed in "
                 f"once each before the uploads in {sign_in_seconds:.1f} s; "
                 f"load average before the run {load[0]:.2f} {load[1]:.2f} {load[2]:.2f} "
                 f"on {os.cpu_count()} cores (other work on the machine skews the figures)"]
        print_table(rows, os.path.getsize(picture), args.seconds, notes)
        return 0
    except (BenchError, subprocess.SubprocessError, OSError) as error:
        print(f"service bench: {error}", file=sys.stderr)
        return 1
    finally:
        if server is not None:
            server.stop()
        if args.keep:
            print(f"work folder kept: {work}")
        else:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
