#!/usr/bin/python3
"""Build the parameter catalogue VQ.vqd from its readable source.

    generate.py --source data/catalogue --output <dir>/VQ.vqd [--manual <file>.md]

The source is TOML: models.toml (series, models, revisions), rules.toml (which slots
trigger the editor's dependency rules per series and revision), settings.toml
(connection choices, OPC servers, catalogue history, installation row) and one file per
parameter group (group0.toml ... group10.toml). Every inconsistency in the source ends
the run with a message naming the parameter and the drive it concerns; nothing is written
then. The catalogue is written to a temporary file beside the target and renamed over it.
"""

from __future__ import annotations

import argparse
import ast
import os
import re
import sqlite3
import sys
import tomllib
from dataclasses import dataclass, field
from decimal import ROUND_HALF_EVEN, Decimal
from pathlib import Path

# Slots the configuration editor has fields for, per group: (first, last, list slots).
EDITOR_SLOTS = {
    0: (0, 7, {0, 2, 5}),
    1: (100, 122, {100, 107}),
    2: (200, 210, {200, 208, 210}),
    3: (300, 331, set(range(300, 315)) | {331}),
    4: (400, 418, {400, 401, 404, 405, 411, 413, 414, 418}),
    5: (500, 515, set()),
    6: (600, 637, set(range(600, 608)) | set(range(630, 637))),
    7: (700, 728, {700, 702, 704, 727}),
    8: (800, 802, {800, 802}),
    9: (900, 942, set(range(900, 905)) | {907, 908} | set(range(927, 932)) | set(range(939, 943))),
    10: (1000, 1005, {1001, 1005}),
}
# Lists whose value is the text of the chosen line rather than its position.
TEXT_VALUE_SLOTS = {0, 2}
# Multi-function input lists whose last line stands for the value 99.
CODE99_SLOTS = set(range(302, 311))
INT16_MIN, INT16_MAX = -32768, 32767
# The program reads 32766 from a failed read, so no parameter may hold it (or more).
UPLOAD_ERROR_VALUE = 32766


# A serial device: an absolute path without blanks (/dev/ttyUSB0, /dev/serial/by-id/...), or a
# port name of the kind other systems use (COM3).
DEVICE_NAME = re.compile(r"/\S+|COM[1-9][0-9]{0,2}")


class SourceError(Exception):
    pass


def fail(msg: str) -> None:
    raise SourceError(msg)


def code_of(slot: int) -> str:
    return f"P{slot // 100}.{slot % 100:02d}"


def dec(value) -> Decimal:
    if isinstance(value, bool):
        fail(f"a Boolean where a number belongs: {value!r}")
    if isinstance(value, float):
        return Decimal(repr(value))
    return Decimal(value)


def decimals_of(resolution: Decimal) -> int:
    return max(0, -resolution.normalize().as_tuple().exponent)


def fmt(value: Decimal, resolution: Decimal) -> str:
    d = decimals_of(resolution)
    return f"{value.quantize(Decimal(1).scaleb(-d)):f}" if d else f"{value.to_integral_value():f}"


def sql_number(value: Decimal):
    """INTEGER when integral, REAL otherwise."""
    if value == value.to_integral_value():
        return int(value)
    return float(value)


# --------------------------------------------------------------------------------------
# Small arithmetic expressions for model-dependent values: "=rated_current * 1.5".

_ALLOWED_FUNCS = {"min": min, "max": max, "round": round}


def evaluate(expr: str, names: dict[str, Decimal], where: str) -> Decimal:
    try:
        tree = ast.parse(expr, mode="eval")
    except SyntaxError as exc:
        fail(f"{where}: cannot read the expression {expr!r}: {exc.msg}")

    def ev(node):
        if isinstance(node, ast.Expression):
            return ev(node.body)
        if isinstance(node, ast.Constant) and isinstance(node.value, (int, float)):
            return dec(node.value)
        if isinstance(node, ast.Name):
            if node.id not in names:
                fail(f"{where}: unknown name {node.id!r} in {expr!r} (known: {', '.join(sorted(names))})")
            return names[node.id]
        if isinstance(node, ast.BinOp) and isinstance(node.op, (ast.Add, ast.Sub, ast.Mult, ast.Div)):
            a, b = ev(node.left), ev(node.right)
            if isinstance(node.op, ast.Add):
                return a + b
            if isinstance(node.op, ast.Sub):
                return a - b
            if isinstance(node.op, ast.Mult):
                return a * b
            return a / b
        if isinstance(node, ast.UnaryOp) and isinstance(node.op, ast.USub):
            return -ev(node.operand)
        if (isinstance(node, ast.Call) and isinstance(node.func, ast.Name)
                and node.func.id in _ALLOWED_FUNCS and not node.keywords):
            args = [ev(a) for a in node.args]
            if node.func.id == "round":
                return args[0].quantize(Decimal(1).scaleb(-int(args[1])) if len(args) > 1 else Decimal(1),
                                        rounding=ROUND_HALF_EVEN)
            return dec(_ALLOWED_FUNCS[node.func.id](*args))
        fail(f"{where}: the expression {expr!r} may use numbers, names, + - * /, min, max and round only")

    return ev(tree)


