#!/usr/bin/env python3
"""The whole system in one DOS session: VELMAR watches E:, TORVI sets its
target, and TREEREAD then opens, creates or renames E:\\TREEINFO.NCD through
DOS as a directory-changer tool does, and must meet the file that TORVI
chose: a listed CD's replacement file in C:\\NCD (also before it exists:
not found, and the first write makes it), a CD's own tree file, the file
for unknown CDs; another mix of case, and the plain name after TORVI /OFF,
reach the CD itself.

Each session runs twice: in DOSBox (the steps of dosbox_run, one DOS
session), and on the simulated PC, where build/torvi and
build/tests/treeread (TORVI_HOST_EXE, TREEREAD_HOST_EXE) run one after the
other on the same folders and each starts with the target that the one
before left, as VELMAR's block keeps it. Both must show the expected
session (TORVI's target and the line that names the CD, each TREEREAD
report, every exit code, the files written on C:), and the two must agree
on each of TORVI's screens byte for byte. tests/whole_system_test.cpp holds
the same sessions as a host test."""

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

import dosbox_run
from dosbox_case import DosBoxCase
from dosbox_run import Scenario

TREE = "E:\\TREEINFO.NCD"
PREVIOUS = "C:\\NCD\\ALT.NCD"        # VELMAR's target when a session starts
LIST = (b"KEY=\\EINS\\ID.TXT\r\nNCD=EINS\r\nNAM=Erste CD\r\n;\r\n"
        b"KEY=\\NEU.ID\r\nNCD=NEU\r\nNAM=Neue CD\r\n")
DISK_FILES = {
    "NCD/TORVI.INI": LIST,
    "NCD/EINS.NCD": b"Baum von EINS\r\n",
    "NCD/ALT.NCD": b"Baum der vorigen CD\r\n",
    "TREEINFO.CD!": b"Baum unbekannter CDs\r\n",
}
CD_TREE = b"Baum der CD\r\n"
CREATED = b"TREEREAD\r\n"           # what TREEREAD writes into a file it creates
EINS = DISK_FILES["NCD/EINS.NCD"]
OFF_LINE = f"{TREE} wird durch {TREE} ersetzt."
ENVIRONMENT = [("NCD", "C:\\NCD")]


def ok(data: bytes = b"") -> bytes:
    return b"ok\r\n" + data


def error(code: int) -> bytes:
    return f"error {code}\r\n".encode()


@dataclasses.dataclass
class Step:
    program: str              # TORVI or TREEREAD
    tail: str                 # TORVI's tail; TREEREAD's words behind OUT
    # TORVI: the target after it; TREEREAD: its report.
    outcome: str | bytes
    line: str = ""            # TORVI: the line that names the CD (row 4)

    def exit_code(self) -> int:
        return 1 if isinstance(self.outcome, bytes) and self.outcome.startswith(b"error") else 0


def torvi(tail: str, target: str, line: str) -> Step:
    return Step("TORVI", tail, target, line)


def treeread(words: str, report: bytes) -> Step:
    return Step("TREEREAD", words, report)


@dataclasses.dataclass
class Session:
    name: str
    disc: list[str]            # the CD's files; TREEINFO.NCD holds CD_TREE
    steps: list[Step]
    written: dict[str, bytes | None] = dataclasses.field(default_factory=dict)   # on C:


SESSIONS = [
    Session("a listed CD reads its replacement file; other spellings and /OFF reach the CD's own",
            ["EINS/ID.TXT", "TREEINFO.NCD"], [
                torvi("", "C:\\NCD\\EINS.NCD", 'CD-ROM "Erste CD" eingestellt.'),
                treeread(f"O {TREE}", ok(EINS)),
                treeread("O E:\\treeinfo.ncd", ok(EINS)),
                treeread(f"X {TREE}", ok(EINS)),
                treeread("O E:\\TrEeInFo.nCd", ok(CD_TREE)),
                torvi("/OFF", TREE, OFF_LINE),
                treeread(f"O {TREE}", ok(CD_TREE)),
            ]),
    Session("a CD with its own tree file reads it", ["TREEINFO.NCD"], [
        torvi("", TREE, "CD-ROM mit TREEINFO.NCD eingestellt."),
        treeread(f"O {TREE}", ok(CD_TREE)),
    ]),
    Session("an unknown CD reads C:\\TREEINFO.CD!; after /OFF the CD has none", ["LIESMICH.TXT"], [
        torvi("", "C:\\TREEINFO.CD!", "Unbekannte CD-ROM eingestellt."),
        treeread(f"O {TREE}", ok(DISK_FILES["TREEINFO.CD!"])),
        torvi("/OFF", TREE, OFF_LINE),
        treeread(f"O {TREE}", error(2)),
    ]),
    Session("a missing replacement file: not found, and the first write creates it", ["NEU.ID"], [
        torvi("", "C:\\NCD\\NEU.NCD", 'CD-ROM "Neue CD" eingestellt.'),
        treeread(f"O {TREE}", error(2)),
        treeread(f"C {TREE}", ok()),
        treeread(f"O {TREE}", ok(CREATED)),
    ], {"NCD/NEU.NCD": CREATED}),
    Session("a missing replacement file: written under another name and renamed to the tree file", ["NEU.ID"], [
        torvi("", "C:\\NCD\\NEU.NCD", 'CD-ROM "Neue CD" eingestellt.'),
        treeread("C C:\\NCD\\NEU.TMP", ok()),
        treeread(f"R C:\\NCD\\NEU.TMP {TREE}", ok()),
        treeread(f"O {TREE}", ok(CREATED)),
    ], {"NCD/NEU.NCD": CREATED}),
]


