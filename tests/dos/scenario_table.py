"""Scenarios run both ways: the real binary in DOSBox and the host
executable on the simulated PC, for the same machine and command tail.

A table row is a name, a dosbox_run.Scenario and what the user must see
(Expect). TableCase runs every row both ways (in parallel, each run in a
folder of its own) and checks three things per row:

- DOSBox shows the expected run (screen text, attributes, cursor, exit
  code, target, files written),
- the simulated PC shows the expected run,
- the two runs agree byte for byte: the 4000 bytes of the screen, the
  cursor, the exit code, the redirector's target, the files written on C:
  (and on the floppy disk A: of a row that has one).

So a fault that both builds share is caught by the expectation, and a
difference the expectation does not pin down by the comparison.

The host side: the executable named by the environment variable
`host_exe_variable` (e.g. TORVI_HOST_EXE, set by CTest from the host
project); with `host_runs_com` it runs the DOS build's .COM file of the
row's program itself under its emulated CPU (--com), so that the 16-bit
code meets DOSBox on the same screen. Without it the DOSBox side still runs and the host checks are
skipped. The simulated PC gets what DOSBox hands the program: the
environment entries as the shell leaves them (PATH, COMSPEC, names upper
case) or as ENVRUN passes them, and the command tail as the shell cuts it.
"""

from __future__ import annotations

import concurrent.futures
import dataclasses
import os
import pathlib
import re
import shutil
import subprocess
import tempfile

import dosbox_run
from dosbox_case import DosBoxCase
from dosbox_run import COLUMNS, ROWS, SCREEN_BYTES, Scenario, cp437_to_text


@dataclasses.dataclass
class Expect:
    # The screen from row 0 on, trailing blanks left out; every later row
    # is blank.
    screen: list[str]
    exit_code: int
    # The target after the run; None: no redirector loaded.
    target: str | None = None
    cursor: tuple[int, int] | None = None          # column, row
    attribute: int | None = 0x07                    # of every cell
    # Or, with attribute None, row by row: one attribute a cell from
    # column 0 on, as two hex digits each; the rest of the row and the rows
    # not given are 07h.
    attributes: list[str] | None = None
    files_written: dict[str, bytes | None] = dataclasses.field(default_factory=dict)
    # With Scenario.floppy_free: the files on A: after the run.
    floppy_files: dict[str, bytes] | None = None


@dataclasses.dataclass
class Row:
    name: str
    scenario: Scenario
    expect: Expect
    # Where DOSBox answers unlike MS-DOS: what the simulated PC, which
    # answers as MS-DOS does, must show; the two runs are then each held to
    # their own expectation and not compared with each other.
    host: Expect | None = None


@dataclasses.dataclass
class Run(dosbox_run.ScreenRows):
    """What one run left, the same fields for both sides."""
    side: str
    screen: bytes
    cursor: tuple[int, int]
    exit_code: int | None
    target: str | None
    files_written: dict[str, bytes | None]
    problem: str = ""          # time-out, a stopped program, a missing dump
    floppy_files: dict[str, bytes] | None = None

    def text(self) -> str:
        """The screen as UTF-8, all 25 rows, each behind its number."""
        return "\n".join(f"{r:2} |{cp437_to_text(self.row_bytes(r)).rstrip(' ')}" for r in range(ROWS))


def from_dosbox(result: dosbox_run.Result) -> Run:
    problem = "DOSBox timed out" if result.timed_out else ""
    if result.exit_code is None and not problem:
        problem = "no exit code recorded"
    return Run("DOSBox", result.screen, result.cursor, result.exit_code, result.target,
               result.files_written, problem, result.floppy_files)


# Where the host executable puts the program segment prefix.
HOST_PREFIX_SEGMENT = 0x1000


# DOSBox's machines as the host executable's adapters: svga_s3 is a VGA,
# hercules shows mode 7 as an MDA does (no font information), cga has no
# font information either.
HOST_ADAPTERS = {"svga_s3": "vga", "cga": "cga", "hercules": "mda"}


