#!/usr/bin/env python3
"""VELMAR.COM in DOSBox: loading, the installation check and its control
block, the refusals and the status display; the redirection of the tree
file under every name that DOS resolves to it (TREEREAD.COM makes one DOS
call and writes its outcome to Y:, SETTGT.COM writes the target as Torvi
does, TGTFLIP.COM rewrites it at every timer tick), each call compared
with the simulated redirector of the host build (build/tests/treeread,
TREEREAD_HOST_EXE); removal with /U (HOOK21.COM is a program hooked after
it, or one that answers the installation check with a foreign block);
the redirected standard output at load; the resident size in DOS's
memory chain."""

from __future__ import annotations

import concurrent.futures
import dataclasses
import os
import pathlib
import re
import shutil
import subprocess
import tempfile
import unittest

import control_block as cb
import dosbox_run
from dosbox_case import DosBoxCase
from dosbox_run import Scenario

REPO = pathlib.Path(__file__).resolve().parents[2]
NOT_A_DRIVE = "Ungültige Laufwerksangabe. Aufruf: VELMAR X:"
NOT_LOADED = "Velmar ist nicht geladen."
REMOVED = "Velmar entfernt."
HOOKED_AFTER = "Velmar nicht entfernt: ein später geladenes Programm hängt an INT 21h."
USAGE = [
    "Velmar leitet X:\\TREEINFO.NCD auf das eingestellte Ziel um.",
    "  VELMAR X:   lädt Velmar für Laufwerk X:",
    "  VELMAR      zeigt Laufwerk und Ziel",
    "  VELMAR /U   entfernt Velmar aus dem Speicher",
    ""]


def no_drive(drive: str) -> str:
    return f"Laufwerk {drive}: ist nicht vorhanden."


def not_a_cd_drive(drive: str) -> str:
    return f"Warnung: Laufwerk {drive}: ist kein CD-ROM-Laufwerk."


def loaded(drive: str) -> str:
    return f"Velmar geladen für Laufwerk {drive}:, Ziel: {drive}:\\TREEINFO.NCD"


def watching(drive: str, target: str | None = None) -> str:
    return f"Velmar überwacht Laufwerk {drive}:, Ziel: {target or drive + ':' + chr(92) + 'TREEINFO.NCD'}"


# The files of the machine the redirection runs on.
CD_TREE = b"Baum der CD\r\n"
CD_FILES = {
    "TREEINFO.NCD": CD_TREE,
    "SUB/TREEINFO.NCD": b"Baum im Unterordner der CD\r\n",
    "ANDERS.NCD": b"andere Datei der CD\r\n",
}
BEISPIEL = b"Baum von BEISPIEL\r\n"
ZWEI = b"Baum von ZWEI\r\n"
ALT = b"alter Baum\r\n"
# A target of exactly 64 characters. Its last name has no extension (DOS
# would cut a fourth character of one), so a 65th character names another
# file: LONG_PAST, which must never be read.
LONG_TARGET = "C:\\NCD\\" + "LANG1234\\" * 6 + "ABC"
LONG = b"Baum mit langem Namen\r\n"
LONG_PAST = LONG_TARGET + "D"
DISK_FILES = {
    "TREEINFO.NCD": b"Baum von C\r\n",
    "NCD/BEISPIEL.NCD": BEISPIEL,
    "NCD/ZWEI.NCD": ZWEI,
    "NCD/ALT.NCD": ALT,
    "NCD/WEG.NCD": b"zu loeschen\r\n",
    "NCD/NEU.TMP": b"frisch geschrieben\r\n",
    LONG_TARGET[3:].replace("\\", "/"): LONG,
    LONG_PAST[3:].replace("\\", "/"): b"gelesen bis ins 65. Zeichen\r\n",
}
CREATED = b"TREEREAD\r\n"          # what TREEREAD writes into a file it creates


def ok(data: bytes = b"") -> bytes:
    return b"ok\r\n" + data


def error(code: int) -> bytes:
    return f"error {code}\r\n".encode()


def write_tree(root: pathlib.Path, files: dict[str, bytes]):
    for name, data in files.items():
        path = root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)


def control_block(header=cb.HEADER_MARK, drive=b"E", target=b"E:\\" + cb.UPPER_TREE_FILE_NAME,
                  lower=cb.LOWER_TREE_FILE_NAME + b"\0", upper=cb.UPPER_TREE_FILE_NAME + b"\0") -> bytes:
    """A block as VELMAR.COM lays it out, field by field in the order of
    their offsets."""
    block = header + drive + target.ljust(cb.TARGET_CAPACITY + 1, b"\0") + lower + upper
    assert cb.HEADER_OFFSET == 0 and len(header + drive) == cb.TARGET_OFFSET
    assert len(block) == cb.BLOCK_SIZE
    return block


class Machine:
    """The hard disk and the CD of the redirection tests, in a folder of
    their own for the whole module."""
    folder: pathlib.Path | None = None

    @classmethod
    def make(cls):
        if cls.folder is None:
            cls.folder = pathlib.Path(tempfile.mkdtemp(prefix="velmar-test-"))
            write_tree(cls.folder / "cd", CD_FILES)
            write_tree(cls.folder / "c", DISK_FILES)
            assert len(LONG_TARGET) == 64
        return cls.folder / "c", cls.folder / "cd"


def tearDownModule():
    if Machine.folder is not None:
        shutil.rmtree(Machine.folder, ignore_errors=True)


def scenario(program: str, tail: str = "", **fields) -> Scenario:
    disk, cd = Machine.make()
    return Scenario(program, tail, hard_disk=disk, cdrom=cd, **fields)


class VelmarCase(DosBoxCase):
    workers = 4

    def run_all(self, scenarios: list[Scenario]) -> list[dosbox_run.Result]:
        """Runs the scenarios in parallel, each in a folder of its own."""
        with concurrent.futures.ThreadPoolExecutor(self.workers) as pool:
            results = list(pool.map(lambda s: dosbox_run.run(s, self.build_dir), scenarios))
        for s, result in zip(scenarios, results):
            self.assertFalse(result.timed_out, f"DOSBox did not finish: {s.program} {s.tail}")
        return results

    def assertScratch(self, result: dosbox_run.Result, name: str, expected: bytes, context: str = ""):
        actual = result.scratch_files.get(name)
        self.assertEqual(actual, expected, f"{name} {context}\nbatch:\n{result.batch[:600]}")


