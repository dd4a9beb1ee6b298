#!/usr/bin/python3
"""The catalogue check must catch each kind of fault it is meant to catch.

    test_check_catalogue.py <path to a built VQ.vqd>

Each case copies the built catalogue, breaks it in one way and expects the check to
report that fault; the untouched copy must pass.
"""

from __future__ import annotations

import shutil
import sqlite3
import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from check_catalogue import check  # noqa: E402

BUILT: Path | None = None

ONE = "Series = '02' AND Model = '03' AND Rev = '105'"
VQ1_104 = "Series = '01' AND Model = '02' AND Rev = '104'"
VQ3_104 = "Series = '03' AND Model = '05' AND Rev = '104'"

# (name, SQL that breaks the copy, text the report must contain)
CASES = [
    ("wrong address",
     f"UPDATE tblDriveParameters SET Address = Address + 1 WHERE {ONE} AND Parameter = '700'",
     "02/03/105 P7.00: Address 1794 is not 1793"),
    ("default off the resolution grid",
     f"UPDATE tblDriveParameters SET \"default\" = 10.05 WHERE {ONE} AND Parameter = '101'",
     "P1.01: default 10.05 is off the resolution grid 0.1"),
    ("default above max",
     f"UPDATE tblDriveParameters SET \"default\" = max + 1 WHERE {ONE} AND Parameter = '612'",
     "P6.12: default 6 outside 0.1 to 5"),
    ("limit does not fit a register",
     f"UPDATE tblDriveParameters SET max = 4000 WHERE {ONE} AND Parameter = '701'",
     "P7.01: max 4000 does not fit a 16-bit register"),
    ("limit that a failed read would mimic",
     f"UPDATE tblDriveParameters SET max = 32767 WHERE {ONE} AND Parameter = '318'",
     "P3.18: max 32767 reaches the upload error value 32766"),
    ("choice without its two-digit prefix",
     f"UPDATE tblExtraData SET Setting = 'External reset' WHERE {ONE} AND Parameter = '302' AND Position = 3",
     "P3.02: choice 3 'External reset' does not begin with '03: '"),
    ("choice with the prefix of another position",
     f"UPDATE tblExtraData SET Setting = '04: Jog' WHERE {ONE} AND Parameter = '100' AND Position = 1",
     "P1.00: choice 1 '04: Jog' does not begin with '01: '"),
    ("multi-function input list without the 99 choice",
     f"DELETE FROM tblExtraData WHERE {ONE} AND Parameter = '303' AND Setting LIKE '99:%'",
     "P3.03: the list must end with the choice for 99"),
    ("multi-speed choice that selects no speed",
     f"UPDATE tblExtraData SET Setting = '15: Counter hold' WHERE {ONE} AND Parameter = '304' AND Position = 15",
     "P3.04: choice 15 must select a speed"),
    ("gap in list positions",
     f"UPDATE tblExtraData SET Position = 7 WHERE {ONE} AND Parameter = '200' AND Position = 3",
     "P2.00: list positions [0, 1, 2, 7]"),
    ("list parameter in a slot without a list",
     f"UPDATE tblDriveParameters SET Extra = 1 WHERE {ONE} AND Parameter = '101'",
     "P1.01: a list parameter in a slot without a drop-down list"),
    ("Dependent set where the revision has no rules",
     f"UPDATE tblDriveParameters SET Dependent = 1 WHERE {VQ1_104} AND Parameter = '1'",
     "01/02/104 P0.01: Dependent is 1 but the slot triggers no rule"),
    ("Dependent missing on a trigger",
     f"UPDATE tblDriveParameters SET Dependent = 0 WHERE {VQ3_104} AND Parameter = '413'",
     "03/05/104 P4.13: Dependent is 0 but the slot triggers rule"),
    ("parameter rows of an unknown model triple",
     f"UPDATE tblDriveParameters SET Rev = '199' WHERE {VQ1_104}",
     "parameter rows for 01/02/199, which tblDriveModels does not know"),
    ("model triple without parameter rows",
     f"DELETE FROM tblDriveParameters WHERE {VQ1_104}",
     "tblDriveModels 01/02/104: no parameter rows"),
    ("choices of an unknown model triple",
     f"UPDATE tblExtraData SET Model = '77' WHERE {VQ1_104}",
     "list choices for 01/77/104, which tblDriveModels does not know"),
    ("curve default that breaks P2.06 <= P2.04",
     f"UPDATE tblDriveParameters SET \"default\" = 5.0 WHERE {ONE} AND Parameter = '206'",
     "default of P2.06 (5.0) above that of P2.04 (1.5)"),
    ("detection level above the motor current",
     f"UPDATE tblDriveParameters SET \"default\" = min WHERE {ONE} AND Parameter = '1'",
     "default of P3.17 (7) above that of P0.01 (1.4)"),
    ("PID setpoint above full scale",
     f"UPDATE tblDriveParameters SET \"default\" = 20 WHERE {ONE} AND Parameter = '701'",
     "default of P7.10 (50) above that of P7.01 (20)"),
    ("same primary and secondary frequency source",
     f"UPDATE tblDriveParameters SET \"default\" = 0 WHERE {VQ3_104} AND Parameter = '413'",
     "P4.00 and P4.13 default to the same source"),
    ("curve point not the series' reference value",
     f"UPDATE tblDriveParameters SET \"default\" = 1.0 WHERE {ONE} AND Parameter = '204'",
     "P2.04 default 1.0 is not the series' custom-curve value 1.5"),
    ("custom curve as the factory setting of most models",
     "UPDATE tblDriveParameters SET \"default\" = 3 WHERE Parameter = '200'",
     "P2.00 defaults to 03 for most models"),
    ("model line without the series digit as seventh character",
     f"UPDATE tblExtraData SET Setting = '03:VQ22S1P5' WHERE {ONE} AND Parameter = '942' AND Position = 3",
     "series digit 2 as the seventh character"),
    ("firmware version as a list",
     f"UPDATE tblDriveParameters SET Extra = 1 WHERE {ONE} AND Parameter = '939'",
     "P9.39 is a number shown with two decimals"),
    ("firmware version not the revision",
     f"UPDATE tblDriveParameters SET \"default\" = 1.04 WHERE {ONE} AND Parameter = '939'",
     "P9.39 default 1.04 is not the revision 1.05"),
    ("model code writable",
     f"UPDATE tblDriveParameters SET ReadOnly = 0 WHERE {ONE} AND Parameter = '942'",
     "P9.42 is reported by the drive and must be read-only"),
    ("text default of the base frequency not a choice",
     f"UPDATE tblDriveParameters SET \"default\" = '55' WHERE {ONE} AND Parameter = '2'",
     "default '55' is not one of the choices"),
    ("protocol rows out of order",
     "UPDATE tblComSet SET Code = 50 WHERE Code = 1; UPDATE tblComSet SET Code = 1 WHERE Code = 4;"
     " UPDATE tblComSet SET Code = 4 WHERE Code = 50",
     "tblComSet: protocol row 1 is ('8', 'N', '2'), expected ('7', 'N', '2')"),
    ("wrong default baud rate",
     "UPDATE tblComSet SET BaudDefault = (Baud = '9600') WHERE Baud IS NOT NULL",
     "19200 must be the only default baud rate"),
    ("no default node address",
     "DELETE FROM tblComSet WHERE Code = 99",
     "Code 99 must hold the default node address"),
    ("port table row outside the 256 ports",
     "PRAGMA ignore_check_constraints = ON; INSERT INTO tblComPorts (Port, Device) VALUES (0, '/dev/ttyUSB0')",
     "tblComPorts: port 0 is not Com 1 to Com 256"),
    ("port table row with a blank device",
     "PRAGMA ignore_check_constraints = ON; INSERT INTO tblComPorts (Port, Device) VALUES (3, ' ')",
     "tblComPorts: Com 3 has no usable device (' ')"),
    ("navigator switched off",
     "UPDATE tblCustInfo SET QuickScreen = 0",
     "tblCustInfo: the row RecNum 1 must exist once with QuickScreen 1"),
    ("missing revision of a series",
     "DELETE FROM tblDriveModels WHERE SeriesCode = '03' AND Rev = '102'",
     "series 03: revisions ['100', '104']"),
    ("no index for loading a model",
     "DROP INDEX idxDriveParametersType",
     "loading one model's rows does not use an index"),
]