def host_arguments(s: Scenario, drive_c: pathlib.Path, drive_a: pathlib.Path | None = None) -> list[str]:
    """The host executable's options for scenario `s`, with drive C: in the
    folder `drive_c` (and with floppy_free A: in `drive_a`)."""
    if s.shell or s.setup or s.after or s.machine not in HOST_ADAPTERS:
        raise ValueError("the host executable runs the program itself, without setup programs, "
                         f"on one of {sorted(HOST_ADAPTERS)}")
    arguments = ["--disk", f"C={drive_c}", "--adapter", HOST_ADAPTERS[s.machine]]
    if s.keys:
        # KEYS.COM's scan:character words, typed ahead as it stores them.
        arguments += ["--keys", "".join(f"{{{k:04X}}}" for k in s.keys)]
    if s.cdrom is not None:
        arguments += ["--cd", f"E={pathlib.Path(s.cdrom).resolve()}"]
        if s.cdrom_volume is not None:
            arguments += ["--volume", ",".join(s.cdrom_volume)]
    elif s.velmar is not None and s.velmar[:1].upper() == "E":
        # VELMAR refuses a drive that DOS does not have: an empty E: of its
        # own (a plain drive), as the DOSBox run mounts one.
        plain = drive_c.parent / "plain-e"
        plain.mkdir(exist_ok=True)
        arguments += ["--disk", f"E={plain}"]
    if s.cdrom2 is not None:
        arguments += ["--cd", f"F={pathlib.Path(s.cdrom2).resolve()}"]
    if s.floppy_free is not None:
        # The image's room: whole clusters of 512 bytes.
        arguments += ["--disk", f"A={drive_a}", "--disk-free", f"A={s.floppy_free // 512 * 512}"]
    for name, value in s.program_environment():
        arguments += ["--set", f"{name}={value}"]
    if s.velmar is not None:
        arguments += ["--velmar", s.velmar.rstrip(":")]
    if s.free_kib is not None:
        # The simulated program's prefix lies at 1000h: its block then holds
        # the same KiB that HOG leaves free in DOSBox (there less the
        # program's environment block and two memory control blocks).
        arguments += ["--memory-top", f"{HOST_PREFIX_SEGMENT + s.free_kib * 64:X}"]
    tail = dosbox_run.dos_command_tail(s.tail)
    if tail:
        # The executable puts one blank in front of the words it is given.
        arguments += ["--", tail[1:]]
    return arguments


def run_host(s: Scenario, exe: pathlib.Path, com: pathlib.Path | None = None) -> Run:
    work = pathlib.Path(tempfile.mkdtemp(prefix="host-run-"))
    try:
        drive_c = work / "c"
        if s.hard_disk is not None:
            shutil.copytree(s.hard_disk, drive_c)
        else:
            drive_c.mkdir()
        drive_a = work / "a"
        drive_a.mkdir()
        before = dosbox_run.snapshot(drive_c)
        dump = work / "screen.bin"
        command = [str(exe), "--screen-dump", str(dump)] + (["--com", str(com)] if com else []) + \
            host_arguments(s, drive_c, drive_a)
        try:
            process = subprocess.run(command, cwd=work, stdin=subprocess.DEVNULL, capture_output=True,
                                     timeout=s.timeout)
        except subprocess.TimeoutExpired:
            return Run("simulated PC", bytes(SCREEN_BYTES), (0, 0), None, None, {}, "the host executable timed out")
        errors = process.stderr.decode("utf-8", "replace")
        problem = ""
        dumped = dosbox_run.read_screen_dump(dump)
        if dumped is not None:
            screen, cursor = dumped
        else:
            screen, cursor = bytes(SCREEN_BYTES), (0, 0)
            problem = "no screen dump"
        code = re.search(r"^exit code (\d+)$", errors, re.M)
        target = re.search(r"^target: (.*)$", errors, re.M)
        if code is None:
            problem = (problem + "; " if problem else "") + f"no exit code (exit status {process.returncode}): {errors.strip()}"
        written = dosbox_run.changed_files(before, dosbox_run.snapshot(drive_c))
        floppy = dosbox_run.snapshot(drive_a) if s.floppy_free is not None else None
        return Run("simulated PC", screen, cursor, int(code.group(1)) if code else None,
                   target.group(1) if target else None, written, problem, floppy)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def _attribute_rows(run: Run) -> str:
    return "\n".join(f"{r:2} |{run.attributes(r).hex()}" for r in range(ROWS))