class Loading(VelmarCase):
    def test_loads_for_the_drive_given(self):
        # E: is the CD drive; C:, Y: (folders) and Z: (DOSBox's own) are no
        # CD drives: loaded all the same, with a warning line.
        rows = [("E:", "E", True), ("e:", "E", True), ("e", "E", True), ("c", "C", False), ("Z", "Z", False),
                ("\ty:", "Y", False)]
        _, cd = Machine.make()
        results = self.run_all([Scenario("VELMAR", tail, cdrom=cd) for tail, _, _ in rows])
        for (tail, drive, cd_drive), result in zip(rows, results):
            with self.subTest(tail=tail):
                self.assertExitCode(result, 0)
                self.assertRow(result, 0, loaded(drive))
                self.assertRow(result, 1, "" if cd_drive else not_a_cd_drive(drive))
                self.assertRow(result, 2, "")

    def test_a_drive_without_a_cd_extension_loads_with_the_warning(self):
        result = self.run_scenario(Scenario("VELMAR", "C:"))
        self.assertExitCode(result, 0)
        self.assertEqual(result.lines()[:3], [loaded("C"), not_a_cd_drive("C"), ""])

    def test_refuses_an_argument_that_is_not_a_drive_letter(self):
        tails = ["1:", "EE:", "E:X", ":", "E::", "E: F:", "ä:", "{", "@:", "[:"]
        for tail, result in zip(tails, self.run_all([Scenario("VELMAR", tail) for tail in tails])):
            with self.subTest(tail=tail):
                self.assertExitCode(result, 1)
                self.assertRow(result, 0, NOT_A_DRIVE)

    def test_refuses_a_drive_that_dos_does_not_have(self):
        _, cd = Machine.make()
        tails = [("Q:", "Q"), ("q", "Q"), ("D:", "D"), ("A:", "A"), ("b", "B")]
        steps = [("VELMAR", ""), ("TREEREAD", "Y:\\CUR.TXT T X")]
        results = self.run_all([Scenario("VELMAR", tail, cdrom=cd, steps=steps) for tail, _ in tails])
        for (tail, drive), result in zip(tails, results):
            with self.subTest(tail=tail):
                self.assertExitCode(result, 1)
                self.assertEqual(result.lines()[:2], [no_drive(drive), ""])
                # Nothing stays resident, and C: is the current drive again.
                self.assertEqual(result.steps[0].exit_code, 2)
                self.assertScratch(result, "CUR.TXT", b"ok C:\\X\r\n")

    def test_an_unknown_switch_gets_the_usage_text(self):
        tails = ["/", "/X", "/UU", "/U E:", "/?x", "/E:", "-U", "-?", "-", "/u/u"]
        for tail, result in zip(tails, self.run_all([Scenario("VELMAR", tail) for tail in tails])):
            with self.subTest(tail=tail):
                self.assertExitCode(result, 1)
                self.assertEqual(result.lines()[:5], USAGE)
                self.assertRow(result, 5, "")

    def test_a_refused_argument_leaves_nothing_resident(self):
        result = self.run_scenario(Scenario("VELMAR", "", setup=[("VELMAR", "1:")]))
        self.assertExitCode(result, 2)
        self.assertRow(result, 0, NOT_LOADED)

    def test_refuses_a_second_load_and_keeps_the_first(self):
        second = self.run_scenario(Scenario("VELMAR", "C:", velmar="E:"))
        self.assertExitCode(second, 1)
        self.assertRow(second, 0, "Velmar ist bereits installiert.")
        status = self.run_scenario(Scenario("VELMAR", "", velmar="E:", setup=[("VELMAR", "C:")]))
        self.assertExitCode(status, 0)
        self.assertRow(status, 0, watching("E"))

    def test_help(self):
        tails = ["/?", " /? "]
        for tail, result in zip(tails, self.run_all([Scenario("VELMAR", tail) for tail in tails])):
            with self.subTest(tail=tail):
                self.assertExitCode(result, 0)
                self.assertEqual(result.lines()[:5], USAGE)

    def test_a_redirected_output_is_in_its_file_when_the_prompt_returns(self):
        # DOS closes no handle of a program that stays resident: unless
        # VELMAR closes them itself, the file stays open (and empty) while
        # DOS runs. The next program reads it.
        result = self.run_scenario(scenario(
            "TREEREAD", "Y:\\OUT.TXT O C:\\VL.TXT", setup=[("VELMAR", "E: > C:\\VL.TXT")]))
        message = dosbox_run.text_to_cp437(loaded("E")) + b"\r\n"
        self.assertScratch(result, "OUT.TXT", ok(message))
        # And the redirection works without the handles.
        result = self.run_scenario(scenario(
            "TREEREAD", "Y:\\OUT.TXT O E:\\TREEINFO.NCD",
            setup=[("VELMAR", "E: > C:\\VL.TXT"), ("SETTGT", "C:\\NCD\\BEISPIEL.NCD")]))
        self.assertScratch(result, "OUT.TXT", ok(BEISPIEL))


class Status(VelmarCase):
    def test_shows_the_watched_drive_and_the_target(self):
        for drive in ["E", "c"]:
            with self.subTest(drive=drive):
                result = self.run_scenario(Scenario("VELMAR", "", velmar=drive + ":"))
                self.assertExitCode(result, 0)
                self.assertRow(result, 0, watching(drive.upper()))

    def test_says_when_it_is_not_loaded(self):
        result = self.run_scenario(Scenario("VELMAR"))
        self.assertExitCode(result, 2)
        self.assertRow(result, 0, NOT_LOADED)

    def test_shows_a_target_set_by_a_program(self):
        result = self.run_scenario(scenario("VELMAR", velmar="E:", setup=[("SETTGT", "C:\\NCD\\BEISPIEL.NCD")]))
        self.assertExitCode(result, 0)
        self.assertRow(result, 0, watching("E", "C:\\NCD\\BEISPIEL.NCD"))

    def test_a_target_without_its_zero_byte_shows_64_characters(self):
        result = self.run_scenario(scenario("VELMAR", velmar="E:", setup=[("SETTGT", "/N " + LONG_PAST)]))
        self.assertExitCode(result, 0)
        line = watching("E", LONG_TARGET)        # 100 characters: two rows
        self.assertRow(result, 0, line[:80])
        self.assertRow(result, 1, line[80:])
        self.assertRow(result, 2, "")


# Blocks that another program (or a damaged one) might answer the
# installation check with; each fails one of the checks Torvi makes.
FOREIGN_ANSWERS = [
    ("header zero", control_block(header=b"\0\0\0\0")),
    ("drive @", control_block(drive=b"@")),
    ("drive [", control_block(drive=b"[")),
    ("drive `", control_block(drive=b"`")),
    ("drive {", control_block(drive=b"{")),
    ("drive zero", control_block(drive=b"\0")),
    ("lower name one letter off", control_block(lower=b"treeinfo.ncc\0")),
    ("upper name in lower case", control_block(upper=b"treeinfo.ncd\0")),
    ("upper name without its zero", control_block(upper=b"TREEINFO.NCDX")),
    ("lower name without its zero", control_block(lower=b"treeinfo.ncd ")),
]
# Addresses rather than blocks: the screen and the ROM.
FOREIGN_ADDRESSES = [("screen memory", "@B800"), ("ROM", "@F000")]


