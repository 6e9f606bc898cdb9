#!/usr/bin/env python3
"""Checks the built Debian packages as Debian's tools see them: lintian
reports neither an error nor a warning, and every shared library the
packaged binaries load comes from a package their Depends names, so that
`apt-get install` brings whatever the programs need on a machine that has
no build dependencies. No sanitizer runtime may be linked in."""

import glob
import os
import re
import subprocess
import sys
import tempfile

SANITIZER_RUNTIMES = re.compile(r"^lib(asan|ubsan|tsan|lsan)\.so")


def control(deb, field):
    return subprocess.run(["dpkg-deb", "-f", deb, field], check=True, capture_output=True,
                          text=True).stdout.strip()


def depended_packages(deb):
    names = set()
    for alternatives in control(deb, "Depends").split(","):
        for alternative in alternatives.split("|"):
            if alternative.strip():
                names.add(re.split(r"[\s(:]", alternative.strip())[0])
    return names


def elf_files(root):
    for folder, _, files in os.walk(root):
        for name in files:
            path = os.path.join(folder, name)
            if os.path.isfile(path) and not os.path.islink(path):
                with open(path, "rb") as f:
                    if f.read(4) == b"\x7fELF":
                        yield path


def needed_libraries(elf):
    dynamic = subprocess.run(["readelf", "-d", elf], check=True, capture_output=True,
                             text=True).stdout
    return re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", dynamic)


def library_cache():
    """soname -> path, for this machine's architecture, as the loader finds it."""
    cache = {}
    listing = subprocess.run(["ldconfig", "-p"], check=True, capture_output=True,
                             text=True).stdout
    for soname, flags, path in re.findall(r"^\s*(\S+) \(([^)]*)\) => (\S+)$", listing, re.M):
        if "x86-64" in flags or "64bit" in flags or soname not in cache:
            cache.setdefault(soname, path)
    return cache


def owning_package(path):
    # With the merged /usr, dpkg may know the file under /lib or under /usr/lib.
    candidates = {path, os.path.realpath(path)}
    for candidate in list(candidates):
        if candidate.startswith("/usr/"):
            candidates.add(candidate[len("/usr"):])
        else:
            candidates.add("/usr" + candidate)
    for candidate in sorted(candidates):
        found = subprocess.run(["dpkg-query", "-S", candidate], capture_output=True, text=True)
        if found.returncode == 0:
            return found.stdout.split(":")[0].strip()
    return None


def check_dependencies(deb, cache):
    problems = []
    depends = depended_packages(deb)
    with tempfile.TemporaryDirectory() as root:
        subprocess.run(["dpkg-deb", "-x", deb, root], check=True)
        elves = list(elf_files(root))
        if not elves:
            problems.append("no program in the package")
        for elf in elves:
            shown = os.path.relpath(elf, root)
            for soname in needed_libraries(elf):
                if SANITIZER_RUNTIMES.match(soname):
                    problems.append(f"{shown} links the sanitizer runtime {soname}")
                    continue
                path = cache.get(soname)
                owner = owning_package(path) if path else None
                if owner is None:
                    problems.append(f"{shown} needs {soname}, which no installed package provides")
                elif owner not in depends:
                    problems.append(f"{shown} needs {soname} from {owner}, "
                                    f"but Depends names only {sorted(depends)}")
    return problems


def main():
    packages = sorted(glob.glob(os.path.join(sys.argv[1], "*.deb")))
    if not packages:
        print(f"no packages in {sys.argv[1]}")
        return 1
    failed = False

    lintian = subprocess.run(["lintian", "--fail-on", "error,warning", "--display-info", *packages],
                             capture_output=True, text=True)
    print(lintian.stdout + lintian.stderr, end="")
    if lintian.returncode != 0:
        print(f"lintian found errors or warnings (exit code {lintian.returncode})")
        failed = True

    cache = library_cache()
    for deb in packages:
        for problem in check_dependencies(deb, cache):
            print(f"{os.path.basename(deb)}: {problem}")
            failed = True
    if not failed:
        print(f"lintian and the dependencies of {len(packages)} packages: no problem")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
