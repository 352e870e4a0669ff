#!/usr/bin/env python3
"""Writes src/util/ntfs_upcase_table.inc: the upcase table that Windows (8.1 to 11) writes into
an NTFS volume's $UpCase when it formats one, which NTFS compares and orders file names by.

That table maps a UTF-16 code unit to its simple uppercase (UnicodeData.txt, field 12) only
where both letters were assigned by Unicode 5.1, the version Windows' table stands at, and the
mapping goes both ways: the capital's simple lowercase (field 13) is the letter itself. So the
one-way mappings stay out: MICRO SIGN (U+00B5), dotless i (U+0131), long s (U+017F), the title
case digraphs (U+01C5 ...), final sigma (U+03C2), the Greek symbol forms (U+03D0 ...) and the
like map to themselves, as they do on NTFS. Every other code unit, surrogates included, maps to
itself. Characters newer than 5.1 (Georgian Mtavruli, the Cherokee small letters, ...) are not
in it either.

The rows are ranges of code units that map by one delta: every unit of a row (from `first`
to `last`, by `stride`: 1, or 2 for the alternating capital and small letters) maps to itself
plus `delta`; the units between them, with stride 2, map to themselves.

Reads Debian's unicode-data (/usr/share/unicode: UnicodeData.txt, DerivedAge.txt).

Usage: scripts/make-ntfs-upcase-table.py [--check]
  --check   writes nothing; exits 1 when the committed table's rows differ from what this
            script makes.
"""
import os
import re
import sys

UNICODE = "/usr/share/unicode"
OUTPUT = "src/util/ntfs_upcase_table.inc"
TABLE_VERSION = (5, 1)
COMMAND = "scripts/make-ntfs-upcase-table.py"


def read_ages():
    """Code point -> (major, minor) of the Unicode version that assigned it."""
    ages = {}
    pattern = re.compile(r"^([0-9A-F]+)(?:\.\.([0-9A-F]+))?\s*;\s*(\d+)\.(\d+)")
    with open(os.path.join(UNICODE, "DerivedAge.txt"), encoding="utf-8") as f:
        for line in f:
            m = pattern.match(line)
            if m:
                first = int(m.group(1), 16)
                last = int(m.group(2) or m.group(1), 16)
                for c in range(first, min(last, 0xFFFF) + 1):
                    ages[c] = (int(m.group(3)), int(m.group(4)))
    return ages


def read_mappings():
    """(upper, lower): code point -> simple uppercase / lowercase mapping, within the BMP."""
    upper, lower = {}, {}
    with open(os.path.join(UNICODE, "UnicodeData.txt"), encoding="utf-8") as f:
        for line in f:
            fields = line.split(";")
            c = int(fields[0], 16)
            if c > 0xFFFF:
                continue
            if fields[12]:
                upper[c] = int(fields[12], 16)
            if fields[13]:
                lower[c] = int(fields[13], 16)
    return upper, lower


def unicode_version():
    with open(os.path.join(UNICODE, "DerivedAge.txt"), encoding="utf-8") as f:
        m = re.match(r"# DerivedAge-(\d+\.\d+\.\d+)\.txt", f.readline())
    return m.group(1) if m else "unknown"


def table_mappings():
    """Code unit -> its capital, for every unit that the table changes, in ascending order."""
    ages = read_ages()
    upper, lower = read_mappings()
    mapped = {}
    for c, u in sorted(upper.items()):
        if lower.get(u) != c:
            continue  # one way only
        if ages.get(c, (99, 0)) > TABLE_VERSION or ages.get(u, (99, 0)) > TABLE_VERSION:
            continue
        mapped[c] = u
    return mapped


def rows(mapped):
    """The mappings as rows [first, last, stride, delta], none overlapping another."""
    out = []
    for c, u in mapped.items():
        delta = u - c
        if out:
            row = out[-1]
            step = c - row[1]
            gap_free = step == 1 or (step == 2 and row[1] + 1 not in mapped)
            if row[3] == delta and gap_free and (row[0] == row[1] or step == row[2]):
                row[1], row[2] = c, step
                continue
        out.append([c, c, 1, delta])
    return out


def render(table_rows):
    lines = [
        "// The upcase table of NTFS volumes that Windows 8.1 to 11 format: the code units that it",
        "// changes, as ranges {first, last, stride, delta}: each unit from `first` to `last` by",
        "// `stride` maps to itself + `delta`; all others map to themselves.",
        "//",
        "// Made from Unicode %s's data (Debian's unicode-data, /usr/share/unicode) by" %
        unicode_version(),
        "//   %s" % COMMAND,
        "// Do not edit; run that command again instead.",
        "",
    ]
    for first, last, stride, delta in table_rows:
        lines.append("{0x%04X, 0x%04X, %d, %d}," % (first, last, stride, delta))
    return "\n".join(lines) + "\n"


def table_rows_of(text):
    return [line for line in text.splitlines() if line and not line.startswith("//")]


def main(argv):
    os.chdir(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    text = render(rows(table_mappings()))
    if argv[1:] == ["--check"]:
        with open(OUTPUT, encoding="utf-8") as f:
            committed = f.read()
        if table_rows_of(committed) != table_rows_of(text):
            print("%s differs from what %s makes" % (OUTPUT, COMMAND), file=sys.stderr)
            return 1
        return 0
    if argv[1:]:
        print(__doc__, file=sys.stderr)
        return 2
    with open(OUTPUT, "w", encoding="utf-8") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