class ForeignAnswer(VelmarCase):
    """A program that answers the installation check with something that
    is not a Velmar's block: VELMAR says that none is loaded, and loads
    over it."""

    def foreign_setups(self) -> list[tuple[str, list[tuple[str, str]], dict[str, bytes]]]:
        setups = []
        for name, block in FOREIGN_ANSWERS:
            setups.append((name, [("HOOK21", "C:\\FOREIGN.BIN")], {"FOREIGN.BIN": block}))
        for name, address in FOREIGN_ADDRESSES:
            setups.append((name, [("HOOK21", address)], {}))
        return setups

    def disk_with(self, files: dict[str, bytes]) -> pathlib.Path:
        disk, _ = Machine.make()
        folder = Machine.folder / ("c-" + str(len(list(Machine.folder.iterdir()))))
        shutil.copytree(disk, folder)
        write_tree(folder, files)
        return folder

    def test_status_removal_and_load_over_a_foreign_answer(self):
        cases, scenarios = [], []
        _, cd = Machine.make()
        for name, setup, files in self.foreign_setups():
            disk = self.disk_with(files)
            for tail in ["", "/U", "E:"]:
                # Once loaded, a target set through the check must reach it
                # (never written into the foreign memory).
                after = [("SETTGT", B), ("TREEREAD", "Y:\\OUT.TXT O E:\\TREEINFO.NCD")] if tail == "E:" else []
                cases.append((name, tail))
                scenarios.append(Scenario("VELMAR", tail, hard_disk=disk, cdrom=cd, setup=setup, after=after))
        for (name, tail), result in zip(cases, self.run_all(scenarios)):
            with self.subTest(answer=name, tail=tail):
                if tail == "E:":
                    self.assertExitCode(result, 0)
                    self.assertRow(result, 0, loaded("E"))
                    # Its own hook answers first now: the target is set
                    # and the tree file goes to it.
                    self.assertScratch(result, "OUT.TXT", ok(BEISPIEL))
                else:
                    self.assertExitCode(result, 2)
                    self.assertRow(result, 0, NOT_LOADED)
                    self.assertRow(result, 1, "")

    def test_a_valid_block_from_another_program_counts_as_a_velmar(self):
        # The other side of the checks: each limit that Torvi accepts.
        cases, scenarios = [], []
        _, cd = Machine.make()
        for drive in [b"A", b"Z", b"a", b"z"]:
            block = control_block(header=b"\0\0\0\1", drive=drive, target=b"C:\\X.NCD")
            disk = self.disk_with({"FOREIGN.BIN": block})
            cases.append(drive.decode())
            scenarios.append(Scenario("VELMAR", "", hard_disk=disk, cdrom=cd, setup=[("HOOK21", "C:\\FOREIGN.BIN")]))
        for drive, result in zip(cases, self.run_all(scenarios)):
            with self.subTest(drive=drive):
                self.assertExitCode(result, 0)
                self.assertRow(result, 0, watching(drive, "C:\\X.NCD"))


class ControlBlock(VelmarCase):
    def test_installation_check_answers_with_the_block(self):
        result = self.run_scenario(Scenario("CBDUMP", "C:\\CB.BIN", velmar="e:"))
        self.assertExitCode(result, 0)
        block = result.files_written["CB.BIN"]
        self.assertEqual(len(block), cb.BLOCK_SIZE)
        header = int.from_bytes(block[cb.HEADER_OFFSET:cb.HEADER_OFFSET + 4], "little")
        self.assertNotEqual(header, 0)
        self.assertEqual(block[cb.DRIVE_LETTER_OFFSET:cb.DRIVE_LETTER_OFFSET + 1], b"E")
        target = b"E:\\" + cb.UPPER_TREE_FILE_NAME
        self.assertEqual(block[cb.TARGET_OFFSET:cb.LOWER_NAME_OFFSET],
                         target + bytes(cb.TARGET_CAPACITY + 1 - len(target)))
        names = cb.TREE_FILE_NAME_SIZE
        self.assertEqual(block[cb.LOWER_NAME_OFFSET:cb.LOWER_NAME_OFFSET + names], cb.LOWER_TREE_FILE_NAME + b"\0")
        self.assertEqual(block[cb.UPPER_NAME_OFFSET:cb.UPPER_NAME_OFFSET + names], cb.UPPER_TREE_FILE_NAME + b"\0")

    def test_nothing_answers_without_velmar(self):
        result = self.run_scenario(Scenario("CBDUMP", "C:\\CB.BIN"))
        self.assertExitCode(result, 1)


class LayoutAgreesWithTheHeader(unittest.TestCase):
    """VELMAR's sources (velmar.asm, the loader, and resident.asm, which it
    includes) take the block's layout from the include that the build
    generates from src/redirector/control_block.h, and define none of it
    themselves, so the two cannot drift apart."""

    def test_velmar_takes_the_layout_from_the_generated_include(self):
        header = (REPO / "src/redirector/control_block.h").read_text()
        asm = "\n".join(path.read_text() for path in sorted((REPO / "src/velmar").glob("*.asm")))
        names = re.findall(r"^inline constexpr \w+ (\w+)(?:\[\])? = ", header, re.MULTILINE)
        self.assertGreaterEqual(len(names), 11)
        self.assertRegex(asm, r'(?m)^%include "control_block.inc"')
        for name in names:
            with self.subTest(name=name):
                self.assertIsNone(re.search(rf"(?m)^\s*{name}\s+equ\b", asm), f"VELMAR defines {name} itself")
                self.assertRegex(asm, rf"\b{name}\b", f"VELMAR does not use {name}")

    def test_the_generated_include_holds_the_values_of_the_header(self):
        header = (REPO / "src/redirector/control_block.h").read_text()
        include = (dosbox_run.default_build_dir() / "control_block.inc").read_text()
        values = dict(re.findall(r"inline constexpr \w+ (\w+) = (0x[0-9A-Fa-f]+|\d+);", header))
        for name, value in values.items():
            with self.subTest(name=name):
                found = re.search(rf"(?m)^{name} equ (\S+)$", include)
                self.assertIsNotNone(found, f"{name} is missing from control_block.inc")
                self.assertEqual(int(found.group(1), 0), int(value, 0))
        for name, text in cb.TEXTS.items():
            with self.subTest(name=name):
                self.assertRegex(include, rf"(?m)^%define {name} '{re.escape(text)}'$")


@dataclasses.dataclass
class Case:
    name: str
    args: str                      # TREEREAD's arguments behind OUT
    expect: bytes                  # what TREEREAD writes to OUT
    target: str | None = "C:\\NCD\\BEISPIEL.NCD"   # SETTGT's tail; None: VELMAR's own
    # The same call on this name with the redirection left alone must give
    # the same outcome (the call on the target itself).
    direct: str | None = None
    written: dict[str, bytes | None] = dataclasses.field(default_factory=dict)   # on C:
    # What the simulated PC writes to OUT where it answers as MS-DOS and
    # DOSBox does not (None: the same as DOSBox).
    host_expect: bytes | None = None


def direct_args(case: Case) -> str:
    words = case.args.split()
    op = 1 if words[0][1:2] == ":" else 0
    return " ".join(words[:op + 1] + [case.direct] + words[op + 2:])


