#!/usr/bin/python3
"""Check a built parameter catalogue VQ.vqd against what the program relies on.

    check_catalogue.py <path to VQ.vqd>

Lists every problem found and exits 1, or exits 0 when the catalogue is sound. The
knowledge used here (editor slots, dependency rule triggers, reference V/Hz curve values,
connection settings) is written down independently of the generator, so that a mistake in
the generator or its source shows up here.
"""

from __future__ import annotations

import re
import sqlite3
import sys
from decimal import Decimal

# Editor fields per group: first slot, last slot, slots with a drop-down list.
EDITOR = {
    0: (0, 7, {0, 2, 5}),
    1: (100, 122, {100, 107}),
    2: (200, 210, {200, 208, 210}),
    3: (300, 331, {*range(300, 315), 331}),
    4: (400, 418, {400, 401, 404, 405, 411, 413, 414, 418}),
    5: (500, 515, set()),
    6: (600, 637, {*range(600, 608), *range(630, 637)}),
    7: (700, 728, {700, 702, 704, 727}),
    8: (800, 802, {800, 802}),
    9: (900, 942, {*range(900, 905), 907, 908, *range(927, 932), *range(939, 943)}),
    10: (1000, 1005, {1001, 1005}),
}

EXPECTED_REVS = {"01": ["104", "105", "106", "107", "108", "109"],
                 "02": ["103", "104", "105", "106", "107"],
                 "03": ["100", "102", "104"]}

# Slots that trigger a dependency rule in the editor.
_A = {1, 317, 3, 4, 200, 204, 205, 206, 207, 301, 302, 303, 304, 305, 615, 616}
_B = _A | {2, 700, 701, *range(710, 718)}
_C = _B | {210, *range(306, 311), 602}
_CPLUS = _C | {400, 413}


def rule_triggers(series: str, rev: str) -> set[int]:
    if series == "01" and rev in ("105", "106", "107", "108", "109"):
        return _A
    if series == "02" and rev in ("103", "104", "105", "106", "107"):
        return _B
    if series == "03" and rev in ("100", "102"):
        return _C
    if series == "03" and rev == "104":
        return _CPLUS
    return set()


# Custom-curve factory values (P2.04, P2.05, P2.06, P2.07) per series.
VF_DEFAULTS = {"01": ("1.5", "10.0", "1.5", "10.0"),
               "02": ("1.5", "20.0", "1.5", "20.0"),
               "03": ("0.5", "10.0", "0.5", "10.0")}

PROTOCOLS = [("7", "N", "2"), ("7", "E", "1"), ("7", "O", "1"), ("8", "N", "2"), ("8", "E", "1"), ("8", "O", "1")]


def code(slot: int) -> str:
    return f"P{slot // 100}.{slot % 100:02d}"


def num(value) -> Decimal | None:
    if value is None or isinstance(value, bool):
        return None
    if isinstance(value, float):
        return Decimal(repr(value))
    if isinstance(value, int):
        return Decimal(value)
    try:
        return Decimal(str(value).strip())
    except Exception:
        return None


