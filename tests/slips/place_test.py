#!/usr/bin/env python3
"""Fails when a slip no longer places: its "old" text must occur exactly once in its "file".

    place_test.py ROOT [FILE.json ...]

Without files, every tests/slips/*.json under ROOT is read. Each slip that does not place is named
with its slip file, id, code file and the number of times its text occurs.
"""
import glob
import json
import os
import sys


def problems(root, path):
    slip_file = os.path.relpath(path, root)
    try:
        with open(path, encoding="utf-8") as f:
            slips = json.load(f)
    except (OSError, ValueError) as e:
        return [f"{slip_file}: unreadable: {e}"]
    if not isinstance(slips, list):
        return [f"{slip_file}: expected a list of slips"]
    found = []
    seen = set()
    for i, slip in enumerate(slips):
        ident = slip.get("id") if isinstance(slip, dict) else None
        if not ident or not slip.get("file") or not slip.get("old"):
            found.append(f"{slip_file}: slip {ident or i + 1} lacks id, file or old")
            continue
        if ident in seen:
            found.append(f"{slip_file}: {ident}: the id is used twice")
        seen.add(ident)
        path = os.path.join(root, slip["file"])
        try:
            with open(path, encoding="utf-8") as f:
                count = f.read().count(slip["old"])
        except OSError as e:
            found.append(f"{slip_file}: {ident}: {slip['file']} cannot be read: {e.strerror}")
            continue
        if count != 1:
            found.append(f"{slip_file}: {ident}: its text occurs {count} times in {slip['file']}")
    return found


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    root = sys.argv[1]
    files = sys.argv[2:] or sorted(glob.glob(os.path.join(root, "tests", "slips", "*.json")))
    if not files:
        sys.exit(f"no slip files under {root}")
    found = [p for f in files for p in problems(root, f)]
    for p in found:
        print(p)
    total = sum(1 for _ in files)
    print(f"{total} slip files read, {len(found)} slips do not place" if found
          else f"{total} slip files read, every slip places")
    sys.exit(1 if found else 0)


if __name__ == "__main__":
    main()