B = "C:\\NCD\\BEISPIEL.NCD"
MISSING = "C:\\NCD\\FEHLT.NCD"
REDIRECTION = [
    # Open: which spellings go to the target.
    Case("full path", "O E:\\TREEINFO.NCD", ok(BEISPIEL), direct=B),
    Case("full path in lower case", "O E:\\treeinfo.ncd", ok(BEISPIEL), direct=B),
    Case("drive letter in lower case", "O e:\\TREEINFO.NCD", ok(BEISPIEL)),
    Case("drive letter and name in lower case", "O e:\\treeinfo.ncd", ok(BEISPIEL)),
    Case("root path, E: current", "E: O \\TREEINFO.NCD", ok(BEISPIEL)),
    Case("root path in lower case, E: current", "E: O \\treeinfo.ncd", ok(BEISPIEL)),
    Case("root path, C: current: C:'s own", "O \\TREEINFO.NCD", ok(DISK_FILES["TREEINFO.NCD"])),
    Case("upper name, lower extension", "O E:\\TREEINFO.ncd", ok(BEISPIEL)),
    Case("capital first letter only", "O E:\\Treeinfo.ncd", ok(BEISPIEL)),
    # Every name that DOS resolves to the root tree file.
    Case("drive and name, no backslash", "O E:TREEINFO.NCD", ok(BEISPIEL), direct=B),
    Case("forward slash", "O e:/treeinfo.ncd", ok(BEISPIEL)),
    Case("a dot part", "O E:\\.\\TREEINFO.NCD", ok(BEISPIEL)),
    Case("into a folder and back", "O E:\\SUB\\..\\TREEINFO.NCD", ok(BEISPIEL)),
    Case("into a folder that is not there and back", "O E:\\FEHLT\\..\\TREEINFO.NCD", ok(BEISPIEL)),
    Case("doubled backslash", "O E:\\\\TREEINFO.NCD", ok(BEISPIEL)),
    Case("name and extension cut to 8 + 3", "O E:\\TREEINFOXX.NCDX", ok(BEISPIEL)),
    # Names that DOS resolves to the tree file with its letters apart or
    # behind other parts: the tree file as a folder with "." or "..", and
    # blanks, which DOSBox drops (a quoted name keeps them for TREEREAD;
    # the simulated PC's DOS keeps them, as MS-DOS, and finds no file).
    Case("the tree file as a folder, a dot part behind it", "O E:\\TREEINFO.NCD\\.", ok(BEISPIEL)),
    Case("the tree file as a folder, into a sub-folder and back", "O E:\\TREEINFO.NCD\\SUB\\..", ok(BEISPIEL)),
    Case("the tree file as a folder, out and in again", "O E:\\TREEINFO.NCD\\..\\TREEINFO.NCD", ok(BEISPIEL)),
    Case("a blank in front of the name", 'O "E:\\ TREEINFO.NCD"', ok(BEISPIEL), host_expect=error(2)),
    Case("a blank inside the name", 'O "E:\\TREE INFO.NCD"', ok(BEISPIEL), host_expect=error(2)),
    Case("blanks between every letter", 'X "e:\\t r e e i n f o . n c d"', ok(BEISPIEL), host_expect=error(2)),
    Case("create through the tree file as a folder", "C E:\\TREEINFO.NCD\\.", ok(), target="C:\\NCD\\NEU.NCD",
         written={"NCD/NEU.NCD": CREATED}),
    # DOSBox fails E:\TREE with 3, MS-DOS (and the simulated PC) with 2.
    Case("the letters apart, another name", "O E:\\TREE\\INFO.NCD\\..", error(3), host_expect=error(2)),
    Case("bare name, E:\\ current", "E: O TREEINFO.NCD", ok(BEISPIEL)),
    Case("bare name in lower case, E:\\ current", "E:\\ O treeinfo.ncd", ok(BEISPIEL)),
    Case("up from E:'s current folder", "E:\\SUB O ..\\TREEINFO.NCD", ok(BEISPIEL)),
    Case("E: and up from its current folder", "E:\\SUB O E:..\\TREEINFO.NCD", ok(BEISPIEL)),
    Case("bare name, E:\\SUB current: the folder's own", "E:\\SUB O TREEINFO.NCD", ok(CD_FILES["SUB/TREEINFO.NCD"])),
    Case("bare name, C: current: C:'s own", "O TREEINFO.NCD", ok(DISK_FILES["TREEINFO.NCD"])),
    # Torvi's probe spelling reaches the CD, by any path.
    Case("probe spelling reaches the CD", "O E:\\TrEeInFo.nCd", ok(CD_TREE)),
    Case("probe spelling, root path, E: current", "E: O \\TrEeInFo.nCd", ok(CD_TREE)),
    Case("probe spelling through a folder", "O E:\\SUB\\..\\TrEeInFo.nCd", ok(CD_TREE)),
    # Names that DOS does not resolve to it.
    Case("trailing dot behind the extension: DOS refuses it", "O E:\\TREEINFO.NCD.", error(2)),
    Case("no extension", "O E:\\TREEINFO", error(2)),
    # DOSBox resolves a name with a trailing backslash to the tree file;
    # the simulated PC's DOS refuses to open it (3), as MS-DOS, but names
    # the tree file as its canonical name: VELMAR redirects it on both.
    Case("a trailing backslash", "O E:\\TREEINFO.NCD\\", ok(BEISPIEL)),
    Case("another drive's tree file", "O C:\\TREEINFO.NCD", ok(DISK_FILES["TREEINFO.NCD"])),
    Case("a tree file in a folder of the CD", "O E:\\SUB\\TREEINFO.NCD", ok(CD_FILES["SUB/TREEINFO.NCD"])),
    # Targets that leave the call alone, and bad ones.
    Case("target: the drive's own tree file", "O E:\\TREEINFO.NCD", ok(CD_TREE), target="E:\\TREEINFO.NCD"),
    Case("target: the drive's own tree file, lower name", "O E:\\treeinfo.ncd", ok(CD_TREE), target="E:\\TREEINFO.NCD"),
    Case("target: the drive's own tree file in lower case", "O E:\\TREEINFO.NCD", ok(CD_TREE), target="e:\\treeinfo.ncd"),
    Case("target as loaded", "O E:\\TREEINFO.NCD", ok(CD_TREE), target=None),
    Case("target empty", "O E:\\TREEINFO.NCD", ok(CD_TREE), target=""),
    Case("target: another file of the CD", "O E:\\TREEINFO.NCD", ok(CD_FILES["ANDERS.NCD"]), target="E:\\ANDERS.NCD"),
    Case("target missing", "O E:\\TREEINFO.NCD", error(2), target=MISSING, direct=MISSING),
    Case("target in a missing folder", "O E:\\TREEINFO.NCD", error(3), target="C:\\FEHLT\\X.NCD", direct="C:\\FEHLT\\X.NCD"),
    Case("target on a drive that is not there", "O E:\\TREEINFO.NCD", error(3), target="Q:\\X.NCD", direct="Q:\\X.NCD"),
    Case("target of 64 characters", "O E:\\TREEINFO.NCD", ok(LONG), target=LONG_TARGET),
    # A target that is no absolute name of one file: the call passes, and
    # the CD's own tree file answers, as with the redirection off (DOSBox's
    # CD drive refuses a create with 2 and a rename across drives with 17;
    # MS-DOS's, and the simulated PC's, a create and a delete with 5).
    Case("target cut at the block's end (no zero byte)", "O E:\\TREEINFO.NCD", ok(CD_TREE), target="/N " + LONG_PAST),
    Case("target a folder", "O E:\\TREEINFO.NCD", ok(CD_TREE), target="C:\\NCD"),
    Case("target a folder, rename", "R E:\\TREEINFO.NCD C:\\MOVED.NCD", error(17), target="C:\\NCD"),
    Case("target a folder with a backslash behind", "O E:\\TREEINFO.NCD", ok(CD_TREE), target="C:\\NCD\\"),
    Case("target the root", "D E:\\TREEINFO.NCD", error(2), target="C:\\", host_expect=error(5)),
    Case("target with a wildcard, create", "C E:\\TREEINFO.NCD", error(2), target="C:\\NCD\\*.NCD", host_expect=error(5)),
    Case("target with a wildcard, find", "F E:\\TREEINFO.NCD", b"ok TREEINFO.NCD 13\r\n", target="C:\\NCD\\?.NCD"),
    Case("target a device, create", "C E:\\TREEINFO.NCD", error(2), target="NUL", host_expect=error(5)),
    Case("target a device in a folder, open", "O E:\\TREEINFO.NCD", ok(CD_TREE), target="C:\\NCD\\NUL"),
    Case("target a device with an extension", "O E:\\TREEINFO.NCD", ok(CD_TREE), target="C:\\CON.NCD"),
    Case("target a relative name", "O E:\\TREEINFO.NCD", ok(CD_TREE), target="NCD\\BEISPIEL.NCD"),
    Case("target relative to the drive's folder", "O E:\\TREEINFO.NCD", ok(CD_TREE), target="C:NCD\\BEISPIEL.NCD"),
    Case("target a bare name", "C E:\\TREEINFO.NCD", error(2), target="X.NCD", host_expect=error(5)),
    Case("target with forward slashes", "O E:\\TREEINFO.NCD", ok(BEISPIEL), target="C:/NCD/BEISPIEL.NCD"),
    # Extended open.
    Case("extended open", "X E:\\TREEINFO.NCD", ok(BEISPIEL), direct=B),
    Case("extended open, root path", "E: X \\treeinfo.ncd", ok(BEISPIEL)),
    Case("extended open, probe spelling", "X E:\\TrEeInFo.nCd", ok(CD_TREE)),
    Case("extended open, drive and name", "X e:treeinfo.ncd", ok(BEISPIEL)),
    Case("extended open, target missing", "X E:\\TREEINFO.NCD", error(2), target=MISSING, direct=MISSING),
    # The extended open with each action code, for reading and writing: the
    # target is opened, created or replaced ("ok A", the action taken),
    # never the CD's file.
    Case("extended open, action 01", "X E:\\TREEINFO.NCD 01", b"ok 1\r\n" + BEISPIEL, direct=B),
    Case("extended open, action 11 on a target there", "X E:\\TREEINFO.NCD 11", b"ok 1\r\n" + BEISPIEL),
    Case("extended open, action 11 on a new target", "X E:\\TREEINFO.NCD 11", b"ok 2\r\n", target="C:\\NCD\\NEU.NCD",
         written={"NCD/NEU.NCD": b""}),
    Case("extended open, action 10 on a new target", "X E:\\TREEINFO.NCD 10", b"ok 2\r\n", target="C:\\NCD\\NEU.NCD",
         written={"NCD/NEU.NCD": b""}),
    Case("extended open, action 10 on a target there", "X E:\\TREEINFO.NCD 10", error(80)),
    Case("extended open, action 12 replaces the target", "X E:\\TREEINFO.NCD 12", b"ok 3\r\n",
         target="C:\\NCD\\ALT.NCD", written={"NCD/ALT.NCD": b""}),
    Case("extended open, action 02 replaces the target", "X e:treeinfo.ncd 02", b"ok 3\r\n",
         target="C:\\NCD\\ALT.NCD", written={"NCD/ALT.NCD": b""}),
    Case("extended open, action 02 on a new target", "X E:\\TREEINFO.NCD 02", error(2), target="C:\\NCD\\NEU.NCD"),
    Case("extended open, action 01 on a new target", "X E:\\TREEINFO.NCD 01", error(2), target="C:\\NCD\\NEU.NCD"),
    Case("extended open, action 12, probe spelling", "X E:\\TrEeInFo.nCd 12", error(2), host_expect=error(5)),
    # Find first: the target's entry under the tree file's name.
    Case("find first", "F E:\\TREEINFO.NCD", b"ok TREEINFO.NCD 19\r\n"),
    Case("find first, root path", "E: F \\TREEINFO.NCD", b"ok TREEINFO.NCD 19\r\n"),
    Case("find first, drive and name", "F e:treeinfo.ncd", b"ok TREEINFO.NCD 19\r\n"),
    Case("find first, probe spelling", "F E:\\TrEeInFo.nCd", b"ok TREEINFO.NCD 13\r\n"),
    Case("find first of the target itself", "F C:\\NCD\\BEISPIEL.NCD", b"ok BEISPIEL.NCD 19\r\n"),
    # Find next: a target with a wildcard finds more than one entry, each
    # under the tree file's name; a later search in the same DTA shows its
    # own names.
    Case("find first and next", "G E:\\TREEINFO.NCD", b"ok TREEINFO.NCD end 18\r\n"),
    # A target with a wildcard is refused: the CD's own file answers, and
    # a search of the same pattern in the same DTA shows its own names.
    Case("find first and next, a target with a wildcard", "G E:\\TREEINFO.NCD C:\\NCD\\*.NCD",
         b"ok TREEINFO.NCD end 18 | ALT.NCD BEISPIEL.NCD WEG.NCD ZWEI.NCD end 18\r\n", target="C:\\NCD\\*.NCD"),
    Case("find first and next of the CD's own", "G E:\\*.NCD", b"ok ANDERS.NCD TREEINFO.NCD end 18\r\n"),
    Case("find first, target missing", "F E:\\TREEINFO.NCD", error(18), target=MISSING, direct=MISSING),
    # Attributes: the CD's file is read-only (33), the target on C: is not.
    Case("get attributes", "A E:\\TREEINFO.NCD", b"ok 32\r\n", direct=B),
    Case("get attributes, probe spelling", "A E:\\TrEeInFo.nCd", b"ok 33\r\n"),
    Case("get attributes, E:\\ current", "E: A TREEINFO.NCD", b"ok 32\r\n"),
    Case("get attributes, root path", "E: A \\treeinfo.ncd", b"ok 32\r\n"),
    Case("get attributes, target missing", "A E:\\TREEINFO.NCD", error(2), target=MISSING, direct=MISSING),
    # DOSBox refuses to set an attribute on its CD drive. (For a missing
    # file it returns a stale error code: no row.)
    Case("set attributes", "S E:\\TREEINFO.NCD", ok(), direct=B),
    Case("set attributes, probe spelling", "S E:\\TrEeInFo.nCd", error(5)),
    # Create, create new, delete and rename change the target's files on C:.
    Case("create a new target", "C E:\\TREEINFO.NCD", ok(), target="C:\\NCD\\NEU.NCD",
         written={"NCD/NEU.NCD": CREATED}),
    Case("create over a target", "C E:\\treeinfo.ncd", ok(), target="C:\\NCD\\ALT.NCD",
         written={"NCD/ALT.NCD": CREATED}),
    Case("create, root path", "E: C \\TREEINFO.NCD", ok(), target="C:\\NCD\\NEU.NCD",
         written={"NCD/NEU.NCD": CREATED}),
    # DOSBox's CD drive answers a create or a delete with 2, MS-DOS's
    # CD-ROM extension (and the simulated PC) with 5, access denied.
    Case("create, probe spelling", "C E:\\TrEeInFo.nCd", error(2), target="C:\\NCD\\NEU.NCD",
         host_expect=error(5)),
    Case("create new", "N E:\\TREEINFO.NCD", ok(), target="C:\\NCD\\NEU.NCD",
         written={"NCD/NEU.NCD": CREATED}),
    Case("create new over a target", "N E:\\TREEINFO.NCD", error(80), target="C:\\NCD\\ALT.NCD"),
    Case("delete", "D E:\\TREEINFO.NCD", ok(), target="C:\\NCD\\WEG.NCD", written={"NCD/WEG.NCD": None}),
    Case("delete, root path", "E: D \\treeinfo.ncd", ok(), target="C:\\NCD\\WEG.NCD", written={"NCD/WEG.NCD": None}),
    Case("delete, target missing", "D E:\\TREEINFO.NCD", error(2), target=MISSING),
    Case("delete, probe spelling", "D E:\\TrEeInFo.nCd", error(2), target="C:\\NCD\\WEG.NCD",
         host_expect=error(5)),
    Case("rename the tree file", "R E:\\TREEINFO.NCD C:\\NCD\\UM.NCD", ok(), target="C:\\NCD\\ALT.NCD",
         written={"NCD/ALT.NCD": None, "NCD/UM.NCD": ALT}),
    Case("rename to the tree file", "R C:\\NCD\\NEU.TMP E:\\TREEINFO.NCD", ok(), target="C:\\NCD\\ZIEL.NCD",
         written={"NCD/NEU.TMP": None, "NCD/ZIEL.NCD": DISK_FILES["NCD/NEU.TMP"]}),
    Case("rename to the tree file, root path", "E: R C:\\NCD\\NEU.TMP \\treeinfo.ncd", ok(), target="C:\\NCD\\ZIEL.NCD",
         written={"NCD/NEU.TMP": None, "NCD/ZIEL.NCD": DISK_FILES["NCD/NEU.TMP"]}),
    # Across drives DOS refuses with 17 (not the same device).
    Case("rename, probe spelling", "R E:\\TrEeInFo.nCd C:\\NCD\\UM.NCD", error(17), target="C:\\NCD\\ALT.NCD"),
    Case("rename to the tree file, drive and name", "R C:\\NCD\\NEU.TMP e:treeinfo.ncd", ok(),
         target="C:\\NCD\\ZIEL.NCD", written={"NCD/NEU.TMP": None, "NCD/ZIEL.NCD": DISK_FILES["NCD/NEU.TMP"]}),
    # The canonical name itself, as DOS gives it: DOSBox the drive's form,
    # MS-DOS (and the simulated PC) the network form on a CD drive.
    Case("canonical name, drive and name", "T E:treeinfo.ncd", b"ok E:\\TREEINFO.NCD\r\n",
         host_expect=b"ok \\\\E.\\A.\\TREEINFO.NCD\r\n"),
    Case("canonical name, from E:'s current folder", "E:\\SUB T ..\\TREEINFO.NCD", b"ok E:\\TREEINFO.NCD\r\n",
         host_expect=b"ok \\\\E.\\A.\\TREEINFO.NCD\r\n"),
    Case("canonical name on the hard disk", "T c:/ncd/../ncd/beispielxx.ncdx", b"ok C:\\NCD\\BEISPIEL.NCD\r\n"),
    Case("rename over an existing target", "R C:\\NCD\\NEU.TMP E:\\TREEINFO.NCD", error(5), target="C:\\NCD\\ALT.NCD"),
    # The new name is there (the file itself): DOS refuses with 5.
    Case("rename the tree file to itself", "R E:\\TREEINFO.NCD e:\\treeinfo.ncd", error(5), target="C:\\NCD\\ALT.NCD"),
    Case("rename the tree file, target missing", "R E:\\TREEINFO.NCD C:\\NCD\\UM.NCD", error(2), target=MISSING,
         direct=MISSING),
    Case("rename the tree file, target on a drive that is not there", "R E:\\TREEINFO.NCD C:\\NCD\\UM.NCD",
         error(3), target="Q:\\X.NCD", direct="Q:\\X.NCD"),
    # A bad target leaves the CD's own file to the rename, which DOS
    # refuses across drives.
    Case("rename the tree file, target with a wildcard", "R E:\\TREEINFO.NCD C:\\NCD\\UM.NCD", error(17),
         target="C:\\NCD\\*.NCD"),
    Case("rename the tree file, target a device", "R E:\\TREEINFO.NCD C:\\NCD\\UM.NCD", error(17),
         target="C:\\NCD\\NUL"),
    Case("rename the tree file, target a relative name", "R E:\\TREEINFO.NCD C:\\NCD\\UM.NCD", error(17),
         target="NCD\\ALT.NCD"),
    Case("rename the tree file, target cut at the block's end", "R E:\\TREEINFO.NCD C:\\NCD\\UM.NCD", error(17),
         target="/N " + LONG_PAST),
    Case("rename to the tree file, target a folder", "R C:\\NCD\\NEU.TMP E:\\TREEINFO.NCD", error(17),
         target="C:\\NCD"),
]


