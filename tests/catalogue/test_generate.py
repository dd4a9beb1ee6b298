#!/usr/bin/python3
"""The catalogue generator refuses an inconsistent source and never leaves a half-written file.

    test_generate.py

Each case copies data/catalogue, makes one mistake in it and expects the generator to
exit non-zero with a message naming the mistake, leaving an existing VQ.vqd untouched.
"""

from __future__ import annotations

import shutil
import sqlite3
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

HERE = Path(__file__).resolve().parent
SOURCE = HERE.parents[1] / "data" / "catalogue"
sys.path.insert(0, str(HERE))
from check_catalogue import check  # noqa: E402

# (name, file, text to replace, replacement, text the error message must contain)
CASES = [
    ("default off the resolution grid", "group1.toml",
     "max = 600.0\ndefault = 10.0\n", "max = 600.0\ndefault = 10.05\n",
     "P1.01 for series 01 model 01 rev 104: default 10.05 is not a multiple of the resolution 0.1"),
    ("default outside the limits", "group6.toml",
     "max = 5.0\ndefault = 2.0", "max = 5.0\ndefault = 9.0",
     "P6.12 for series 01 model 01 rev 104: default 9.0 lies outside 0.1 to 5.0"),
    ("list in a slot without a drop-down list", "group5.toml",
     "default = 6.0\n", "default = 6.0\nchoices = [\"Slow\", \"Fast\"]\n",
     "P5.00 for series 01 model 01 rev 104: a list parameter in a slot without a drop-down list"),
    ("slot the editor lacks", "group1.toml",
     "no = [20, 22]", "no = [20, 23]",
     "group1.toml P1.23: the editor has no field for this slot"),
    ("multi-function input list without its 99 line", "group3.toml",
     "code99 = \"Run enable (the drive runs only while the input is closed)\"\n", "",
     "the multi-function input list needs its 'code99' line"),
    ("model name without the series prefix", "models.toml",
     "name = \"VQ22S0P4 -", "name = \"VX22S0P4 -",
     "must begin with VQ2"),
    ("factory settings break a dependency rule", "group0.toml",
     "max = \"=rated_current\"\ndefault = \"=rated_current\"\n",
     "max = \"=rated_current\"\ndefault = \"=rated_current * 0.5\"\n",
     "factory settings break P3.17 <= P0.01"),
    ("curve point off the series reference", "group2.toml",
     "max = 400.0\ndefault = 1.5", "max = 400.0\ndefault = 2.0",
     "P2.04 default 2.0 differs from the custom-curve default 1.5 of the series"),
    ("misspelt key", "group8.toml",
     "resolution = 0.1", "resolutoin = 0.1",
     "group8.toml P8.01: unknown key(s) ['resolutoin']"),
    ("unknown name in a rating expression", "group0.toml",
     "max = \"=rated_current\"\ndefault = \"=rated_current\"\n",
     "max = \"=rated_curent\"\ndefault = \"=rated_current\"\n",
     "unknown name 'rated_curent'"),
    ("revision that is not three digits", "models.toml",
     "{ rev = \"109\", date", "{ rev = \"1.9\", date",
     "revision '1.9' is not three digits"),
    ("protocol rows out of order", "settings.toml",
     "code = 1\nbits = \"7 Data Bits\"\nparity = \"No Parity\"",
     "code = 1\nbits = \"8 Data Bits\"\nparity = \"No Parity\"",
     "protocol row 1 must be 7 data bits, parity N"),
    ("port number outside Com 1 to Com 256", "settings.toml",
     "[[dbver]]\nversion = \"1.00\"",
     "[[com_port]]\nport = 257\ndevice = \"/dev/ttyUSB0\"\n\n[[dbver]]\nversion = \"1.00\"",
     "com_port 257 is not a port number 1 to 256"),
    ("port mapped twice", "settings.toml",
     "[[dbver]]\nversion = \"1.00\"",
     "[[com_port]]\nport = 2\ndevice = \"/dev/ttyS0\"\n\n"
     "[[com_port]]\nport = 2\ndevice = \"/dev/ttyS1\"\n\n[[dbver]]\nversion = \"1.00\"",
     "com_port 2 is mapped twice"),
    ("port device not an absolute path", "settings.toml",
     "[[dbver]]\nversion = \"1.00\"",
     "[[com_port]]\nport = 4\ndevice = \"ttyUSB0\"\n\n[[dbver]]\nversion = \"1.00\"",
     "com_port 4: device 'ttyUSB0' is neither an absolute device path"),
    ("port with a misspelt key", "settings.toml",
     "[[dbver]]\nversion = \"1.00\"",
     "[[com_port]]\nport = 5\ndevcie = \"/dev/ttyUSB0\"\n\n[[dbver]]\nversion = \"1.00\"",
     "com_port 5: unknown key(s) ['devcie']"),
    ("parameter defined twice", "group4.toml",
     "no = 17\n", "no = 12\n",
     "group4.toml P4.12: defined twice"),
]


