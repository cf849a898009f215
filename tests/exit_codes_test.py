#!/usr/bin/env python3
"""The exit codes stand in one table, rt::ExitCode (src/rt/exit_code.h):
each code, its name and its comment. docs/exit-codes.md shows
that table word for word, the German guide has a row for each code, and
the start-up code (src/pc/dos/start.S), which ends before any module runs,
uses the code that its comment names."""
import re
import sys
import unittest
from pathlib import Path

REPO = Path(__file__).resolve().parent.parent


def header_table() -> list[tuple[int, str, str]]:
    source = (REPO / "src/rt/exit_code.h").read_text(encoding="utf-8")
    body = re.search(r"enum ExitCode : uint8_t \{(.*?)\};", source, re.S).group(1)
    # Each code's comment stands behind it and goes on in the comment lines
    # below, up to the next code.
    rows = re.findall(r"^\s*(\w+) = (\d+),\s*//\s*(.*)\n((?:\s*//.*\n)*)", body, re.M)
    return [(int(code), name, " ".join([first] + re.findall(r"//\s*(.*)", rest)).strip())
            for name, code, first, rest in rows]


def docs_table() -> list[tuple[int, str, str]]:
    doc = (REPO / "docs/exit-codes.md").read_text(encoding="utf-8")
    return [(int(code), name, end.strip()) for code, name, end in
            re.findall(r"^\| (\d+) \| `(\w+)` \| (.+?) \|$", doc, re.M)]


class ExitCodeTable(unittest.TestCase):
    def test_the_header_holds_every_code_once(self):
        table = header_table()
        self.assertGreaterEqual(len(table), 2, "no codes found in the header")
        codes = [code for code, _, _ in table]
        self.assertEqual(len(codes), len(set(codes)), f"a code twice: {codes}")
        self.assertIn((255, "ExitBreak"), [(code, name) for code, name, _ in table])

    def test_the_docs_show_the_header_table(self):
        self.assertEqual(docs_table(), header_table())

    def test_the_guide_has_a_row_for_each_code(self):
        # The German guide translates the table: its codes are the header's.
        guide = (REPO / "package/LIESMICH.TXT.in").read_text(encoding="utf-8")
        table = re.search(r"^  Code  Ende\n(.*?)\n\n", guide, re.M | re.S).group(1)
        codes = [int(code) for code in re.findall(r"^ {2,4}(\d+)   \S", table, re.M)]
        self.assertEqual(codes, [code for code, _, _ in header_table()])

    def test_the_start_up_code_ends_with_the_code_it_names(self):
        codes = {name: code for code, name, _ in header_table()}
        start = (REPO / "src/pc/dos/start.S").read_text(encoding="utf-8")
        named = re.findall(r"movw\s+\$0x4C([0-9A-Fa-f]{2}),\s*%ax\s*//\s*(Exit\w+)", start)
        self.assertEqual([name for _, name in named], ["ExitOutOfMemory"])
        for code, name in named:
            self.assertEqual(int(code, 16), codes[name], name)


if __name__ == "__main__":
    sys.exit(unittest.main())