class Redirection(VelmarCase):
    """VELMAR E: loaded, the target set by SETTGT, one call of TREEREAD."""

    def test_each_call(self):
        scenarios = []
        for case in REDIRECTION:
            setup = [] if case.target is None else [("SETTGT", case.target)]
            after = []
            if case.direct is not None:
                after = [("SETTGT", "E:\\TREEINFO.NCD"), ("TREEREAD", "Y:\\DIRECT.TXT " + direct_args(case))]
            scenarios.append(scenario("TREEREAD", "Y:\\OUT.TXT " + case.args, velmar="E:", setup=setup, after=after))
        for case, result in zip(REDIRECTION, self.run_all(scenarios)):
            with self.subTest(case.name):
                self.assertScratch(result, "OUT.TXT", case.expect, case.args)
                self.assertEqual(result.exit_code, 0 if case.expect.startswith(b"ok") else 1)
                self.assertEqual(result.files_written, case.written)
                if case.direct is not None:
                    self.assertScratch(result, "DIRECT.TXT", case.expect, "on " + case.direct)

    def test_the_simulated_redirector_answers_each_call_as_velmar(self):
        # The same call on the simulated PC (the host build's TREEREAD, the
        # simulated redirector loaded with the case's target): what OUT
        # holds and the files written on C:, as DOSBox shows them, or as
        # the case says where DOSBox answers unlike MS-DOS.
        exe = os.environ.get("TREEREAD_HOST_EXE")
        if not exe:
            self.skipTest("TREEREAD_HOST_EXE is not set: no simulated PC to compare with")
        # A target without its zero byte is SETTGT's alone.
        cases = [c for c in REDIRECTION if (c.target is None or not c.target.startswith("/N "))]
        with concurrent.futures.ThreadPoolExecutor(self.workers) as pool:
            runs = list(pool.map(lambda c: run_host_case(c, pathlib.Path(exe)), cases))
        for case, (out, code, written, problem) in zip(cases, runs):
            with self.subTest(case.name):
                self.assertEqual(problem, "")
                expect = case.host_expect if case.host_expect is not None else case.expect
                self.assertEqual(out, expect, case.args)
                self.assertEqual(code, 0 if expect.startswith(b"ok") else 1)
                self.assertEqual(written, case.written)

    def test_each_access_uses_the_target_of_its_moment(self):
        steps = [("C:\\NCD\\BEISPIEL.NCD", BEISPIEL), ("C:\\NCD\\ZWEI.NCD", ZWEI),
                 ("E:\\TREEINFO.NCD", CD_TREE), (MISSING, error(2)), ("C:\\NCD\\BEISPIEL.NCD", BEISPIEL)]
        after = []
        for n, (target, _) in enumerate(steps):
            if n:
                after.append(("SETTGT", target))
            after.append(("TREEREAD", f"Y:\\R{n}.TXT O E:\\TREEINFO.NCD"))
        result = self.run_scenario(scenario("SETTGT", steps[0][0], velmar="E:", after=after))
        for n, (target, expect) in enumerate(steps):
            with self.subTest(target=target):
                self.assertScratch(result, f"R{n}.TXT", expect if expect.startswith(b"error") else ok(expect))

    def test_a_target_rewritten_at_every_tick_under_the_reads(self):
        # TGTFLIP writes the two targets in turn from the timer interrupt;
        # every read must give one of them, until each was read three
        # times in turn.
        rows = [("C:\\NCD\\ZWEI.NCD", None), ("E:\\TREEINFO.NCD", None), (MISSING, error(2))]
        results = self.run_all([scenario("TREEREAD", f"Y:\\OUT.TXT L E:\\TREEINFO.NCD {B}", velmar="E:",
                                         setup=[("TGTFLIP", f"{B} {other}")]) for other, _ in rows])
        for (other, expect), result in zip(rows, results):
            with self.subTest(other=other):
                out = result.scratch_files.get("OUT.TXT", b"")
                if expect is not None:
                    self.assertEqual(out, expect)
                    continue
                found = re.fullmatch(rb"ok (\d+) (\d+)\r\n", out)
                self.assertIsNotNone(found, out)
                self.assertEqual(int(found.group(2)), 7, f"{out!r}: the target did not change often enough")