def differences(a: Run, b: Run) -> list[str]:
    """Where two runs differ, one line each (empty: the same)."""
    found = []
    for r in range(ROWS):
        if a.row_bytes(r) != b.row_bytes(r):
            found.append(f"row {r} text: {a.side} {cp437_to_text(a.row_bytes(r)).rstrip()!r}, "
                         f"{b.side} {cp437_to_text(b.row_bytes(r)).rstrip()!r}")
        if a.attributes(r) != b.attributes(r):
            columns = [c for c in range(COLUMNS) if a.attributes(r)[c] != b.attributes(r)[c]]
            c = columns[0]
            found.append(f"row {r} attributes differ in {len(columns)} columns, first column {c}: "
                         f"{a.side} {a.attributes(r)[c]:02X}h, {b.side} {b.attributes(r)[c]:02X}h")
    for field in ("cursor", "exit_code", "target", "files_written", "floppy_files"):
        if getattr(a, field) != getattr(b, field):
            found.append(f"{field}: {a.side} {getattr(a, field)!r}, {b.side} {getattr(b, field)!r}")
    return found


def mismatches(run: Run, expect: Expect) -> list[str]:
    """Where a run departs from what the user must see."""
    found = [run.problem] if run.problem else []
    for r in range(ROWS):
        wanted = expect.screen[r] if r < len(expect.screen) else ""
        actual = run.row_bytes(r).rstrip(b" ")
        if actual != dosbox_run.text_to_cp437(wanted):
            found.append(f"row {r}: {cp437_to_text(actual)!r}, expected {wanted!r}")
        if expect.attribute is not None:
            other = sorted({a for a in run.attributes(r) if a != expect.attribute})
            if other:
                found.append(f"row {r}: attributes {', '.join(f'{a:02X}h' for a in other)}, "
                             f"expected {expect.attribute:02X}h throughout")
        elif expect.attributes is not None:
            given = bytes.fromhex(expect.attributes[r]) if r < len(expect.attributes) else b""
            wanted = given + bytes([0x07]) * (COLUMNS - len(given))
            if run.attributes(r) != wanted:
                found.append(f"row {r}: attributes {run.attributes(r).hex()}, expected {wanted.hex()}")
    if expect.cursor is not None and run.cursor != expect.cursor:
        found.append(f"cursor {run.cursor}, expected {expect.cursor}")
    if run.exit_code != expect.exit_code:
        found.append(f"exit code {run.exit_code}, expected {expect.exit_code}")
    if run.target != expect.target:
        found.append(f"target {run.target!r}, expected {expect.target!r}")
    if run.files_written != expect.files_written:
        found.append(f"files written {run.files_written!r}, expected {expect.files_written!r}")
    if run.floppy_files != expect.floppy_files:
        found.append(f"files on A: {run.floppy_files!r}, expected {expect.floppy_files!r}")
    return found


def describe(s: Scenario) -> str:
    """The scenario in a line; a long environment by its size."""
    def entries(env):
        text = " ".join(f"{n}={v}" for n, v in env)
        return text if len(text) <= 200 else f"{len(env)} entries, {len(dosbox_run.environment_block(env))} bytes"
    parts = [f"{s.program} {s.tail!r}"]
    if s.env:
        parts.append(f"SET {entries(s.env)}")
    if s.launch_env is not None:
        parts.append(f"ENVRUN with {entries(s.launch_env)}")
    if s.velmar:
        parts.append(f"VELMAR {s.velmar}")
    if s.free_kib is not None:
        parts.append(f"HOG {s.free_kib} (KiB left free)")
    if s.cdrom:
        parts.append(f"CD {s.cdrom}")
    if s.floppy_free is not None:
        parts.append(f"A: with {s.floppy_free} bytes free")
    if s.hard_disk:
        parts.append(f"C: {s.hard_disk}")
    return ", ".join(parts)


def report(row: Row, found: list[str], *runs: Run) -> str:
    parts = [f"{row.name}: {describe(row.scenario)}", *("  " + f for f in found)]
    for run in runs:
        parts += [f"--- {run.side} screen (cursor column {run.cursor[0]}, row {run.cursor[1]}):", run.text()]
        if any("attributes" in f for f in found):
            parts += [f"--- {run.side} attributes:", _attribute_rows(run)]
    return "\n".join(parts)


def session_key(row: Row):
    """What rows must share to run in one DOSBox session, one program after
    the other: the program, the machine and its drives, VELMAR. The run
    must write nothing (a session's files cannot be told apart by row) and
    set a target of its own (a run that leaves VELMAR's target alone would
    show the one of the run before it). None: the row runs in a session of
    its own."""
    s, e = row.scenario, row.expect
    if e.files_written or e.floppy_files is not None or s.shell or s.setup or s.after or s.steps or s.keys or \
            s.launch_env is not None or s.free_kib is not None or s.floppy_free is not None or s.control_block:
        return None
    if s.velmar is None or e.target in (None, f"{s.velmar[:1].upper()}:\\TREEINFO.NCD"):
        return None
    return (s.program, str(s.hard_disk), str(s.cdrom), s.cdrom_volume, str(s.cdrom2), s.velmar, s.machine)


