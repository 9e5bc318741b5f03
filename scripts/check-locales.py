#!/usr/bin/env python3
"""Checks the interface catalogues in src/locales against the English one.

Usage: check-locales.py [LOCALES_DIR]

For every <code>.json next to en.json it verifies: the file is a UTF-8 JSON object,
it has no keys that en.json lacks, every value has the same type as in English,
{placeholders} are exactly those of the English text, list values (the day names)
have as many non-empty entries as in English, and texts that English starts or ends
with a space keep that space. Missing keys are allowed: the app falls back to English
per key. Prints each problem and exits with status 1 if there was any.
"""
import json
import os
import re
import sys

PLACEHOLDER = re.compile(r"\{[^{}]*\}")
LIST_LENGTH = 7


def placeholders(text):
    return sorted(PLACEHOLDER.findall(text))


def load(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def check_catalogue(name, data, english):
    problems = []
    if not isinstance(data, dict):
        return [f"{name}: not a JSON object"]
    for key, value in data.items():
        if key not in english:
            problems.append(f"{name}: unknown key {key}")
            continue
        ref = english[key]
        if isinstance(ref, list):
            if not isinstance(value, list):
                problems.append(f"{name}: {key} must be a list")
                continue
            if len(value) != len(ref):
                problems.append(f"{name}: {key} has {len(value)} entries, expected {len(ref)}")
            for i, entry in enumerate(value):
                if not isinstance(entry, str) or not entry.strip():
                    problems.append(f"{name}: {key} entry {i + 1} is empty or not a text")
            continue
        if not isinstance(value, str):
            problems.append(f"{name}: {key} must be a text")
            continue
        if not value.strip():
            problems.append(f"{name}: {key} is empty")
            continue
        if placeholders(value) != placeholders(ref):
            problems.append(
                f"{name}: {key} placeholders {placeholders(value)} differ from English {placeholders(ref)}"
            )
        if ref.startswith(" ") and not value.startswith(" "):
            problems.append(f"{name}: {key} lost its leading space")
        if ref.endswith(" ") and not value.endswith(" "):
            problems.append(f"{name}: {key} lost its trailing space")
    return problems


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    folder = argv[1] if len(argv) > 1 else os.path.join(here, "..", "src", "locales")
    try:
        english = load(os.path.join(folder, "en.json"))
    except (OSError, ValueError) as e:
        print(f"en.json: cannot read: {e}")
        return 1
    problems = []
    for key, value in english.items():
        if isinstance(value, list) and len(value) != LIST_LENGTH:
            problems.append(f"en.json: {key} has {len(value)} entries, expected {LIST_LENGTH}")
    names = sorted(n for n in os.listdir(folder) if n.endswith(".json") and n != "en.json")
    for name in names:
        try:
            data = load(os.path.join(folder, name))
        except (OSError, UnicodeDecodeError, ValueError) as e:
            problems.append(f"{name}: not valid UTF-8 JSON: {e}")
            continue
        problems.extend(check_catalogue(name, data, english))
    for p in problems:
        print(p)
    if problems:
        print(f"{len(problems)} problem(s) in {len(names)} catalogue(s)")
        return 1
    print(f"{len(names)} catalogue(s) OK")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
