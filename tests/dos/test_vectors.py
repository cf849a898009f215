#!/usr/bin/env python3
"""The run time puts back the interrupt vectors it changed.

TORVI and LIDRA point INT 23h and 24h (and, with the console, INT 1Bh) at
handlers of their own and restore 1Bh, 23h and 24h on the way out. Each
case is one DOSBox run that dumps the interrupt vector table with
VECDUMP.COM:

    VECDUMP Y:\\V0.BIN, VECDUMP Y:\\V1.BIN     two plain runs before
    the program                                its screen and exit code
    VECDUMP Y:\\V2.BIN                          the table after it
    VECDUMP Y:\\EXIT.BIN Y:\\PROG.COM TAIL       the program again, the table
                                               taken at its INT 21h 4Ch

DOS itself puts INT 22h, 23h and 24h back from the program's prefix when a
program ends, so the table after the run shows a vector the program left
changed only for 1Bh and the rest; the table at the program's own INT 21h
4Ch shows 23h and 24h as the run time left them. DOSBox 0.74 changes no
vector between two plain runs, so the whole table is compared.
"""

import concurrent.futures
import unittest

import dosbox_run
from dosbox_case import DosBoxCase
from dosbox_run import Scenario

SAVED = (0x1B, 0x23, 0x24)
# At the program's INT 21h 4Ch, INT 21h is VECDUMP's hook and INT 22h the
# return address into VECDUMP that DOS set for the program.
CHANGED_WHILE_RUNNING = {0x21, 0x22}

NCD = ("NCD", "C:\\NCD")


def case(program: str, tail: str, velmar: str | None, env=()) -> Scenario:
    return Scenario(program, tail, velmar=velmar, env=list(env),
                    setup=[("VECDUMP", "Y:\\V0.BIN"), ("VECDUMP", "Y:\\V1.BIN")],
                    after=[("VECDUMP", "Y:\\V2.BIN"),
                           ("VECDUMP", f"Y:\\EXIT.BIN Y:\\{program}.COM {tail}".rstrip())],
                    programs=[program])


# name, scenario, the first line of the program's own text (screen row 1),
# exit code
CASES = [
    ("TORVI /? with VELMAR", case("TORVI", "/?", "E:"), "Torvi  Version 2.02", 0),
    ("TORVI /OFF with VELMAR", case("TORVI", "/OFF", "E:", [NCD]), "Torvi  Version 2.02", 0),
    ("TORVI /? without VELMAR (an error ends it)", case("TORVI", "/?", None), "Torvi  Version 2.02", 3),
    ("LIDRA /?", case("LIDRA", "/?", None), "Lidra  Version 1.01", 0),
    ("LIDRA without options (no CD drive)", case("LIDRA", "", None), "Lidra  Version 1.01", 4),
]


def vector(table: bytes, number: int) -> str:
    offset = int.from_bytes(table[number * 4:number * 4 + 2], "little")
    segment = int.from_bytes(table[number * 4 + 2:number * 4 + 4], "little")
    return f"{segment:04X}:{offset:04X}"


def changed(before: bytes, after: bytes) -> list[str]:
    """The vectors that differ, as 'INT nnh: before -> after'."""
    return [f"INT {n:02X}h: {vector(before, n)} -> {vector(after, n)}"
            for n in range(256) if before[n * 4:n * 4 + 4] != after[n * 4:n * 4 + 4]]


def under_vecdump(program: str, tail: str, setup: list[tuple[str, str]], **scenario) -> Scenario:
    """PROGRAM run by VECDUMP, which takes the vector table at its end
    (EXIT.BIN); V1.BIN before it, after the setup, and V2.BIN after it.
    The screen and the exit code are PROGRAM's; `scenario` gives the rest
    of the machine (cdrom, hard_disk, env, velmar)."""
    return Scenario("VECDUMP", f"Y:\\EXIT.BIN Y:\\{program}.COM {tail}".rstrip(),
                    setup=setup + [("VECDUMP", "Y:\\V1.BIN")], after=[("VECDUMP", "Y:\\V2.BIN")],
                    programs=[program], timeout=40, **scenario)


def assert_vectors_as_before(case: unittest.TestCase, result) -> None:
    """An under_vecdump run left the vectors as it found them: the saved ones
    at the program's end, every other one but those DOS changes while a
    program runs, and all of them after it."""
    tables = {n.removesuffix(".BIN"): c for n, c in result.scratch_files.items()}
    for dump in ("V1", "V2", "EXIT"):
        case.assertEqual(len(tables.get(dump, b"")), 1024, f"no table {dump}.BIN")
    before, at_exit, after = tables["V1"], tables["EXIT"], tables["V2"]
    for number in SAVED:
        case.assertEqual(vector(at_exit, number), vector(before, number), f"INT {number:02X}h at the program's end")
    case.assertEqual([c for c in changed(before, at_exit) if int(c[4:6], 16) not in CHANGED_WHILE_RUNNING], [])
    case.assertEqual(changed(before, after), [])


class VectorsRestored(DosBoxCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        with concurrent.futures.ThreadPoolExecutor(6) as pool:
            futures = {name: pool.submit(dosbox_run.run, s, cls.build_dir) for name, s, _, _ in CASES}
            cls.results = {name: f.result() for name, f in futures.items()}

    def tables(self, name: str) -> dict[str, bytes]:
        result = self.results[name]
        self.assertFalse(result.timed_out, f"{name}: DOSBox did not finish")
        files = {n.removesuffix(".BIN"): c for n, c in result.scratch_files.items()}
        for dump in ("V0", "V1", "V2", "EXIT"):
            self.assertEqual(len(files.get(dump, b"")), 1024,
                             f"{name}: no table {dump}.BIN; screen:\n{result.text()}")
        return files

    def test_the_program_ran(self):
        for name, _, first_line, exit_code in CASES:
            with self.subTest(name):
                result = self.results[name]
                self.assertEqual(result.lines()[1][:len(first_line)], first_line, result.text())
                self.assertEqual(result.exit_code, exit_code, result.text())

    def test_dosbox_changes_no_vector_between_two_plain_runs(self):
        for name, *_ in CASES:
            with self.subTest(name):
                t = self.tables(name)
                self.assertEqual(changed(t["V0"], t["V1"]), [])

    def test_the_table_after_the_run_is_the_one_before(self):
        for name, *_ in CASES:
            with self.subTest(name):
                t = self.tables(name)
                self.assertEqual(changed(t["V1"], t["V2"]), [])

    def test_the_program_ends_with_the_vectors_it_found(self):
        for name, *_ in CASES:
            with self.subTest(name):
                t = self.tables(name)
                at_exit = changed(t["V1"], t["EXIT"])
                # The dump was taken inside the run: VECDUMP's hook is in it.
                self.assertNotEqual(vector(t["V1"], 0x21), vector(t["EXIT"], 0x21))
                for number in SAVED:
                    self.assertEqual(vector(t["EXIT"], number), vector(t["V1"], number),
                                     f"INT {number:02X}h at the program's end")
                self.assertEqual([c for c in at_exit if int(c[4:6], 16) not in CHANGED_WHILE_RUNNING], [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