def sessions(rows: list[Row]) -> list[list[Row]]:
    """The rows grouped into DOSBox sessions by session_key, in table order."""
    groups: dict = {}
    alone = []
    for row in rows:
        key = session_key(row)
        if key is None:
            alone.append([row])
        else:
            groups.setdefault(key, []).append(row)
    return list(groups.values()) + alone


def run_session(rows: list[Row], build_dir: pathlib.Path) -> dict[str, Run]:
    """The rows in one DOSBox session: the first as the run, the others as
    its steps, each with its own environment."""
    first = rows[0].scenario
    scenario = dataclasses.replace(
        first, steps=[(r.scenario.program, r.scenario.tail, r.scenario.env) for r in rows[1:]],
        timeout=first.timeout + 3 * (len(rows) - 1))
    result = dosbox_run.run(scenario, build_dir)
    runs = {rows[0].name: from_dosbox(result)}
    for row, step in zip(rows[1:], result.steps):
        problem = "DOSBox timed out" if result.timed_out else "" if step.exit_code is not None else \
            "no exit code recorded"
        runs[row.name] = Run("DOSBox", step.screen, step.cursor, step.exit_code, step.target, {}, problem)
    if len(rows) > 1 and result.files_written:
        # Each row of the session expected none: the session's files show
        # on every row.
        for run in runs.values():
            run.files_written = result.files_written
            run.problem = (run.problem + "; " if run.problem else "") + \
                f"the session of {len(rows)} rows wrote files"
    return runs


class TableCase(DosBoxCase):
    """Base of a table of scenarios; a subclass sets `rows` and
    `host_exe_variable`. With `batched`, rows that session_key puts
    together run in one DOSBox session (the simulated PC still runs each
    row by itself)."""
    rows: list[Row] = []
    host_exe_variable = "TORVI_HOST_EXE"
    host_runs_com = False
    batched = False
    workers = min(6, os.cpu_count() or 1)

    @classmethod
    def host_exe(cls) -> pathlib.Path | None:
        value = os.environ.get(cls.host_exe_variable)
        return pathlib.Path(value) if value else None

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        exe = cls.host_exe()
        if exe is not None and not exe.is_file():
            raise AssertionError(f"{cls.host_exe_variable}={exe} is not built")
        names = [row.name for row in cls.rows]
        if len(set(names)) != len(names):
            raise AssertionError("two rows of the table have the same name")
        groups = sessions(cls.rows) if cls.batched else [[row] for row in cls.rows]
        with concurrent.futures.ThreadPoolExecutor(cls.workers) as pool:
            boxes = [pool.submit(run_session, group, cls.build_dir) for group in groups]
            def com(row):
                return cls.build_dir / dosbox_run.com_name(row.scenario.program) if cls.host_runs_com else None
            hosts = {row.name: pool.submit(run_host, row.scenario, exe, com(row)) for row in cls.rows} if exe else {}
            cls.dosbox_runs = {}
            for box in boxes:
                cls.dosbox_runs.update(box.result())
            cls.host_runs = {name: f.result() for name, f in hosts.items()}

    def _require_host(self):
        if self.host_exe() is None:
            self.skipTest(f"{self.host_exe_variable} is not set: no host executable to compare with")

    def _check_each_row(self, runs: dict[str, Run], host: bool = False):
        """Each row's run in `runs` against its Expect (on the simulated PC
        its host Expect where it has one), a subtest a row."""
        for row in self.rows:
            with self.subTest(row.name):
                run = runs[row.name]
                found = mismatches(run, row.host if host and row.host is not None else row.expect)
                if found:
                    self.fail(report(row, found, run))

    def test_dosbox_shows_the_expected_run(self):
        self._check_each_row(self.dosbox_runs)

    def test_simulated_pc_shows_the_expected_run(self):
        self._require_host()
        self._check_each_row(self.host_runs, host=True)

    def test_dosbox_and_simulated_pc_agree(self):
        self._require_host()
        for row in self.rows:
            if row.host is not None:
                continue
            with self.subTest(row.name):
                box, host = self.dosbox_runs[row.name], self.host_runs[row.name]
                found = differences(box, host)
                if found:
                    self.fail(report(row, found, box, host))
