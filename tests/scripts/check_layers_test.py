#!/usr/bin/env python3
"""scripts/check-layers on small src/ trees of one file each: includes that
point the way the layers allow pass, every other kind is reported with the
file and line."""

import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                      "check-layers")

# (file from src/, its include lines, a problem expected)
CASES = [
    ("capture/grab.cpp", ['"capture/bitmap.h"', '"text/caption.h"', "<QImage>"], False),
    ("capture/x11/display.cpp", ['"capture/x11/shm.h"', '"capture/bitmap.h"'], False),
    ("ui/window.cpp", ['"app/cycle.h"', '"net/http_client.h"', "<QWidget>"], False),
    ("app/main.cpp", ['"ui/window.h"', '"capture/x11/display.h"', "<QApplication>"], False),
    ("service/server.cpp", ['"service/store.h"', "<sqlite3.h>"], False),
    ("capture/grab.h", ['"app/ports.h"'], True),
    ("net/client.cpp", ['"ui/window.h"'], True),
    ("settings/store.cpp", ['"app/cycle.h"'], True),
    ("text/caption.cpp", ['"crypto/sha1.h"'], True),
    ("app/cycle.cpp", ['"ui/window.h"'], True),
    ("app/cycle.cpp", ['"capture/x11/display.h"'], True),
    ("capture/grab.cpp", ['"capture/x11/display.h"'], True),
    ("capture/grab.cpp", ["<QtWidgets/QWidget>"], True),
    ("app/cycle.cpp", ["<QMessageBox>"], True),
    ("settings/store.cpp", ['"../app/ports.h"'], True),
    ("capture/grab.cpp", ['"x11/display.h"'], True),
    ("service/server.cpp", ['"net/http_client.h"'], True),
    ("net/client.cpp", ['"service/store.h"'], True),
    ("tools/helper.cpp", ['"text/caption.h"'], True),
]


def run_on(path, includes):
    with tempfile.TemporaryDirectory(prefix="kestrava-layers-") as src:
        file = os.path.join(src, path)
        os.makedirs(os.path.dirname(file))
        with open(file, "w") as out:
            out.write("// a file\n" + "".join(f"#include {name}\n" for name in includes))
        return subprocess.run([SCRIPT, src], capture_output=True, text=True)


class CheckLayersTest(unittest.TestCase):
    def test_cases(self):
        for path, includes, expect_problem in CASES:
            with self.subTest(path=path, includes=includes):
                result = run_on(path, includes)
                if expect_problem:
                    self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                    self.assertIn(f"src/{path}", result.stdout)
                else:
                    self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                    self.assertEqual(result.stdout, "")

    def test_every_offending_include_is_named_with_its_line(self):
        result = run_on("net/client.h", ['"net/url.h"', '"app/ports.h"', '"ui/window.h"'])
        self.assertEqual(result.returncode, 1)
        self.assertEqual(
            [line.split(": includes ")[0] for line in result.stdout.splitlines()],
            ["src/net/client.h:3", "src/net/client.h:4"])


if __name__ == "__main__":
    sys.exit(unittest.main())