def generate(source: Path, output: Path, manual: Path | None = None) -> subprocess.CompletedProcess:
    cmd = [sys.executable, str(SOURCE / "generate.py"), "--source", str(source), "--output", str(output)]
    if manual is not None:
        cmd += ["--manual", str(manual)]
    return subprocess.run(cmd, capture_output=True, text=True, timeout=120)


class GeneratorRefusesBadSource(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.tmp = Path(self.dir.name)
        self.output = self.tmp / "out" / "VQ.vqd"

    def tearDown(self):
        self.dir.cleanup()

    def copy_source(self) -> Path:
        src = self.tmp / "src"
        if src.exists():
            shutil.rmtree(src)
        shutil.copytree(SOURCE, src, ignore=shutil.ignore_patterns("__pycache__"))
        return src

    def test_good_source_builds_a_catalogue_that_passes_the_check(self):
        manual = self.tmp / "help" / "parameter-reference.md"
        res = generate(self.copy_source(), self.output, manual)
        self.assertEqual(res.returncode, 0, res.stderr)
        self.assertEqual(check(str(self.output)), [])
        text = manual.read_text(encoding="utf-8")
        for heading in ("# Parameter reference", "## VQ1 Series", "## VQ2 Series", "## VQ3 Series",
                        "### Group 10: Encoder Feedback Parameters"):
            self.assertIn(heading, text)
        # The VQ1 has no PID group.
        vq1 = text[text.index("## VQ1 Series"):text.index("## VQ2 Series")]
        self.assertNotIn("### Group 7", vq1)
        self.assertEqual([p.name for p in self.output.parent.iterdir()], ["VQ.vqd"])

    def test_each_mistake_is_refused_and_the_previous_catalogue_kept(self):
        self.output.parent.mkdir(parents=True)
        for name, file, old, new, expected in CASES:
            with self.subTest(name):
                self.output.write_bytes(b"previous catalogue")
                src = self.copy_source()
                path = src / file
                text = path.read_text(encoding="utf-8")
                self.assertIn(old, text, f"the case no longer matches {file}; update it")
                path.write_text(text.replace(old, new, 1), encoding="utf-8")
                res = generate(src, self.output)
                self.assertNotEqual(res.returncode, 0)
                self.assertIn(expected, res.stderr)
                self.assertEqual(self.output.read_bytes(), b"previous catalogue")
                self.assertEqual([p.name for p in self.output.parent.iterdir()], ["VQ.vqd"])

    def test_installation_ports_are_stored_and_no_others(self):
        src = self.copy_source()
        settings = src / "settings.toml"
        text = settings.read_text(encoding="utf-8")
        settings.write_text(text + '\n[[com_port]]\nport = 256\ndevice = "/dev/ttyACM55"\n'
                            '\n[[com_port]]\nport = 1\ndevice = "/dev/serial/by-id/usb-bench-if00"\n',
                            encoding="utf-8")
        res = generate(src, self.output)
        self.assertEqual(res.returncode, 0, res.stderr)
        con = sqlite3.connect(self.output)
        rows = con.execute("SELECT Port, Device FROM tblComPorts ORDER BY Port").fetchall()
        con.close()
        self.assertEqual(rows, [(1, "/dev/serial/by-id/usb-bench-if00"), (256, "/dev/ttyACM55")])
        self.assertEqual(check(str(self.output)), [])
        # The shipped source maps no port: every port follows the built-in table.
        res = generate(self.copy_source(), self.output)
        self.assertEqual(res.returncode, 0, res.stderr)
        con = sqlite3.connect(self.output)
        self.assertEqual(con.execute("SELECT COUNT(*) FROM tblComPorts").fetchone(), (0,))
        con.close()

    def test_values_are_stored_with_the_types_the_program_reads(self):
        res = generate(self.copy_source(), self.output)
        self.assertEqual(res.returncode, 0, res.stderr)
        con = sqlite3.connect(self.output)
        q = ("SELECT typeof(\"default\"), \"default\" FROM tblDriveParameters"
             " WHERE Series = '02' AND Model = '06' AND Rev = '105' AND Parameter = ?")
        self.assertEqual(con.execute(q, ("0",)).fetchone(), ("text", "460"))
        self.assertEqual(con.execute(q, ("2",)).fetchone(), ("text", "60"))
        self.assertEqual(con.execute(q, ("101",)).fetchone(), ("integer", 10))
        self.assertEqual(con.execute(q, ("939",)).fetchone(), ("real", 1.05))
        self.assertEqual(con.execute(q, ("942",)).fetchone(), ("integer", 6))
        con.close()


if __name__ == "__main__":
    unittest.main()
