"""The "Parameter reference" chapter of the user manual, written from the built rows.

Per series and group: one table line per parameter, then the choices of the list
parameters and every difference between models and firmware revisions.
"""

from __future__ import annotations

import os
from collections import OrderedDict
from pathlib import Path


def _code(slot: int) -> str:
    return f"P{slot // 100}.{slot % 100:02d}"


def _rev(rev: str) -> str:
    return f"{rev[0]}.{rev[1:]}"


def _num(value, resolution) -> str:
    from generate import fmt, dec
    return fmt(dec(value), dec(resolution))


def _range(row) -> str:
    if row.choices and row.slot in (0, 2):
        return ", ".join(row.choices)
    if row.choices:
        last = row.choices[-1][:2]
        return f"00 to {last}"
    return f"{_num(row.minimum, row.resolution)} to {_num(row.maximum, row.resolution)}"


def _default(row) -> str:
    if isinstance(row.default, str):
        return row.default
    if row.choices:
        return f"{int(row.default):02d}"
    return _num(row.default, row.resolution)


def _signature(row):
    return (_range(row), _default(row), str(row.resolution), row.unit, row.readonly, tuple(row.choices), row.caption)


def _revs_text(revs: list[str], all_revs: list[str]) -> str:
    if revs == all_revs:
        return "all"
    if revs == all_revs[all_revs.index(revs[0]):]:
        return f"from {_rev(revs[0])}"
    if revs == all_revs[: len(revs)]:
        return f"up to {_rev(revs[-1])}"
    return ", ".join(_rev(r) for r in revs)


def _who(pairs: set, models, all_revs: list[str]) -> str:
    """Say briefly which (model, revision) pairs a variant covers."""
    by_model: OrderedDict[str, list[str]] = OrderedDict()
    for m in models:
        revs = [r for r in all_revs if (m.code, r) in pairs]
        if revs:
            by_model[m.code] = revs
    rev_sets = {tuple(v) for v in by_model.values()}
    names = {m.code: m.name[:8] for m in models}
    if len(rev_sets) == 1:
        revs = list(next(iter(rev_sets)))
        who = "all models" if len(by_model) == len(models) else ", ".join(names[c] for c in by_model)
        rt = _revs_text(revs, all_revs)
        return who if rt == "all" else f"{who}, revisions {rt}"
    return "; ".join(f"{names[c]} revisions {_revs_text(r, all_revs)}" for c, r in by_model.items())


def _merge(items):
    """Join neighbouring parameters that share the same text (P3.02 to P3.10)."""
    out = []
    for slot, caption, body in items:
        if out and out[-1][2] == body and out[-1][0][-1] + 1 == slot:
            out[-1][0].append(slot)
            if out[-1][1] != caption:
                out[-1][1] = ""
        else:
            out.append([[slot], caption, body])
    return out


def _span(slots: list[int]) -> str:
    return _code(slots[0]) if len(slots) == 1 else f"{_code(slots[0])} to {_code(slots[-1])}"