@dataclasses.dataclass
class StepRun(dosbox_run.ScreenRows):
    """What one step left, the same fields on both sides; `report` is
    TREEREAD's (None for TORVI, or when it wrote none)."""
    screen: bytes
    cursor: tuple[int, int]
    exit_code: int | None
    target: str | None
    report: bytes | None


@dataclasses.dataclass
class SessionRun:
    side: str
    steps: list[StepRun]
    written: dict[str, bytes | None]
    problem: str = ""


def report_name(n: int) -> str:
    return f"R{n}.TXT"


def write_tree(root: pathlib.Path, files: dict[str, bytes]):
    for name, data in files.items():
        path = root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)


def machine(work: pathlib.Path, session: Session) -> tuple[pathlib.Path, pathlib.Path]:
    disk, cd = work / "disk", work / "cd"
    write_tree(disk, DISK_FILES)
    write_tree(cd, {name: CD_TREE if name == "TREEINFO.NCD" else b"id" for name in session.disc})
    return disk, cd


def run_dosbox(session: Session, build_dir: pathlib.Path) -> SessionRun:
    work = pathlib.Path(tempfile.mkdtemp(prefix="whole-system-"))
    try:
        disk, cd = machine(work, session)
        steps = [(s.program, s.tail if s.program == "TORVI" else f"Y:\\{report_name(n)} {s.tail}")
                 for n, s in enumerate(session.steps)]
        # SETTGT leaves the previous CD's target; VELMAR is loaded before it.
        result = dosbox_run.run(Scenario("SETTGT", PREVIOUS, hard_disk=disk, cdrom=cd, env=ENVIRONMENT,
                                         velmar="E:", steps=steps), build_dir)
        runs = [StepRun(step.screen, step.cursor, step.exit_code, step.target,
                        result.scratch_files.get(report_name(n)) if s.program == "TREEREAD" else None)
                for n, (s, step) in enumerate(zip(session.steps, result.steps))]
        problem = "DOSBox timed out" if result.timed_out else ""
        if result.target is None or result.target != PREVIOUS:
            problem = problem or f"SETTGT left {result.target!r}"
        return SessionRun("DOSBox", runs, result.files_written, problem)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def run_host(session: Session, torvi_exe: pathlib.Path, treeread_exe: pathlib.Path) -> SessionRun:
    work = pathlib.Path(tempfile.mkdtemp(prefix="whole-system-host-"))
    try:
        disk, cd = machine(work, session)
        scratch = work / "y"
        scratch.mkdir()
        before = dosbox_run.snapshot(disk)
        # What DOSBox's shell hands TORVI: its environment after the SET.
        environment = Scenario("TORVI", env=ENVIRONMENT).program_environment()
        target, runs, problem = PREVIOUS, [], ""
        for n, s in enumerate(session.steps):
            dump = work / "screen.bin"
            dump.unlink(missing_ok=True)
            common = ["--screen-dump", str(dump), "--disk", f"C={disk}", "--cd", f"E={cd}",
                      "--velmar", "E", "--velmar-target", target]
            if s.program == "TORVI":
                command = [str(torvi_exe)] + common
                for name, value in environment:
                    command += ["--set", f"{name}={value}"]
                tail = dosbox_run.dos_command_tail(s.tail)
                command += ["--", tail[1:]] if tail else []
            else:
                command = [str(treeread_exe)] + common + ["--disk", f"Y={scratch}", "--",
                                                          f"Y:\\{report_name(n)}"] + s.tail.split()
            process = subprocess.run(command, cwd=work, stdin=subprocess.DEVNULL, capture_output=True, timeout=20)
            errors = process.stderr.decode("utf-8", "replace")
            code = re.search(r"^exit code (\d+)$", errors, re.M)
            left = re.search(r"^target: (.*)$", errors, re.M)
            dumped = dosbox_run.read_screen_dump(dump) or (bytes(dosbox_run.SCREEN_BYTES), (0, 0))
            if code is None or left is None:
                problem = problem or f"step {n + 1}: {errors.strip()}"
            target = left.group(1) if left else target
            report = scratch / report_name(n)
            runs.append(StepRun(dumped[0], dumped[1], int(code.group(1)) if code else None, target,
                                report.read_bytes() if s.program == "TREEREAD" and report.is_file() else None))
        return SessionRun("simulated PC", runs, dosbox_run.changed_files(before, dosbox_run.snapshot(disk)), problem)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def mismatches(run: SessionRun, session: Session) -> list[str]:
    """Where a session's run departs from what it must show."""
    found = [run.problem] if run.problem else []
    if len(run.steps) != len(session.steps):
        return found + [f"{len(run.steps)} steps ran, not {len(session.steps)}"]
    target = PREVIOUS
    for n, (s, step) in enumerate(zip(session.steps, run.steps), 1):
        where = f"step {n} ({s.program} {s.tail})"
        if step.exit_code != s.exit_code():
            found.append(f"{where}: exit code {step.exit_code}, expected {s.exit_code()}")
        if s.program == "TORVI":
            target = s.outcome
            line = dosbox_run.cp437_to_text(step.row_bytes(4)).rstrip()
            if line != s.line:
                found.append(f"{where}: row 4 {line!r}, expected {s.line!r}")
        elif step.report != s.outcome:
            found.append(f"{where}: report {step.report!r}, expected {s.outcome!r}")
        if step.target != target:
            found.append(f"{where}: target {step.target!r}, expected {target!r}")
    if run.written != session.written:
        found.append(f"files written {run.written!r}, expected {session.written!r}")
    return found