# --------------------------------------------------------------------------------------
# Source model

@dataclass
class Revision:
    rev: str
    date: str


@dataclass
class Model:
    series: str
    code: str
    name: str
    volts: int
    phases: int
    kw: Decimal
    hp: Decimal
    current: Decimal
    frame: str = ""

    def names(self, rev: str) -> dict[str, Decimal]:
        return {
            "rated_current": self.current,
            "kw": self.kw,
            "hp": self.hp,
            "volts": Decimal(self.volts),
            "phases": Decimal(self.phases),
            "series": Decimal(int(self.series)),
            "model": Decimal(int(self.code)),
            "rev": Decimal(int(rev)),
        }


@dataclass
class Series:
    code: str
    name: str
    revisions: list[Revision]
    models: list[Model]

    def rev_index(self, rev: str, where: str) -> int:
        for i, r in enumerate(self.revisions):
            if r.rev == rev:
                return i
        fail(f"{where}: series {self.code} has no revision {rev!r} "
             f"(it has {', '.join(r.rev for r in self.revisions)})")


@dataclass
class Row:
    series: str
    model: str
    rev: str
    slot: int
    minimum: Decimal | None
    maximum: Decimal | None
    default: Decimal | str | None
    resolution: Decimal
    readonly: bool
    extra: bool
    dependent: bool
    tooltip: str
    description: str
    choices: list[str] = field(default_factory=list)
    unit: str = ""
    caption: str = ""


PARAM_KEYS = {"no", "caption", "unit", "tip", "series", "since", "until", "min", "max", "default",
              "resolution", "readonly", "choices", "code99", "values", "variant", "add_choices",
              "generated_list", "label"}
VARIANT_KEYS = {"when", "min", "max", "default", "resolution", "readonly", "choices", "add_choices",
                "code99", "values", "caption", "tip", "unit", "absent"}
WHEN_KEYS = {"series", "since", "until", "volts", "phases", "models", "no"}


def as_list(value) -> list:
    return value if isinstance(value, list) else [value]