class Checker:
    def __init__(self, path: str):
        self.path = path
        self.problems: list[str] = []

    def bad(self, text: str) -> None:
        self.problems.append(text)

    def run(self) -> list[str]:
        try:
            con = sqlite3.connect(f"file:{self.path}?mode=ro", uri=True)
            con.execute("SELECT 1 FROM sqlite_master").fetchall()
        except sqlite3.Error as exc:
            return [f"cannot open {self.path}: {exc}"]
        try:
            self.con = con
            if not self.check_structure():
                return self.problems
            self.check_models()
            self.check_parameters()
            self.check_settings()
            self.check_query_plan()
        finally:
            con.close()
        return self.problems

    # ------------------------------------------------------------------ structure
    def columns(self, name: str) -> list[str]:
        return [r[1] for r in self.con.execute(f'PRAGMA table_info("{name}")')]

    def check_structure(self) -> bool:
        need = {
            "tblDriveModels": ["SeriesCode", "Series", "ModelCode", "Model", "Rev", "RevDate"],
            "tblDriveParameters": ["Series", "Model", "Rev", "Parameter", "Address", "min", "max", "default"],
            "qryTabParams": ["Series", "Model", "REV", "Parameter", "P", "Address", "min", "max", "default",
                             "resolution", "Dependent", "ReadOnly", "Extra", "ToolTipText", "Description", "SortOrder"],
            "qryExtraData": ["Series", "Model", "REV", "Parameter", "Setting"],
            "tblExtraData": ["Position"],
            "tblComSet": ["Code", "Address", "Baud", "BaudDefault", "Bits", "Parity", "StopBit", "Description",
                          "ProtocolDefault"],
            "tblOPCSevers": ["ProgID"],
            "tblComPorts": ["Port", "Device"],
            "tblDBVER": [],
            "tblCustInfo": ["RecNum", "QuickScreen"],
        }
        ok = True
        for name, cols in need.items():
            have = self.columns(name)
            if not have:
                self.bad(f"{name}: missing")
                ok = False
                continue
            lower = {c.lower() for c in have}
            for c in cols:
                if c.lower() not in lower:
                    self.bad(f"{name}: column {c} missing")
                    ok = False
        cols = self.columns("tblDriveModels")
        if len(cols) >= 5 and (cols[0], cols[2], cols[4]) != ("SeriesCode", "ModelCode", "Rev"):
            self.bad("tblDriveModels: columns 1, 3 and 5 must be SeriesCode, ModelCode and Rev")
        dbver = self.columns("tblDBVER")
        if dbver and dbver[:2] != ["Version", "Released"]:
            self.bad("tblDBVER: its first two columns must be Version and Released")
        return ok

    # ------------------------------------------------------------------ models
    def check_models(self) -> None:
        rows = self.con.execute("SELECT SeriesCode, Series, ModelCode, Model, Rev, RevDate FROM tblDriveModels").fetchall()
        self.triples = set()
        self.model_name: dict[tuple[str, str], str] = {}
        self.series_name: dict[str, str] = {}
        revs: dict[str, set[str]] = {}
        models: dict[str, set[str]] = {}
        for sc, sname, mc, mname, rev, date in rows:
            where = f"tblDriveModels {sc}/{mc}/{rev}"
            if not (isinstance(sc, str) and re.fullmatch(r"0\d", sc)):
                self.bad(f"{where}: SeriesCode {sc!r} is not 0 and a digit")
                continue
            if not (isinstance(mc, str) and re.fullmatch(r"\d\d", mc)):
                self.bad(f"{where}: ModelCode {mc!r} is not two digits")
            if not (isinstance(rev, str) and re.fullmatch(r"\d{3}", rev)):
                self.bad(f"{where}: Rev {rev!r} is not three digits")
            if not (isinstance(date, str) and re.fullmatch(r"\d{4}-\d{2}-\d{2}", date)):
                self.bad(f"{where}: RevDate {date!r} is not a date")
            if not (isinstance(mname, str) and mname.startswith(f"VQ{sc[1]}")):
                self.bad(f"{where}: model name {mname!r} does not begin with VQ{sc[1]}")
            elif "@" in mname:
                self.bad(f"{where}: model name {mname!r} holds '@', which the rating-change list splits on")
            if self.model_name.setdefault((sc, mc), mname) != mname:
                self.bad(f"{where}: model {mc} has different names in different revisions")
            if self.series_name.setdefault(sc, sname) != sname:
                self.bad(f"{where}: series {sc} has different names")
            if (sc, mc, rev) in self.triples:
                self.bad(f"{where}: listed twice")
            self.triples.add((sc, mc, rev))
            revs.setdefault(sc, set()).add(rev)
            models.setdefault(sc, set()).add(mc)
        for sc, want in EXPECTED_REVS.items():
            got = sorted(revs.get(sc, ()))
            if got != want:
                self.bad(f"series {sc}: revisions {got}, expected {want}")
            if len(models.get(sc, ())) < 3:
                self.bad(f"series {sc}: fewer than three models")
            for mc in models.get(sc, ()):
                have = sorted(r for (s, m, r) in self.triples if s == sc and m == mc)
                if have != sorted(revs.get(sc, ())):
                    self.bad(f"series {sc} model {mc}: missing in revisions {sorted(set(revs[sc]) - set(have))}")
        names = list(self.model_name.values())
        firsts = [n[:8] for n in names]
        for n in sorted({n for n in firsts if firsts.count(n) > 1}):
            self.bad(f"tblDriveModels: several models share the first 8 characters {n!r}")
        for n in sorted({n for n in names if names.count(n) > 1}):
            self.bad(f"tblDriveModels: model name {n!r} used by more than one model")
        for sc in self.series_name:
            if sc not in EXPECTED_REVS:
                self.bad(f"tblDriveModels: unknown series {sc}")

    # ------------------------------------------------------------------ parameters
    def check_parameters(self) -> None:
        con = self.con
        params: dict[tuple, dict[int, dict]] = {}
        for r in con.execute('SELECT Series, Model, REV, Parameter, P, Address, min, max, "default", resolution,'
                             ' Dependent, ReadOnly, Extra, ToolTipText, Description, SortOrder FROM qryTabParams'):
            keys = ("Series", "Model", "REV", "Parameter", "P", "Address", "min", "max", "default", "resolution",
                    "Dependent", "ReadOnly", "Extra", "ToolTipText", "Description", "SortOrder")
            row = dict(zip(keys, r))
            triple = (row["Series"], row["Model"], row["REV"])
            where = "{}/{}/{} Parameter {!r}".format(*triple, row["Parameter"])
            if not (isinstance(row["Parameter"], str) and row["Parameter"].isdigit()
                    and str(int(row["Parameter"])) == row["Parameter"]):
                self.bad(f"{where}: Parameter is not a slot number in plain digits")
                continue
            slot = int(row["Parameter"])
            if slot in params.setdefault(triple, {}):
                self.bad(f"{where}: the slot appears twice")
            params[triple][slot] = row

        choices: dict[tuple, dict[int, list]] = {}
        for s, m, rev, p, pos, text in con.execute(
                "SELECT Series, Model, Rev, Parameter, Position, Setting FROM tblExtraData ORDER BY Series, Model, Rev,"
                " Parameter, Position"):
            choices.setdefault((s, m, rev), {}).setdefault(int(p) if str(p).isdigit() else p, []).append((pos, text))
        view_order = con.execute("SELECT Series, Model, REV, Parameter, Setting FROM qryExtraData").fetchall()
        if len(view_order) != sum(len(v) for c in choices.values() for v in c.values()):
            self.bad("qryExtraData does not yield exactly the rows of tblExtraData")

        for triple in sorted(self.triples - set(params)):
            self.bad("tblDriveModels {}/{}/{}: no parameter rows".format(*triple))
        for triple in sorted(set(params) - self.triples):
            self.bad("parameter rows for {}/{}/{}, which tblDriveModels does not know".format(*triple))
        for triple in sorted(set(choices) - self.triples):
            self.bad("list choices for {}/{}/{}, which tblDriveModels does not know".format(*triple))

        counts: dict[str, int] = {}
        p200: dict[str, list[int]] = {}
        for triple, rows in sorted(params.items()):
            series, model, rev = triple
            t = "{}/{}/{}".format(*triple)
            lists = choices.get(triple, {})
            for slot in sorted(set(lists) - set(rows)):
                self.bad(f"{t}: list choices for {slot}, which has no parameter row")
            self.check_rows(t, triple, rows, lists)
            self.check_identity(t, triple, rows, lists)
            self.check_rule_defaults(t, rows)
            counts[series] = max(counts.get(series, 0), len(rows))
            if 200 in rows:
                p200.setdefault(series, []).append(int(num(rows[200]["default"]) or 0))
        if counts.get("01", 0) >= counts.get("02", 0) or counts.get("02", 0) >= counts.get("03", 0):
            self.bad(f"parameter sets must grow from VQ1 to VQ2 to VQ3 (largest per model: {counts})")
        all200 = [v for vs in p200.values() for v in vs]
        if 3 not in all200:
            self.bad("P2.00 defaults to 03 for no model: the custom-curve load path never occurs")
        if all200 and all200.count(3) * 2 >= len(all200):
            self.bad("P2.00 defaults to 03 for most models; it should be the exception")

    def check_rows(self, t: str, triple, rows: dict[int, dict], lists: dict[int, list]) -> None:
        series, model, rev = triple
        groups = {s // 100 for s in rows}
        want_groups = set(range(11)) if series == "03" else set(range(10)) - ({7} if series == "01" else set())
        if groups != want_groups:
            self.bad(f"{t}: groups {sorted(groups)}, expected {sorted(want_groups)}")
        triggers = rule_triggers(series, rev)
        orders = [r["SortOrder"] for r in rows.values()]
        if len(set(orders)) != len(orders):
            self.bad(f"{t}: SortOrder values repeat")
        by_order = [s for _, s in sorted((r["SortOrder"], s) for s, r in rows.items())]
        if by_order != sorted(rows):
            self.bad(f"{t}: SortOrder does not visit the slots in ascending order")
        for slot, r in sorted(rows.items()):
            w = f"{t} {code(slot)}"
            g, n = slot // 100, slot % 100
            if g not in EDITOR or not EDITOR[g][0] <= slot <= EDITOR[g][1]:
                self.bad(f"{w}: the editor has no field for this slot")
                continue
            list_slot = slot in EDITOR[g][2]
            if r["P"] != str(g):
                self.bad(f"{w}: P is {r['P']!r}, expected {str(g)!r}")
            if r["Address"] != g * 256 + n + 1:
                self.bad(f"{w}: Address {r['Address']} is not {g * 256 + n + 1} (group x 256 + number + 1)")
            for flag in ("Dependent", "ReadOnly", "Extra"):
                if r[flag] not in (0, 1):
                    self.bad(f"{w}: {flag} is {r[flag]!r}, not 0 or 1")
            if bool(r["Dependent"]) != (slot in triggers):
                self.bad(f"{w}: Dependent is {r['Dependent']} but the slot "
                         f"{'triggers' if slot in triggers else 'triggers no'} rule for series {series} rev {rev}")
            if not (isinstance(r["Description"], str) and r["Description"].startswith(code(slot) + " - ")
                    and len(r["Description"]) > len(code(slot)) + 4):
                self.bad(f"{w}: Description {r['Description']!r} does not name the parameter")
            if not (isinstance(r["ToolTipText"], str) and r["ToolTipText"].strip()):
                self.bad(f"{w}: no tool tip")
            extra = bool(r["Extra"])
            mine = lists.get(slot, [])
            if extra and not list_slot:
                self.bad(f"{w}: a list parameter in a slot without a drop-down list")
            if not extra and mine:
                self.bad(f"{w}: has list choices but is not marked Extra")
            if extra:
                self.check_list(w, slot, r, mine)
            else:
                self.check_number(w, r)

    def check_number(self, w: str, r: dict) -> None:
        lo, hi, d, res = num(r["min"]), num(r["max"]), num(r["default"]), num(r["resolution"])
        if None in (lo, hi, d, res) or isinstance(r["default"], str):
            self.bad(f"{w}: min, max, default and resolution must all be numbers "
                     f"({r['min']!r}, {r['max']!r}, {r['default']!r}, {r['resolution']!r})")
            return
        if res not in (Decimal(1), Decimal("0.1"), Decimal("0.01"), Decimal("0.001")):
            self.bad(f"{w}: resolution {res} is not 1, 0.1, 0.01 or 0.001")
            return
        if lo > hi:
            self.bad(f"{w}: min {lo} above max {hi}")
        if not lo <= d <= hi:
            self.bad(f"{w}: default {d} outside {lo} to {hi}")
        for what, v in (("min", lo), ("max", hi), ("default", d)):
            if v % res != 0:
                self.bad(f"{w}: {what} {v} is off the resolution grid {res}")
            elif not -32768 <= v / res <= 32767:
                self.bad(f"{w}: {what} {v} does not fit a 16-bit register at resolution {res}")
            elif v / res >= 32766:
                self.bad(f"{w}: {what} {v} reaches the upload error value 32766 at resolution {res}")
        if isinstance(r["default"], float) and d == d.to_integral_value():
            self.bad(f"{w}: integral default stored as REAL")

    def check_list(self, w: str, slot: int, r: dict, mine: list) -> None:
        positions = [p for p, _ in mine]
        texts = [s for _, s in mine]
        if not mine:
            self.bad(f"{w}: marked Extra but has no list choices")
            return
        if positions != list(range(len(mine))):
            self.bad(f"{w}: list positions {positions} are not 0 to {len(mine) - 1}")
        if slot in (0, 2):
            if not isinstance(r["default"], str):
                self.bad(f"{w}: the default must be the text of a choice, not {r['default']!r}")
            elif r["default"] not in texts:
                self.bad(f"{w}: default {r['default']!r} is not one of the choices {texts}")
            if any(num(s) is None or not s.isdigit() for s in texts):
                self.bad(f"{w}: the choices must be the values themselves: {texts}")
            if slot == 2 and texts != ["50", "60", "400"]:
                self.bad(f"{w}: the base-frequency choices must be 50, 60, 400, not {texts}")
            return
        for k, text in enumerate(texts):
            is_tail = slot in range(302, 311) and k == len(texts) - 1
            prefix = "99: " if is_tail else f"{k:02d}: "
            if not (isinstance(text, str) and text.startswith(prefix) and len(text) > 4 and text[4] != " "):
                self.bad(f"{w}: choice {k} {text!r} does not begin with {prefix!r} and a text")
        d = num(r["default"])
        if d is None or isinstance(r["default"], str) or d != d.to_integral_value():
            self.bad(f"{w}: a list default must be a whole number, not {r['default']!r}")
            return
        valid = set(range(len(texts)))
        if slot in range(302, 311):
            valid = set(range(len(texts) - 1)) | {99}
            if not texts[-1].startswith("99: "):
                self.bad(f"{w}: the list must end with the choice for 99")
            speed = {k: texts[k] for k in (14, 15, 16) if k < len(texts) - 1}
            for k in (14, 15, 16):
                if k not in speed or "speed" not in speed[k].lower():
                    self.bad(f"{w}: choice {k} must select a speed (multi-speed bit), not {speed.get(k)!r}")
        if int(d) not in valid:
            self.bad(f"{w}: default {int(d)} is not the code of a choice")
        lo, hi = num(r["min"]), num(r["max"])
        if lo is None or hi is None or not lo <= d <= hi:
            self.bad(f"{w}: default {d} outside min {r['min']!r} / max {r['max']!r}")
        if num(r["resolution"]) != 1:
            self.bad(f"{w}: a list parameter counts in whole steps (resolution 1)")

    def check_identity(self, t: str, triple, rows: dict[int, dict], lists: dict[int, list]) -> None:
        series, model, rev = triple
        for slot in (0, 1, 2, 3, 4, 200, 204, 205, 206, 207, 801, 939, 941, 942):
            if slot not in rows:
                self.bad(f"{t}: {code(slot)} is missing")
        for slot in (0, 2, 941, 942, *range(631, 637)):
            if slot in rows and not rows[slot]["Extra"]:
                self.bad(f"{t}: {code(slot)} must be a list parameter")
        for slot in (939, 941, 942, *range(631, 637)):
            if slot in rows and not rows[slot]["ReadOnly"]:
                self.bad(f"{t}: {code(slot)} is reported by the drive and must be read-only")
        if 939 in rows:
            r = rows[939]
            if r["Extra"]:
                self.bad(f"{t}: P9.39 is a number shown with two decimals, not a list")
            if num(r["resolution"]) != Decimal("0.01"):
                self.bad(f"{t}: P9.39 resolution must be 0.01")
            if num(r["default"]) != Decimal(int(rev)) / 100:
                self.bad(f"{t}: P9.39 default {r['default']!r} is not the revision {rev[0]}.{rev[1:]}")
        if 941 in rows and rows[941]["Extra"]:
            texts = [s for _, s in lists.get(941, [])]
            d = int(num(rows[941]["default"]) or -1)
            if d != int(series):
                self.bad(f"{t}: P9.41 default {d} is not the series number {int(series)}")
            elif d < len(texts) and texts[d][4:] != self.series_name.get(series):
                self.bad(f"{t}: P9.41 line {texts[d]!r} does not read {self.series_name.get(series)!r} "
                         f"from its fifth character")
        if 942 in rows and rows[942]["Extra"]:
            texts = [s for _, s in lists.get(942, [])]
            d = int(num(rows[942]["default"]) or -1)
            if d != int(model):
                self.bad(f"{t}: P9.42 default {d} is not the model code {model}")
            elif d < len(texts) and texts[d][4:] != self.model_name.get((series, model)):
                self.bad(f"{t}: P9.42 line {texts[d]!r} does not show the model name from its fifth character")
            for text in texts:
                if len(text) < 7 or text[6] != series[1] or not text[3:].startswith(" VQ"):
                    self.bad(f"{t}: P9.42 line {text!r}: from the fourth character ' VQ' and the series "
                             f"digit {series[1]} as the seventh character are expected")

    def check_rule_defaults(self, t: str, rows: dict[int, dict]) -> None:
        def v(slot):
            return num(rows[slot]["default"]) if slot in rows else None

        pairs = [(206, 204), (204, 2), (207, 205), (205, 0), (616, 615), (317, 1), (3, 4)]
        pairs += [(s, 701) for s in range(710, 718)]
        for low, high in pairs:
            a, b = v(low), v(high)
            if a is not None and b is not None and a > b:
                self.bad(f"{t}: default of {code(low)} ({a}) above that of {code(high)} ({b})")
        if v(400) is not None and v(413) is not None and v(400) == v(413):
            self.bad(f"{t}: P4.00 and P4.13 default to the same source")
        if v(700) is not None and v(400) is not None and v(700) > 0 and v(400) > 1:
            self.bad(f"{t}: PID enabled by default while P4.00 is not 00 or 01")
        for s in range(302, 311):
            if v(s) in (14, 15, 16) and v(400) != 1:
                self.bad(f"{t}: {code(s)} selects a speed by default but P4.00 is not 01")
        series = t[:2]
        want = VF_DEFAULTS.get(series)
        if want:
            for slot, value in zip((204, 205, 206, 207), want):
                if slot in rows and v(slot) != Decimal(value):
                    self.bad(f"{t}: {code(slot)} default {v(slot)} is not the series' custom-curve value {value}")

    # ------------------------------------------------------------------ settings
    def check_settings(self) -> None:
        con = self.con
        rows = con.execute("SELECT Code, Address, Baud, BaudDefault, Bits, Parity, StopBit, Description,"
                           " ProtocolDefault FROM tblComSet ORDER BY Code").fetchall()
        protocols = [r for r in rows if r[7] not in (None, "")]
        if len(protocols) != 6:
            self.bad(f"tblComSet: {len(protocols)} protocol rows, expected 6")
        for r, (bits, parity, stop) in zip(protocols, PROTOCOLS):
            got = (str(r[4] or "")[:1], str(r[5] or "")[:1].upper(), str(r[6] or "")[:1])
            if got != (bits, parity, stop):
                self.bad(f"tblComSet: protocol row {r[0]} is {got}, expected {(bits, parity, stop)} at this position")
        if sum(1 for r in protocols if r[8] == 1) != 1:
            self.bad("tblComSet: exactly one protocol row must be the default")
        bauds = [(str(r[2]), r[3]) for r in rows if r[2] not in (None, "")]
        if [b for b, _ in bauds] != ["4800", "9600", "19200", "38400"]:
            self.bad(f"tblComSet: baud choices {[b for b, _ in bauds]}, expected 4800, 9600, 19200, 38400")
        if [b for b, d in bauds if d == 1] != ["19200"]:
            self.bad("tblComSet: 19200 must be the only default baud rate")
        r99 = [r for r in rows if r[0] == 99]
        if not r99 or str(r99[0][1]) != "1":
            self.bad("tblComSet: the row with Code 99 must hold the default node address \"1\"")
        opc = con.execute("SELECT ProgID FROM tblOPCSevers").fetchall()
        if not opc or any(not (p and str(p).strip()) for (p,) in opc):
            self.bad("tblOPCSevers: needs at least one server identifier, none empty")
        for port, device in con.execute("SELECT Port, Device FROM tblComPorts ORDER BY Port").fetchall():
            if not isinstance(port, int) or not 1 <= port <= 256:
                self.bad(f"tblComPorts: port {port!r} is not Com 1 to Com 256")
            if not isinstance(device, str) or not device.strip() or device != device.strip():
                self.bad(f"tblComPorts: Com {port} has no usable device ({device!r})")
        ver = con.execute("SELECT * FROM tblDBVER ORDER BY Version").fetchall()
        if not ver:
            self.bad("tblDBVER: no version history")
        else:
            dates = [r[1] for r in ver]
            if dates != sorted(dates):
                self.bad("tblDBVER: versions in text order are not in release order")
        ci = con.execute("SELECT QuickScreen FROM tblCustInfo WHERE RecNum = 1").fetchall()
        if ci != [(1,)]:
            self.bad(f"tblCustInfo: the row RecNum 1 must exist once with QuickScreen 1, found {ci}")

    def check_query_plan(self) -> None:
        triple = next(iter(sorted(self.triples)), ("01", "01", "104"))
        plan = " ".join(str(r) for r in self.con.execute(
            "EXPLAIN QUERY PLAN SELECT * FROM qryTabParams WHERE Series = ? AND Model = ? AND REV = ?"
            " ORDER BY SortOrder", triple))
        if "INDEX" not in plan.upper() or "TEMP B-TREE" in plan.upper():
            self.bad(f"loading one model's rows does not use an index in SortOrder: {plan}")
        plan = " ".join(str(r) for r in self.con.execute(
            "EXPLAIN QUERY PLAN SELECT * FROM qryExtraData WHERE Series = ? AND Model = ? AND Parameter = ?"
            " AND REV = ?", (triple[0], triple[1], "0", triple[2])))
        if "INDEX" not in plan.upper():
            self.bad(f"loading one list's choices does not use an index: {plan}")


def check(path: str) -> list[str]:
    return Checker(path).run()


def main(argv: list[str]) -> int:
    if len(argv) != 2:
        print("usage: check_catalogue.py <path to VQ.vqd>", file=sys.stderr)
        return 2
    problems = check(argv[1])
    if problems:
        print(f"{argv[1]}: {len(problems)} problem(s):", file=sys.stderr)
        for p in problems:
            print(f"  {p}", file=sys.stderr)
        return 1
    print(f"{argv[1]}: catalogue is consistent")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