def differences(a: SessionRun, b: SessionRun, session: Session) -> list[str]:
    found = []
    for n, (s, x, y) in enumerate(zip(session.steps, a.steps, b.steps), 1):
        fields = ["exit_code", "target", "report"] + (["screen", "cursor"] if s.program == "TORVI" else [])
        for field in fields:
            if getattr(x, field) != getattr(y, field):
                if field == "screen":
                    rows = [r for r in range(dosbox_run.ROWS) if x.row_bytes(r) != y.row_bytes(r)
                            or x.attributes(r) != y.attributes(r)]
                    found.append(f"step {n}: screens differ in rows {rows}:\n{a.side}:\n{text(x)}\n{b.side}:\n{text(y)}")
                else:
                    found.append(f"step {n}: {field}: {a.side} {getattr(x, field)!r}, {b.side} {getattr(y, field)!r}")
    if a.written != b.written:
        found.append(f"files written: {a.side} {a.written!r}, {b.side} {b.written!r}")
    return found


def text(step: StepRun) -> str:
    return "\n".join(f"{r:2} |{dosbox_run.cp437_to_text(step.row_bytes(r)).rstrip()}" for r in range(dosbox_run.ROWS))


class WholeSystem(DosBoxCase):
    workers = min(5, os.cpu_count() or 1)

    @staticmethod
    def host_exes() -> tuple[pathlib.Path, pathlib.Path] | None:
        torvi_exe, treeread_exe = os.environ.get("TORVI_HOST_EXE"), os.environ.get("TREEREAD_HOST_EXE")
        if not torvi_exe or not treeread_exe:
            return None
        return pathlib.Path(torvi_exe).resolve(), pathlib.Path(treeread_exe).resolve()

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        exes = cls.host_exes()
        with concurrent.futures.ThreadPoolExecutor(cls.workers) as pool:
            boxes = {s.name: pool.submit(run_dosbox, s, cls.build_dir) for s in SESSIONS}
            hosts = {s.name: pool.submit(run_host, s, *exes) for s in SESSIONS} if exes else {}
            cls.dosbox_runs = {name: f.result() for name, f in boxes.items()}
            cls.host_runs = {name: f.result() for name, f in hosts.items()}

    def _require_host(self):
        if self.host_exes() is None:
            self.skipTest("TORVI_HOST_EXE and TREEREAD_HOST_EXE are not set: no simulated PC to compare with")

    def _check(self, runs: dict[str, SessionRun]):
        for session in SESSIONS:
            with self.subTest(session.name):
                found = mismatches(runs[session.name], session)
                self.assertFalse(found, "\n".join([session.name] + found))

    def test_dosbox_shows_the_expected_session(self):
        self._check(self.dosbox_runs)

    def test_simulated_pc_shows_the_expected_session(self):
        self._require_host()
        self._check(self.host_runs)

    def test_dosbox_and_simulated_pc_agree(self):
        self._require_host()
        for session in SESSIONS:
            with self.subTest(session.name):
                found = differences(self.dosbox_runs[session.name], self.host_runs[session.name], session)
                self.assertFalse(found, "\n".join([session.name] + found))


if __name__ == "__main__":
    unittest.main(verbosity=2)