# The flags FLAGCALL sets before each of its two calls (all, then none).
CALLER_FLAGS = 0x0ED5
CARRY = 0x0001


def flag_words(out: bytes) -> list[int]:
    """FLAGCALL's two hex words: the flags each call came back with."""
    return [int(word, 16) for word in out.split()]


class CallersFlags(VelmarCase):
    def test_a_redirected_call_keeps_the_callers_flags_but_the_carry(self):
        # FLAGCALL opens the tree file under every flag a program sets,
        # then under none; each call comes back with the caller's own
        # flags, the carry alone DOS's, as the same calls on the target
        # itself (VELMAR leaves that name alone) and on the CD's file.
        rows = [("a target that opens", B, False), ("a missing target", MISSING, True),
                ("the drive's own tree file", "E:\\TREEINFO.NCD", False)]
        results = self.run_all([
            scenario("FLAGCALL", "Y:\\OUT.TXT E:\\TREEINFO.NCD", velmar="E:", setup=[("SETTGT", target)],
                     after=[("FLAGCALL", "Y:\\DIRECT.TXT " + target)])
            for _, target, _ in rows])
        for (name, target, fails), result in zip(rows, results):
            with self.subTest(name):
                self.assertExitCode(result, 0)
                out = result.scratch_files.get("OUT.TXT", b"")
                self.assertEqual(out, result.scratch_files.get("DIRECT.TXT"), "the same calls on " + target)
                after_all, after_none = flag_words(out)
                self.assertEqual(after_all & ~CARRY, CALLER_FLAGS & ~CARRY, out)
                self.assertEqual(after_none & ~CARRY, 0, out)
                self.assertEqual([after_all & CARRY, after_none & CARRY], [CARRY if fails else 0] * 2, out)


