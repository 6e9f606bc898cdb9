#!/usr/bin/python3
"""Load benchmark of kestrava-service on loopback, driven by wrk.

Starts the service on a free loopback port with a fresh data folder, creates
the broadcasters' accounts, then runs two loads, one after the other:

  uploads  200 connections, each upload for the next of 200 accounts, a
           ~100 KB 1920x1080 JPEG in the program's multipart body
  viewers  500 connections fetching the latest picture of one cam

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
    """All accounts through `add-user`, before the service starts."""
    start = time.monotonic()
    for n in range(count):
        done = subprocess.run([program, "add-user", f"{ACCOUNT_PREFIX}{n}", "--data", data],
                              input=(PASSWORD + "\n").encode(), capture_output=True, timeout=60)
        if done.returncode != 0:
            raise BenchError(f"add-user {ACCOUNT_PREFIX}{n} failed: "
                             + done.stderr.decode(errors="replace").strip())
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


def run_load(service, name, wrk_args, script_args):
    sampler = MemorySampler(service)
    sampler.start()
    try:
        result = run_wrk(service.port, wrk_args, script_args)
    finally:
        sampler.stop()
    rss, hwm = service.memory_kib()
    result["peak_rss_kib"] = max(sampler.peak_rss, rss)
    result["hwm_kib"] = hwm
    result["name"] = name
    return result


def print_table(rows, picture_bytes, seconds, setup_notes):
    print()
    print(f"kestrava-service on loopback, wrk -t2, {seconds} s per load, "
          f"picture {picture_bytes} bytes (1920x1080, quality 30)")
    for note in setup_notes:
        print(note)
    header = ("load", "conns", "req/s", "p50 ms", "p99 ms", "errors", "non-2xx/not OK",
              "peak RSS MB", "VmHWM MB", "goal", "met")
    lines = [header]
    all_met = True
    for row in rows:
        rps = row["requests"] / (row["duration_us"] / 1e6)
        p99_ms = row["p99_us"] / 1000
        rss_mb = row["peak_rss_kib"] / 1024
        met = (rps >= row["goal_rps"] and (row["goal_p99_ms"] is None or p99_ms < row["goal_p99_ms"])
               and rss_mb < 100 and row["socket_errors"] == 0 and row["failed"] == 0)
        all_met = all_met and met
        goal = f">= {row['goal_rps']:,}/s"
        if row["goal_p99_ms"] is not None:
            goal += f", p99 < {row['goal_p99_ms']} ms"
        goal += ", RSS < 100 MB"
        lines.append((row["name"], str(row["conns"]), f"{rps:,.0f}", f"{row['p50_us'] / 1000:.1f}",
                      f"{p99_ms:.1f}", str(row["socket_errors"]), str(row["failed"]),
                      f"{rss_mb:.1f}", f"{row['hwm_kib'] / 1024:.1f}", goal,
                      "yes" if met else "NO"))
    widths = [max(len(line[i]) for line in lines) for i in range(len(header))]
    for i, line in enumerate(lines):
        print("  ".join(cell.ljust(widths[j]) for j, cell in enumerate(line)))
        if i == 0:
            print("  ".join("-" * w for w in widths))
    print("errors: wrk's connect/read/write/timeout errors; not OK: uploads not answered "
          "200 \"OK\", fetches with status >= 400")
    return all_met


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--service", required=True, help="the kestrava-service program")
    parser.add_argument("--seconds", type=int, default=15, help="length of each load")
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

    work = tempfile.mkdtemp(prefix="kestrava-service-bench-")
    service = None
    try:
        picture = os.path.join(work, "game.jpg")
        subprocess.run([os.path.join(HERE, "make-game-picture.sh"), picture], check=True,
                       timeout=120)
        data = os.path.join(work, "data")
        os.mkdir(data)
        accounts_seconds = create_accounts(args.service, data, 200)
        service = ServiceProcess(args.service, data, os.path.join(work, "service.log"))
        first_upload(service.port, picture)

        rows = []
        upload = run_load(service, "uploads", ["-t2", "-c200", f"-d{args.seconds}s"],
                          ["upload.lua", picture, ACCOUNT_PREFIX, "200", PASSWORD, "2"])
        upload.update(conns=200, goal_rps=2000, goal_p99_ms=100)
        rows.append(upload)
        viewers = run_load(service, "viewers", ["-t2", "-c500", f"-d{args.seconds}s"],
                           ["viewer.lua", f"{ACCOUNT_PREFIX}0"])
        viewers.update(conns=500, goal_rps=10000, goal_p99_ms=None)
        rows.append(viewers)

        load = os.getloadavg()
        notes = [f"200 accounts made with add-user in {accounts_seconds:.1f} s; "
                 f"load average at the end {load[0]:.2f} {load[1]:.2f} {load[2]:.2f} "
                 f"on {os.cpu_count()} cores (other work on the machine skews the figures)"]
        print_table(rows, os.path.getsize(picture), args.seconds, notes)
        return 0
    except (BenchError, subprocess.SubprocessError, OSError) as error:
        print(f"service bench: {error}", file=sys.stderr)
        return 1
    finally:
        if service is not None:
            service.stop()
        if args.keep:
            print(f"work folder kept: {work}")
        else:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
