#!/usr/bin/env python3
"""The published scenario schema (docs/scenario.schema.json) against the player.

Every scenario under examples/ and tests/ that the player reads and checks
(exit 0 or 1) must be valid under the schema; every file of tests/schema/bad
must be refused by both the player (exit 2) and the schema. Files read with
YAML's base loader, so that every scalar is the text the player reads.

Usage: check_scenarios.py SOURCE_DIR TQPLAYER MODULE
"""
import json
import pathlib
import re
import subprocess
import sys

import jsonschema
import yaml


def load(path):
    with open(path, encoding="utf-8") as f:
        return yaml.load(f, Loader=yaml.BaseLoader)


def player_exit(player, module, path):
    run = subprocess.run([player, module, str(path)], capture_output=True, timeout=120)
    return run.returncode, run.stderr.decode(errors="replace")


def schema_errors(validator, path):
    try:
        document = load(path)
    except yaml.YAMLError as e:
        return [f"not YAML: {e}".splitlines()[0]]
    return [f"{'/'.join(map(str, e.absolute_path))}: {e.message}"
            for e in validator.iter_errors(document)]


def whole_number_faults(schema):
    """Each whole-number definition states its range twice: as minimum and
    maximum for JSON numbers, and as a pattern for the text YAML gives. The
    two must agree at the edges, in every form the player reads (decimal,
    leading zeros, a sign, 0x hex in either case)."""
    faults = []
    for name, definition in schema["$defs"].items():
        forms = definition.get("anyOf", [])
        ranges = [f for f in forms if f.get("type") == "integer" and "maximum" in f]
        patterns = [f["pattern"] for f in forms if f.get("type") == "string" and "pattern" in f]
        if not ranges or not patterns:
            continue
        low, high = ranges[0]["minimum"], ranges[0]["maximum"]
        for value in {low - 1, low, low + 1, high - 1, high, high + 1, 0, 10 * high + 9}:
            texts = [str(value), f"00{value}", hex(value), f"0X{value:08x}"] if value >= 0 else \
                [str(value), f"-0x{-value:X}"]
            if value > 0:
                texts.append(f"+{value}")
            for text in texts:
                held = re.fullmatch(patterns[0], text) is not None
                if held != (low <= value <= high):
                    faults.append(f"$defs/{name}: the pattern {'takes' if held else 'refuses'} "
                                  f"{text!r}, the range is {low} to {high}")
        for text in ("0o7", "1e3", "1.0", "0x", ""):
            if re.fullmatch(patterns[0], text):
                faults.append(f"$defs/{name}: the pattern takes {text!r}, not a whole number")
    return faults


def main():
    source, player, module = pathlib.Path(sys.argv[1]), sys.argv[2], sys.argv[3]
    schema = json.loads((source / "docs" / "scenario.schema.json").read_text())
    jsonschema.Draft202012Validator.check_schema(schema)
    validator = jsonschema.Draft202012Validator(schema)
    faults = whole_number_faults(schema)

    bad_dir = source / "tests" / "schema" / "bad"
    scenarios = sorted(p for d in ("examples", "tests") for p in (source / d).rglob("*.yaml")
                       if bad_dir not in p.parents)
    checked = 0
    for path in scenarios:
        code, _ = player_exit(player, module, path)
        if code not in (0, 1):
            continue  # bad on purpose (names the schema cannot know), or not a scenario
        checked += 1
        for error in schema_errors(validator, path):
            faults.append(f"{path}: the player reads it, the schema refuses it: {error}")

    bad = sorted(bad_dir.glob("*.yaml"))
    for path in bad:
        code, stderr = player_exit(player, module, path)
        if code != 2:
            faults.append(f"{path}: the player should refuse it (exit 2), exit {code}")
        if not schema_errors(validator, path):
            faults.append(f"{path}: the schema should refuse it; the player says: {stderr.strip()}")

    for fault in faults:
        print(fault)
    print(f"{checked} scenarios valid, {len(bad)} bad files refused by both: "
          f"{'ok' if not faults else f'{len(faults)} faults'}")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