# The rows that run again with the canonical name in MS-DOS's network form
# (NETNAME.COM loaded before VELMAR rewrites DOSBox's "E:\..." answers into
# "\\E.\A.\..."): what the tree file is, and what it is not, must not
# depend on the form.
NETWORK_FORM_ROWS = [
    "full path", "full path in lower case", "drive and name, no backslash", "into a folder and back",
    "name and extension cut to 8 + 3", "bare name, E:\\ current", "up from E:'s current folder",
    "the tree file as a folder, a dot part behind it", "a blank inside the name",
    "bare name, E:\\SUB current: the folder's own", "probe spelling reaches the CD", "probe spelling through a folder",
    "a tree file in a folder of the CD", "another drive's tree file", "extended open", "find first",
    "create a new target", "rename to the tree file", "target: the drive's own tree file", "target missing",
]


class NetworkForm(VelmarCase):
    def test_each_call_with_the_network_form_of_the_canonical_name(self):
        cases = [c for c in REDIRECTION if c.name in NETWORK_FORM_ROWS]
        self.assertEqual(len(cases), len(NETWORK_FORM_ROWS))
        cases.append(Case("the canonical name in the network form", "T E:treeinfo.ncd",
                          b"ok \\\\E.\\A.\\TREEINFO.NCD\r\n"))
        scenarios = [scenario("TREEREAD", "Y:\\OUT.TXT " + c.args,
                              setup=[("NETNAME", ""), ("VELMAR", "E:")] + ([] if c.target is None else [("SETTGT", c.target)]))
                     for c in cases]
        for case, result in zip(cases, self.run_all(scenarios)):
            with self.subTest(case.name):
                self.assertScratch(result, "OUT.TXT", case.expect, case.args)
                self.assertEqual(result.files_written, case.written)


def tree_read_words(args: str) -> list[str]:
    """TREEREAD's words as its command line gives them: blanks part them,
    but not inside double quotes."""
    return [word.strip('"') for word in re.findall(r'"[^"]*"|\S+', args)]


def run_host_case(case: Case, exe: pathlib.Path) -> tuple[bytes | None, int | None, dict, str]:
    """One case on the simulated PC: OUT, the exit code, the files written on
    C: and what went wrong with the run itself."""
    disk, cd = Machine.make()
    work = pathlib.Path(tempfile.mkdtemp(prefix="velmar-host-"))
    try:
        shutil.copytree(disk, work / "c")
        (work / "y").mkdir()
        before = dosbox_run.snapshot(work / "c")
        command = [str(exe), "--disk", f"C={work / 'c'}", "--cd", f"E={cd}", "--disk", f"Y={work / 'y'}",
                   "--velmar", "E"]
        if case.target is not None:
            command += ["--velmar-target", case.target]
        command += ["--", "Y:\\OUT.TXT"] + tree_read_words(case.args)
        process = subprocess.run(command, cwd=work, stdin=subprocess.DEVNULL, capture_output=True, timeout=20)
        errors = process.stderr.decode("utf-8", "replace")
        code = re.search(r"^exit code (\d+)$", errors, re.M)
        out = work / "y" / "OUT.TXT"
        written = dosbox_run.changed_files(before, dosbox_run.snapshot(work / "c"))
        return (out.read_bytes() if out.is_file() else None, int(code.group(1)) if code else None, written,
                "" if code else errors.strip())
    finally:
        shutil.rmtree(work, ignore_errors=True)


def memory_blocks(dump: bytes) -> list[tuple[int, int, int]]:
    """TREEREAD M's lines: segment, owner, size of each memory block."""
    lines = dump.split(b"\r\n")
    assert lines[0] == b"ok", dump
    return [tuple(int(w, 16) for w in line.split()) for line in lines[1:] if line]


def resident_paragraphs() -> int:
    found = re.search(r"^\s*([0-9A-Fa-f]+)\s+RESIDENT_PARAGRAPHS", (DosBoxCase.build_dir / "velmar.map").read_text(), re.MULTILINE)
    return int(found.group(1), 16)