def write_manual(cat, path: Path) -> None:
    lines = ["# Parameter reference", "",
             "Every parameter of every VQ drive that Velmont knows, per series and parameter group: "
             "its caption, range, factory setting (default), unit and choices. Values are in display units. "
             "A parameter marked read-only is reported by the drive and is not written by a download. "
             "Where models or firmware revisions differ, the differences follow the group's table.", ""]
    for scode, s in cat.series.items():
        all_revs = [r.rev for r in s.revisions]
        lines += [f"## {s.name}", "",
                  f"Firmware revisions: {', '.join(_rev(r) + ' (' + rv.date + ')' for r, rv in zip(all_revs, s.revisions))}.", "",
                  "| Model code | Model | Supply | Power | Rated current |", "|---|---|---|---|---|"]
        for m in s.models:
            lines.append(f"| {m.code} | {m.name.split(' - ')[0]} | {m.volts} V {m.phases}-phase | "
                         f"{m.kw} kW / {m.hp} HP | {m.current} A |")
        lines.append("")
        per_slot: dict[int, dict] = {}
        for (ser, model, rev), rows in cat.by_triple.items():
            if ser != scode:
                continue
            for slot, row in rows.items():
                per_slot.setdefault(slot, {})[(model, rev)] = row
        for g in sorted({slot // 100 for slot in per_slot}):
            title = cat.groups[g].get("title", f"Group {g}")
            lines += [f"### Group {g}: {title}", "",
                      "| Parameter | Caption | Range | Default | Unit | Revisions | Access |",
                      "|---|---|---|---|---|---|---|"]
            notes, choice_blocks = [], []
            for slot in sorted(s_ for s_ in per_slot if s_ // 100 == g):
                cells = per_slot[slot]
                revs = [r for r in all_revs if any(k[1] == r for k in cells)]
                sigs: OrderedDict = OrderedDict()
                for m in s.models:
                    for r in all_revs:
                        row = cells.get((m.code, r))
                        if row is not None:
                            sigs.setdefault(_signature(row), set()).add((m.code, r))
                latest = cells[max(cells, key=lambda k: (all_revs.index(k[1]), k[0]))]
                first = list(sigs)
                fields = list(zip(*first))
                rng = _range(latest) if len(set(fields[0])) == 1 else "by model/revision"
                dft = _default(latest) if len(set(fields[1])) == 1 else "by model/revision"
                if slot == 939:
                    dft = "the drive's revision"
                if slot == 942:
                    dft = "the model's code"
                access = "read-only" if latest.readonly else "read/write"
                rv = _revs_text(revs, all_revs)
                models_present = {k[0] for k in cells}
                if len(models_present) < len(s.models):
                    rv += " (" + ", ".join(m.name[:8] for m in s.models if m.code in models_present) + ")"
                lines.append(f"| {_code(slot)} | {latest.caption} | {rng} | {dft} | {latest.unit or '-'} | {rv} | {access} |")
                if len(sigs) > 1 and slot not in (939, 942):
                    vary_range, vary_default = len(set(fields[0])) > 1, len(set(fields[1])) > 1
                    vary_choices = len(set(fields[5])) > 1
                    base = min(fields[5], key=len)
                    variants = []
                    for sig, pairs in sigs.items():
                        rng_, dft_, res_, unit_, ro_, choices_, caption_ = sig
                        parts = []
                        if vary_range and not (vary_choices and slot in (0, 2)):
                            parts.append(f"range {rng_}")
                        if vary_default:
                            parts.append(f"default {dft_}")
                        if vary_choices and choices_ != base:
                            if choices_[:len(base)] == base or (slot in range(302, 311)
                                                                 and choices_[:len(base) - 1] == base[:-1]):
                                added = [c for c in choices_ if c not in base]
                                parts.append("adds " + "; ".join(added))
                            else:
                                parts.append("choices " + ", ".join(choices_))
                        if parts:
                            variants.append(f"{_who(pairs, s.models, all_revs)}: {', '.join(parts)}")
                    if variants:
                        notes.append((slot, "; ".join(variants).rstrip(".") + "."))
                if latest.choices and slot not in (0, 2):
                    choice_blocks.append((slot, latest.caption, tuple(latest.choices)))
            lines.append("")
            if choice_blocks:
                lines += ["Choices (latest revision):", ""]
                for slots, caption, choices in _merge(choice_blocks):
                    name = f" {caption}" if caption else ""
                    lines.append(f"- {_span(slots)}{name}: " + "; ".join(choices).rstrip(".") + ".")
                lines.append("")
            if notes:
                lines += ["Differences between models and revisions:", ""]
                for slots, _, text in _merge([(slot, "", text) for slot, text in notes]):
                    lines.append(f"- {_span(slots)}: {text}")
                lines.append("")
    path.parent.mkdir(parents=True, exist_ok=True)
    tmp = path.with_name(path.name + f".tmp{os.getpid()}")
    tmp.write_text("\n".join(lines) + "\n", encoding="utf-8")
    os.replace(tmp, path)