class Catalogue:
    def __init__(self, source: Path):
        self.source = source
        self.series: dict[str, Series] = {}
        self.groups: dict[int, dict] = {}
        self.rules: dict = {}
        self.settings: dict = {}
        self.rows: list[Row] = []
        self.problems: list[str] = []

    # ---------------------------------------------------------------- loading
    def load_toml(self, name: str) -> dict:
        path = self.source / name
        try:
            with open(path, "rb") as f:
                return tomllib.load(f)
        except FileNotFoundError:
            fail(f"{path}: missing")
        except tomllib.TOMLDecodeError as exc:
            fail(f"{path}: {exc}")

    def load(self) -> None:
        models = self.load_toml("models.toml")
        for code, s in sorted(models.get("series", {}).items()):
            where = f"models.toml series {code}"
            if not re.fullmatch(r"0[1-9]", code):
                fail(f"{where}: a series code is 0 and one digit")
            revs = [Revision(str(r["rev"]), str(r["date"])) for r in s["revisions"]]
            for r in revs:
                if not re.fullmatch(r"\d{3}", r.rev):
                    fail(f"{where}: revision {r.rev!r} is not three digits")
                if not re.fullmatch(r"\d{4}-\d{2}-\d{2}", r.date):
                    fail(f"{where}: revision {r.rev} date {r.date!r} is not yyyy-mm-dd")
            if [r.rev for r in revs] != sorted(r.rev for r in revs) or len({r.rev for r in revs}) != len(revs):
                fail(f"{where}: revisions must be listed once each, oldest first")
            if [r.date for r in revs] != sorted(r.date for r in revs):
                fail(f"{where}: a later revision cannot be released before an earlier one")
            ms = []
            for m in s["model"]:
                mw = f"{where} model {m.get('code')!r}"
                model = Model(code, str(m["code"]), str(m["name"]), int(m["volts"]), int(m["phases"]),
                              dec(m["kw"]), dec(m["hp"]), dec(m["current"]), str(m.get("frame", "")))
                if not re.fullmatch(r"\d{2}", model.code):
                    fail(f"{mw}: a model code is two digits")
                if not model.name.startswith(f"VQ{int(code)}"):
                    fail(f"{mw}: the model name {model.name!r} must begin with VQ{int(code)}")
                if "@" in model.name or "'" in model.name:
                    fail(f"{mw}: the model name may not hold '@' or an apostrophe")
                if model.volts not in (230, 460) or model.phases not in (1, 3):
                    fail(f"{mw}: supply must be 230 or 460 V, 1 or 3 phases")
                ms.append(model)
            if len({m.code for m in ms}) != len(ms):
                fail(f"{where}: duplicate model code")
            self.series[code] = Series(code, str(s["name"]), revs, ms)
        names = [m.name for s in self.series.values() for m in s.models]
        dup = {n for n in names if names.count(n) > 1}
        if dup:
            fail(f"models.toml: model names must be unique across all series: {sorted(dup)}")
        short = [n[:8] for n in names]
        dup = {n for n in short if short.count(n) > 1}
        if dup:
            fail(f"models.toml: the first 8 characters of model names must tell models apart: {sorted(dup)}")

        self.rules = self.load_toml("rules.toml")
        self.settings = self.load_toml("settings.toml")
        for g in range(0, 11):
            path = self.source / f"group{g}.toml"
            if path.exists():
                data = self.load_toml(path.name)
                if data.get("group") != g:
                    fail(f"{path.name}: 'group' must be {g}")
                self.groups[g] = data

    # ---------------------------------------------------------------- rules
    def dependent_slots(self, series: str, rev: str) -> set[int]:
        slots: set[int] = set()
        for sel in self.rules.get("selection", []):
            if sel["series"] == series and rev in sel["revs"]:
                for name in sel["sets"]:
                    rule_set = self.rules["set"].get(name)
                    if rule_set is None:
                        fail(f"rules.toml: unknown rule set {name!r}")
                    slots.update(int(s) for s in rule_set["triggers"])
        return slots

    # ---------------------------------------------------------------- parameters
    def applies(self, when: dict, series: str, model: Model, rev: str, where: str, no: int = -1) -> bool:
        unknown = set(when) - WHEN_KEYS
        if unknown:
            fail(f"{where}: unknown condition(s) {sorted(unknown)}")
        s = self.series[series]
        if "series" in when and series not in as_list(when["series"]):
            return False
        if "no" in when and no not in as_list(when["no"]):
            return False
        ri = s.rev_index(rev, where)
        for key, cmp in (("since", lambda a, b: a >= b), ("until", lambda a, b: a <= b)):
            if key in when:
                bound = when[key]
                if isinstance(bound, dict):
                    if series not in bound:
                        continue
                    bound = bound[series]
                if not cmp(ri, s.rev_index(str(bound), where)):
                    return False
        if "volts" in when and model.volts not in as_list(when["volts"]):
            return False
        if "phases" in when and model.phases not in as_list(when["phases"]):
            return False
        if "models" in when:
            wanted = as_list(when["models"])
            if f"{series}:{model.code}" not in wanted and model.name not in wanted:
                return False
        return True

    def resolve_number(self, raw, names, resolution: Decimal, where: str, what: str) -> Decimal | None:
        if raw is None:
            return None
        if isinstance(raw, str):
            if not raw.startswith("="):
                fail(f"{where}: {what} {raw!r}: a text value here must be an expression beginning with '='")
            value = evaluate(raw[1:], names, f"{where} {what}")
            # Values worked out from a rating are put on the parameter's grid.
            steps = (value / resolution).quantize(Decimal(1), rounding=ROUND_HALF_EVEN)
            return steps * resolution
        return dec(raw)

    def build(self) -> None:
        for g, data in sorted(self.groups.items()):
            group_series = as_list(data.get("series", list(self.series)))
            seen: set[int] = set()
            for p in self.expand(g, data.get("param", [])):
                no = p.get("no")
                if not isinstance(no, int) or not 0 <= no <= 99:
                    fail(f"group{g}.toml: a parameter without a valid 'no' (0 to 99): {p.get('caption')!r}")
                slot = g * 100 + no
                where = f"group{g}.toml {code_of(slot)}"
                if slot in seen:
                    fail(f"{where}: defined twice; put its differences into variants")
                seen.add(slot)
                unknown = set(p) - PARAM_KEYS
                if unknown:
                    fail(f"{where}: unknown key(s) {sorted(unknown)}")
                first, last, lists = EDITOR_SLOTS[g]
                if not first <= slot <= last:
                    fail(f"{where}: the editor has no field for this slot (group {g} has "
                         f"{code_of(first)} to {code_of(last)})")
                for series in as_list(p.get("series", group_series)):
                    if series not in group_series:
                        fail(f"{where}: series {series} does not have group {g}")
                    s = self.series[series]
                    for model in s.models:
                        for r in s.revisions:
                            row = self.resolve(p, g, slot, series, model, r.rev, where, lists)
                            if row is not None:
                                self.rows.append(row)

    @staticmethod
    def expand(g: int, params: list[dict]) -> list[dict]:
        """A definition shared by several numbers ("no = [2, 3, 4]") gives one parameter per
        number; "{label}" in its texts takes that number's entry of "label"."""
        out = []
        for p in params:
            nos = p.get("no")
            if not isinstance(nos, list):
                out.append(p)
                continue
            labels = p.get("label", [str(n) for n in nos])
            if len(labels) != len(nos):
                fail(f"group{g}.toml: 'label' needs one entry per number in {nos}")
            for n, label in zip(nos, labels):
                q = dict(p)
                q["no"] = n
                for key in ("caption", "tip"):
                    if key in q:
                        q[key] = str(q[key]).replace("{label}", str(label))
                q["variant"] = [
                    {k: (str(val).replace("{label}", str(label)) if k in ("caption", "tip") else val)
                     for k, val in v.items()} for v in p.get("variant", [])]
                out.append(q)
        return out

    def resolve(self, p: dict, g: int, slot: int, series: str, model: Model, rev: str,
                where: str, lists: set[int]) -> Row | None:
        if not self.applies({k: p[k] for k in ("since", "until") if k in p}, series, model, rev, where):
            return None
        eff = {k: v for k, v in p.items() if k not in ("variant", "series", "since", "until", "label")}
        for i, v in enumerate(p.get("variant", [])):
            vw = f"{where} variant {i + 1}"
            unknown = set(v) - VARIANT_KEYS
            if unknown:
                fail(f"{vw}: unknown key(s) {sorted(unknown)}")
            if not self.applies(v.get("when", {}), series, model, rev, vw, p["no"]):
                continue
            for k, val in v.items():
                if k == "when":
                    continue
                if k == "add_choices":
                    eff["choices"] = list(eff.get("choices", [])) + list(val)
                else:
                    eff[k] = val
        if eff.get("absent"):
            return None
        drive = f"{where} for series {series} model {model.code} rev {rev}"
        for key in ("caption", "tip"):
            if not str(eff.get(key, "")).strip():
                fail(f"{drive}: '{key}' is missing")
        unit = str(eff.get("unit", ""))
        caption = str(eff["caption"])
        readonly = bool(eff.get("readonly", False))
        names = model.names(rev)
        description = f"{code_of(slot)} - {caption}" + (f" ({unit})" if unit else "")
        tip = str(eff["tip"]).strip()

        if eff.get("generated_list"):
            if slot not in (941, 942):
                fail(f"{drive}: only {code_of(941)} and {code_of(942)} have lists built from models.toml")
            eff["choices"] = ["(built from models.toml)"]
        if "values" in eff or "choices" in eff:
            if slot not in lists:
                fail(f"{drive}: a list parameter in a slot without a drop-down list")
            if "values" in eff:
                if slot not in TEXT_VALUE_SLOTS:
                    fail(f"{drive}: 'values' lists belong to {code_of(0)} and {code_of(2)} only")
                values = [str(x) for x in eff["values"]]
                default = str(eff.get("default"))
                if default not in values:
                    fail(f"{drive}: default {default!r} is not one of the choices {values}")
                nums = [dec(x) for x in values]
                return Row(series, model.code, rev, slot, min(nums), max(nums), default, Decimal(1),
                           readonly, True, False, f"{tip} Choices: {', '.join(values)} {unit}. "
                           f"Default: {default} {unit}.".replace(" .", "."),
                           description, values, unit, caption)
            if slot in TEXT_VALUE_SLOTS:
                fail(f"{drive}: this slot's list holds its values as texts; use 'values'")
            texts = [str(t) for t in eff["choices"]]
            if not texts:
                fail(f"{drive}: an empty list")
            lines = [f"{k:02d}: {t}" for k, t in enumerate(texts)]
            maximum = len(texts) - 1
            if slot in CODE99_SLOTS:
                if "code99" not in eff:
                    fail(f"{drive}: the multi-function input list needs its 'code99' line")
                if len(texts) > 99:
                    fail(f"{drive}: too many choices")
                lines.append(f"99: {eff['code99']}")
                maximum = 99
            elif "code99" in eff:
                fail(f"{drive}: only {code_of(302)} to {code_of(310)} end with the value 99")
            if len(texts) > 100:
                fail(f"{drive}: more than 100 choices cannot carry two-digit codes")
            default = self.resolve_number(eff.get("default"), names, Decimal(1), drive, "default")
            if default is None or default != default.to_integral_value():
                fail(f"{drive}: a list default is the whole number of a choice")
            if not (0 <= default < len(texts) or (slot in CODE99_SLOTS and default == 99)):
                fail(f"{drive}: default {default} is not the code of a choice (0 to {len(texts) - 1})")
            return Row(series, model.code, rev, slot, Decimal(0), Decimal(maximum), default, Decimal(1),
                       readonly, True, False, f"{tip} Default: {lines[-1 if default == 99 else int(default)]}.",
                       description, lines, unit, caption)

        resolution = dec(eff.get("resolution", 1))
        if resolution <= 0 or resolution not in (Decimal("1"), Decimal("0.1"), Decimal("0.01"), Decimal("0.001")):
            fail(f"{drive}: resolution {resolution} is not 1, 0.1, 0.01 or 0.001")
        minimum = self.resolve_number(eff.get("min"), names, resolution, drive, "min")
        maximum = self.resolve_number(eff.get("max"), names, resolution, drive, "max")
        default = self.resolve_number(eff.get("default"), names, resolution, drive, "default")
        if minimum is None or maximum is None or default is None:
            fail(f"{drive}: min, max and default are required")
        if minimum > maximum:
            fail(f"{drive}: min {minimum} is above max {maximum}")
        if not minimum <= default <= maximum:
            fail(f"{drive}: default {default} lies outside {minimum} to {maximum}")
        for what, value in (("min", minimum), ("max", maximum), ("default", default)):
            if value % resolution != 0:
                fail(f"{drive}: {what} {value} is not a multiple of the resolution {resolution}")
            raw = value / resolution
            if not INT16_MIN <= raw <= INT16_MAX:
                fail(f"{drive}: {what} {value} does not fit a 16-bit register at resolution {resolution}")
            if raw >= UPLOAD_ERROR_VALUE:
                fail(f"{drive}: {what} {value} would be read as the upload error value {UPLOAD_ERROR_VALUE}")
        u = f" {unit}" if unit else ""
        tooltip = (f"{tip} Range {fmt(minimum, resolution)} to {fmt(maximum, resolution)}{u}, "
                   f"default {fmt(default, resolution)}{u}.")
        return Row(series, model.code, rev, slot, minimum, maximum, default, resolution, readonly,
                   False, False, tooltip, description, [], unit, caption)

    # ---------------------------------------------------------------- whole-catalogue checks
    def finish(self) -> None:
        by_triple: dict[tuple[str, str, str], dict[int, Row]] = {}
        for row in self.rows:
            by_triple.setdefault((row.series, row.model, row.rev), {})[row.slot] = row
        for series, s in self.series.items():
            for model in s.models:
                for r in s.revisions:
                    triple = (series, model.code, r.rev)
                    rows = by_triple.get(triple)
                    if not rows:
                        fail(f"series {series} model {model.code} rev {r.rev} has no parameters")
                    deps = self.dependent_slots(series, r.rev)
                    for slot, row in rows.items():
                        row.dependent = slot in deps
                    self.identity_lists(series, model, r.rev, rows)
                    self.check_rules(triple, rows)
                    self.check_reference_curve(triple, rows)
        if self.problems:
            fail("\n".join(self.problems))
        self.by_triple = by_triple

    def identity_lists(self, series: str, model: Model, rev: str, rows: dict[int, Row]) -> None:
        """P9.39, P9.41 and P9.42 describe the drive itself and follow from models.toml."""
        where = f"series {series} model {model.code} rev {rev}"
        for slot in (939, 941, 942):
            if slot not in rows:
                self.problems.append(f"{where}: {code_of(slot)} is missing")
        if 939 in rows:
            row = rows[939]
            row.default = Decimal(int(rev)) / 100
            row.tooltip = (f"{row.tooltip.split(' Range')[0]} Range {fmt(row.minimum, row.resolution)} to "
                           f"{fmt(row.maximum, row.resolution)}, this revision reports {fmt(row.default, row.resolution)}.")
            if not (row.minimum <= row.default <= row.maximum) or row.extra or not row.readonly:
                self.problems.append(f"{where}: {code_of(939)} must be a read-only number holding {rev}")
        if 941 in rows:
            row = rows[941]
            digits = sorted(int(c) for c in self.series)
            row.choices = [f"{k:02d}: " + (self.series[f'{k:02d}'].name if f"{k:02d}" in self.series
                                           else "Series not set") for k in range(0, digits[-1] + 1)]
            row.minimum, row.maximum, row.default = Decimal(0), Decimal(len(row.choices) - 1), Decimal(int(series))
        if 942 in rows:
            row = rows[942]
            s = self.series[series]
            top = max(int(m.code) for m in s.models)
            names = {int(m.code): m.name for m in s.models}
            # Line k is "kk: " + model name, so the name starts at the fifth character and the
            # series digit is the seventh.
            row.choices = [f"{k:02d}: " + names.get(k, f"VQ{int(series)} model not set") for k in range(0, top + 1)]
            row.minimum, row.maximum, row.default = Decimal(0), Decimal(top), Decimal(int(model.code))
        for slot in (941, 942):
            if slot in rows:
                row = rows[slot]
                if not (row.extra and row.readonly):
                    self.problems.append(f"{where}: {code_of(slot)} must be a read-only list")
                row.tooltip = f"{row.tooltip.split(' Default:')[0]} Default: {row.choices[int(row.default)]}."

    def value(self, rows: dict[int, Row], slot: int) -> Decimal | None:
        row = rows.get(slot)
        if row is None or row.default is None:
            return None
        return dec(row.default)

    def check_rules(self, triple, rows: dict[int, Row]) -> None:
        """The factory settings must satisfy every relation the editor enforces."""
        where = "series {} model {} rev {}".format(*triple)
        v = lambda s: self.value(rows, s)
        pairs = [
            (206, 204, "P2.06 <= P2.04"), (204, 2, "P2.04 <= P0.02"),
            (207, 205, "P2.07 <= P2.05"), (205, 0, "P2.05 <= P0.00"),
            (616, 615, "P6.16 <= P6.15"), (317, 1, "P3.17 <= P0.01"), (3, 4, "P0.03 <= P0.04"),
        ] + [(s, 701, f"{code_of(s)} <= P7.01") for s in range(710, 718)]
        for low, high, text in pairs:
            a, b = v(low), v(high)
            if a is not None and b is not None and a > b:
                self.problems.append(f"{where}: factory settings break {text} ({a} > {b})")
        if 400 in rows and 413 in rows and v(400) == v(413):
            self.problems.append(f"{where}: P4.00 and P4.13 must default to different sources")
        if 700 in rows and 400 in rows and v(700) > 0 and v(400) > 1:
            self.problems.append(f"{where}: PID enabled by default needs P4.00 at 00 or 01")
        for s in range(302, 311):
            if s in rows and v(s) in (14, 15, 16) and 400 in rows and v(400) != 1:
                self.problems.append(f"{where}: {code_of(s)} selects a speed by default but P4.00 is not 01")

    def check_reference_curve(self, triple, rows: dict[int, Row]) -> None:
        curve = self.rules.get("vf_curve_defaults", {}).get(triple[0])
        if curve is None:
            self.problems.append(f"rules.toml: no V/Hz curve defaults for series {triple[0]}")
            return
        for slot, key in ((204, "P2_04"), (205, "P2_05"), (206, "P2_06"), (207, "P2_07")):
            row = rows.get(slot)
            if row is None:
                self.problems.append("series {} model {} rev {}: ".format(*triple) + f"{code_of(slot)} is missing")
            elif dec(row.default) != dec(curve[key]):
                self.problems.append("series {} model {} rev {}: ".format(*triple)
                                     + f"{code_of(slot)} default {row.default} differs from the "
                                       f"custom-curve default {curve[key]} of the series")

    # ---------------------------------------------------------------- settings
    def check_settings(self) -> None:
        st = self.settings
        comset = st.get("comset", [])
        codes = [int(r["code"]) for r in comset]
        if codes != sorted(set(codes)):
            fail("settings.toml: comset codes must be unique and ascending")
        protocols = [r for r in comset if r.get("description")]
        if len(protocols) != 6:
            fail("settings.toml: the connection window expects exactly six protocol rows")
        expected = [("7", "N", "2"), ("7", "E", "1"), ("7", "O", "1"), ("8", "N", "2"), ("8", "E", "1"), ("8", "O", "1")]
        for row, (bits, parity, stop) in zip(protocols, expected):
            got = (str(row.get("bits", ""))[:1], str(row.get("parity", ""))[:1], str(row.get("stopbit", ""))[:1])
            if got != (bits, parity, stop):
                fail(f"settings.toml: protocol row {row['code']} must be {bits} data bits, parity {parity}, "
                     f"{stop} stop bit(s) at this position")
        if sum(bool(r.get("protocol_default")) for r in protocols) != 1:
            fail("settings.toml: exactly one protocol row is the default")
        bauds = [r for r in comset if r.get("baud")]
        if sum(bool(r.get("baud_default")) for r in bauds) != 1:
            fail("settings.toml: exactly one baud row is the default")
        if not any(int(r["code"]) == 99 and str(r.get("address", "")).isdigit() for r in comset):
            fail("settings.toml: the row with code 99 must hold the default node address")
        versions = [str(v["version"]) for v in st.get("dbver", [])]
        if not versions or versions != sorted(versions) or len(set(versions)) != len(versions):
            fail("settings.toml: catalogue versions must be unique and sort as text in release order")
        if not st.get("opc_server"):
            fail("settings.toml: at least one OPC server is needed")
        seen_ports: set[int] = set()
        for r in st.get("com_port", []):
            port = r.get("port")
            if isinstance(port, bool) or not isinstance(port, int) or not 1 <= port <= 256:
                fail(f"settings.toml: com_port {port!r} is not a port number 1 to 256 (Com 1 to Com 256)")
            unknown = set(r) - {"port", "device"}
            if unknown:
                fail(f"settings.toml: com_port {port}: unknown key(s) {sorted(unknown)}")
            if port in seen_ports:
                fail(f"settings.toml: com_port {port} is mapped twice")
            seen_ports.add(port)
            device = r.get("device")
            if not isinstance(device, str) or not DEVICE_NAME.fullmatch(device):
                fail(f"settings.toml: com_port {port}: device {device!r} is neither an absolute device path"
                     " nor a port name such as COM3")

    # ---------------------------------------------------------------- output
    def write(self, output: Path, schema: str) -> None:
        output.parent.mkdir(parents=True, exist_ok=True)
        tmp = output.with_name(output.name + f".tmp{os.getpid()}")
        if tmp.exists():
            tmp.unlink()
        try:
            con = sqlite3.connect(tmp)
            con.executescript(schema)
            model_cols = [r[1] for r in con.execute("PRAGMA table_info(tblDriveModels)")]
            extra_cols = "PowerKW" in model_cols
            for s in self.series.values():
                for m in s.models:
                    for r in s.revisions:
                        if extra_cols:
                            con.execute("INSERT INTO tblDriveModels (SeriesCode, Series, ModelCode, Model, Rev, RevDate,"
                                        " SupplyVoltage, SupplyPhases, PowerKW, PowerHP, RatedCurrent)"
                                        " VALUES (?,?,?,?,?,?,?,?,?,?,?)",
                                        (s.code, s.name, m.code, m.name, r.rev, r.date, m.volts, m.phases,
                                         float(m.kw), float(m.hp), float(m.current)))
                        else:
                            con.execute("INSERT INTO tblDriveModels (SeriesCode, Series, ModelCode, Model, Rev, RevDate)"
                                        " VALUES (?,?,?,?,?,?)", (s.code, s.name, m.code, m.name, r.rev, r.date))
            params, extras = [], []
            for triple in sorted(self.by_triple):
                rows = self.by_triple[triple]
                for order, slot in enumerate(sorted(rows)):
                    row = rows[slot]
                    default = row.default if isinstance(row.default, str) else sql_number(row.default)
                    params.append((row.series, row.model, row.rev, str(slot), str(slot // 100),
                                   (slot // 100) * 256 + slot % 100 + 1, sql_number(row.minimum),
                                   sql_number(row.maximum), default, float(row.resolution), int(row.dependent),
                                   int(row.readonly), int(row.extra), row.tooltip, row.description, order))
                    for pos, text in enumerate(row.choices):
                        extras.append((row.series, row.model, row.rev, str(slot), pos, text))
            con.executemany('INSERT INTO tblDriveParameters (Series, Model, Rev, Parameter, P, Address, min, max,'
                            ' "default", resolution, Dependent, ReadOnly, Extra, ToolTipText, Description, SortOrder)'
                            ' VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)', params)
            con.executemany("INSERT INTO tblExtraData (Series, Model, Rev, Parameter, Position, Setting)"
                            " VALUES (?,?,?,?,?,?)", extras)
            st = self.settings
            for r in st["comset"]:
                con.execute("INSERT INTO tblComSet (Code, Address, Baud, BaudDefault, Bits, Parity, StopBit,"
                            " Description, ProtocolDefault) VALUES (?,?,?,?,?,?,?,?,?)",
                            (int(r["code"]), r.get("address"), r.get("baud"), int(bool(r.get("baud_default"))),
                             r.get("bits"), r.get("parity"), r.get("stopbit"), r.get("description"),
                             int(bool(r.get("protocol_default")))))
            opc_cols = [r[1] for r in con.execute("PRAGMA table_info(tblOPCSevers)")]
            for r in st["opc_server"]:
                if "EndpointUrl" in opc_cols:
                    con.execute("INSERT INTO tblOPCSevers (ProgID, EndpointUrl) VALUES (?,?)",
                                (r["progid"], r.get("endpoint")))
                else:
                    con.execute("INSERT INTO tblOPCSevers (ProgID) VALUES (?)", (r["progid"],))
            for r in st.get("com_port", []):
                con.execute("INSERT INTO tblComPorts (Port, Device) VALUES (?,?)", (r["port"], r["device"]))
            for r in st["dbver"]:
                con.execute("INSERT INTO tblDBVER (Version, Released, Notes) VALUES (?,?,?)",
                            (str(r["version"]), str(r["released"]), r.get("notes")))
            for r in st["custinfo"]:
                con.execute("INSERT INTO tblCustInfo (RecNum, QuickScreen) VALUES (?,?)",
                            (int(r["recnum"]), int(bool(r["quickscreen"]))))
            con.commit()
            con.execute("ANALYZE")
            con.commit()
            con.close()
            os.replace(tmp, output)
        finally:
            if tmp.exists():
                tmp.unlink()


def main(argv=None) -> int:
    ap = argparse.ArgumentParser(description="Build the VQ parameter catalogue from its source.")
    ap.add_argument("--source", required=True, type=Path, help="folder holding the TOML source and schema.sql")
    ap.add_argument("--output", required=True, type=Path, help="the VQ.vqd to write")
    ap.add_argument("--manual", type=Path, help="write the Markdown parameter reference here")
    args = ap.parse_args(argv)
    try:
        cat = Catalogue(args.source)
        cat.load()
        cat.build()
        cat.finish()
        cat.check_settings()
        schema_path = args.source / "schema.sql"
        try:
            schema = schema_path.read_text(encoding="utf-8")
        except FileNotFoundError:
            fail(f"{schema_path}: missing")
        cat.write(args.output, schema)
        if args.manual:
            sys.path.insert(0, str(Path(__file__).resolve().parent))
            from manual import write_manual
            write_manual(cat, args.manual)
    except SourceError as exc:
        print(f"generate.py: catalogue source is inconsistent:\n{exc}", file=sys.stderr)
        return 1
    except (KeyError, TypeError, ValueError) as exc:
        print(f"generate.py: catalogue source is incomplete or malformed: {exc!r}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