class Removal(VelmarCase):
    def test_removes_it_and_leaves_memory_and_vectors_as_before(self):
        # Memory chain and vector table before VELMAR and after /U; with
        # HOOK21 loaded before VELMAR, /U must put HOOK21's hook back.
        for before in [[], [("HOOK21", "")]]:
            with self.subTest(before=before):
                result = self.run_scenario(scenario(
                    "VELMAR", "/U",
                    setup=before + [("TREEREAD", "Y:\\MCB0.TXT M -"), ("VECDUMP", "Y:\\VEC0.BIN"),
                                    ("VELMAR", "E:"), ("SETTGT", B)],
                    after=[("TREEREAD", "Y:\\MCB1.TXT M -"), ("VECDUMP", "Y:\\VEC1.BIN"),
                           ("TREEREAD", "Y:\\OUT.TXT O E:\\TREEINFO.NCD"), ("CBDUMP", "Y:\\CB1.BIN")]))
                self.assertExitCode(result, 0)
                self.assertRow(result, 0, REMOVED)
                files = result.scratch_files
                self.assertEqual(memory_blocks(files["MCB1.TXT"]), memory_blocks(files["MCB0.TXT"]))
                self.assertEqual(files["VEC1.BIN"], files["VEC0.BIN"])
                self.assertEqual(files["OUT.TXT"], ok(CD_TREE))
                self.assertEqual(files["CB1.BIN"], b"")       # nothing answers the check

    def test_refusals(self):
        rows = [
            # (name, scenario, screen row 0, exit code)
            ("not loaded", scenario("VELMAR", "/U"), NOT_LOADED, 2),
            ("hooked after it", scenario("VELMAR", "/u", velmar="E:", setup=[("HOOK21", "")]), HOOKED_AFTER, 1),
            ("run under VECDUMP, which hooks INT 21h",
             scenario("VECDUMP", "Y:\\V.BIN Y:\\VELMAR.COM /U", velmar="E:"), HOOKED_AFTER, 1),
            ("twice", scenario("VELMAR", "/U", velmar="E:", setup=[("VELMAR", "/U")]), NOT_LOADED, 2),
        ]
        for name, s, row, code in rows:
            s.after = [("SETTGT", B), ("TREEREAD", "Y:\\OUT.TXT O E:\\TREEINFO.NCD")]
        results = self.run_all([s for _, s, _, _ in rows])
        for (name, s, row, code), result in zip(rows, results):
            with self.subTest(name):
                self.assertRow(result, 0, row)
                self.assertExitCode(result, code)
                # Refused: it still redirects; removed: nothing does.
                still = code == 1
                self.assertEqual(result.scratch_files.get("OUT.TXT"), ok(BEISPIEL if still else CD_TREE))

    def test_loads_again_after_removal(self):
        result = self.run_scenario(scenario(
            "VELMAR", "E:", setup=[("VELMAR", "E:"), ("VELMAR", "/U")],
            after=[("SETTGT", B), ("TREEREAD", "Y:\\OUT.TXT O E:\\TREEINFO.NCD")]))
        self.assertExitCode(result, 0)
        self.assertRow(result, 0, loaded("E"))
        self.assertEqual(result.scratch_files.get("OUT.TXT"), ok(BEISPIEL))


class ResidentSize(VelmarCase):
    def test_keeps_one_block_of_the_size_it_reports(self):
        # The memory chain with VELMAR loaded against the one without: one
        # new block, owned by itself (no environment left), as large as
        # RESIDENT_PARAGRAPHS from the map (the size report's figure).
        without, loaded_ = self.run_all([
            scenario("TREEREAD", "Y:\\MCB.TXT M -"),
            scenario("TREEREAD", "Y:\\MCB.TXT M -", velmar="E:")])
        before = memory_blocks(without.scratch_files["MCB.TXT"])
        after = memory_blocks(loaded_.scratch_files["MCB.TXT"])
        treeread = max(after, key=lambda b: b[2])[1]      # a .COM gets the largest block
        resident = [(seg, owner, size) for seg, owner, size in after
                    if owner == seg + 1 and owner != treeread and (seg, owner, size) not in before]
        self.assertEqual(len(resident), 1, after)
        seg, owner, size = resident[0]
        self.assertEqual([b for b in after if b[1] == owner], [resident[0]])
        self.assertEqual(size, resident_paragraphs())
        # At the top of conventional memory: everything below is as it was
        # but TREEREAD's block (the largest, which reaches up to it), less
        # the resident block and its memory control block.
        self.assertEqual([b for b in after if b != resident[0] and b[1] != treeread],
                         [b for b in before if b[1] != max(before, key=lambda b: b[2])[1]])
        was = [b for b in before if b not in after]
        now = [b for b in after if b not in before and b != resident[0]]
        self.assertEqual(len(was), 1, (before, after))
        self.assertEqual([(b[0], was[0][2] - b[2]) for b in now], [(was[0][0], size + 1)], (before, after))
        self.assertEqual(seg, now[0][0] + now[0][2] + 1)


# DOSBox's memory in 16 MiB with upper memory (umb=true): conventional below
# A000h, the upper memory blocks above it.
UPPER_MEMORY = 0xA000


class LoadingHigh(VelmarCase):
    """LH VELMAR E: puts the resident part into an upper memory block:
    conventional memory stays as it was, the redirection works from there,
    and /U frees the block. LH TREEREAD M links the upper memory into the
    chain for the dump."""

    def test_into_upper_memory_and_out_again(self):
        dump = ("LH TREEREAD", "Y:\\MCB{}.TXT M -")
        result = self.run_scenario(scenario(
            "TREEREAD", "Y:\\OUT.TXT O E:\\TREEINFO.NCD",
            setup=[(dump[0], dump[1].format(0)), ("LH VELMAR", "E:"), (dump[0], dump[1].format(1)),
                   ("SETTGT", B)],
            after=[("VELMAR", "/U"), (dump[0], dump[1].format(2)), ("VELMAR", "")]))
        self.assertScratch(result, "OUT.TXT", ok(BEISPIEL))
        files = result.scratch_files
        before, loaded_, removed = (memory_blocks(files[f"MCB{n}.TXT"]) for n in range(3))
        new = [b for b in loaded_ if b not in before]
        self.assertEqual(len(new), 2, (before, loaded_))        # its block and the free rest behind it
        resident = [b for b in new if b[1] == b[0] + 1]
        self.assertEqual(len(resident), 1, new)
        seg, _, size = resident[0]
        self.assertGreaterEqual(seg, UPPER_MEMORY)
        self.assertEqual(size, resident_paragraphs())
        self.assertEqual([b for b in loaded_ if b[0] < UPPER_MEMORY], [b for b in before if b[0] < UPPER_MEMORY])
        self.assertEqual(removed, before)

    def test_without_upper_memory_free_it_loads_low(self):
        # HOG takes every upper memory block first (LH), then VELMAR falls
        # back to the top of conventional memory and works there.
        result = self.run_scenario(scenario(
            "TREEREAD", "Y:\\OUT.TXT O E:\\TREEINFO.NCD",
            setup=[("LH HOG", "20"), ("LH VELMAR", "E:"), ("LH TREEREAD", "Y:\\MCB.TXT M -"), ("SETTGT", B)]))
        self.assertScratch(result, "OUT.TXT", ok(BEISPIEL))
        blocks = memory_blocks(result.scratch_files["MCB.TXT"])
        resident = [b for b in blocks if b[1] == b[0] + 1 and b[2] == resident_paragraphs()]
        self.assertEqual(len(resident), 1, blocks)
        self.assertLess(resident[0][0], UPPER_MEMORY)


if __name__ == "__main__":
    unittest.main(verbosity=2)