class CatalogueCheckCatchesFaults(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.copy = Path(self.dir.name) / "VQ.vqd"
        shutil.copyfile(BUILT, self.copy)

    def tearDown(self):
        self.dir.cleanup()

    def break_copy(self, sql: str) -> None:
        con = sqlite3.connect(self.copy)
        con.executescript(sql)
        con.commit()
        con.close()

    def test_built_catalogue_passes(self):
        self.assertEqual(check(str(self.copy)), [])

    def test_each_fault_is_reported(self):
        for name, sql, expected in CASES:
            with self.subTest(name):
                shutil.copyfile(BUILT, self.copy)
                self.break_copy(sql)
                problems = check(str(self.copy))
                self.assertTrue(any(expected in p for p in problems),
                                f"expected {expected!r} among:\n  " + "\n  ".join(problems[:20]))

    def test_row_in_slot_without_field(self):
        # P1.23 does not exist in the editor (group 1 ends at P1.22).
        self.break_copy(
            "INSERT INTO tblDriveParameters SELECT Series, Model, Rev, '123', P, 292, min, max, \"default\","
            " resolution, Dependent, ReadOnly, Extra, ToolTipText, 'P1.23 - Extra time', 999"
            f" FROM tblDriveParameters WHERE {ONE} AND Parameter = '118'")
        problems = check(str(self.copy))
        self.assertIn("02/03/105 P1.23: the editor has no field for this slot", problems)

    def test_unreadable_file_is_a_problem_not_a_crash(self):
        self.copy.write_bytes(b"not a database at all" * 100)
        problems = check(str(self.copy))
        self.assertEqual(len(problems), 1)
        self.assertIn("cannot open", problems[0])


if __name__ == "__main__":
    if len(sys.argv) < 2:
        print("usage: test_check_catalogue.py <path to VQ.vqd> [unittest options]", file=sys.stderr)
        sys.exit(2)
    BUILT = Path(sys.argv.pop(1))
    unittest.main()
