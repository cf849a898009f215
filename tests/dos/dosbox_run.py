#!/usr/bin/env python3
"""Runs one scenario in a headless DOSBox and reads back what it left.

A scenario names the drives (a hard disk folder for C:, an optional CD
folder for E:), SET lines, resident programs to load first, keys to
pre-load, and the program with its command tail. The runner writes a DOSBox
configuration whose [autoexec] does, in order:

    mount C: (a copy of the hard disk folder), Y: (the tools), E: (-t cdrom),
        F: (-t cdrom, a second CD drive)
    C:                       current drive
    SET NAME=VALUE ...
    setup commands           e.g. Y:\\VELMAR.COM E:
    CLS                      the program starts on a clean screen
    Y:\\KEYS.COM ...         keys stored through INT 16h, AH = 05h
    the program              Y:\\NAME.COM tail, or a shell command
    if errorlevel N goto ... the exit code into Y:\\ERRLVL.TXT
    Y:\\SCRDUMP.COM Y:\\SCREEN.BIN
    Y:\\CBDUMP.COM Y:\\CB.BIN   with VELMAR: its control block after the run
    steps                    each on a cleared screen: the program, its exit
                             code, screen (and control block) into STEPn.*
    after commands
    exit

With launch_env the program runs under Y:\\ENVRUN.COM, which hands it
exactly those environment entries (the shell's own environment holds only
about 1 KiB, see SHELL_ENVIRONMENT_LIMIT).

Y: is a scratch folder with copies of the .COM files, so nothing of the
harness lands on C:. The result holds the screen (25 lines of code page
437 bytes, the attributes, the cursor), the exit code, and the files on C:
that the run created, changed or removed.

Library use: run(Scenario(...), build_dir). Command line: see --help.
"""

from __future__ import annotations

import argparse
import dataclasses
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import control_block as cb  # noqa: E402
import fat_image  # noqa: E402

FLOPPY_IMAGE = "FLOPPY.IMG"
CD_IMAGE = "CD.ISO"

COLUMNS = 80
ROWS = 25
SCREEN_BYTES = COLUMNS * ROWS * 2

# Code page 437 glyphs of the bytes that Python's codec maps to controls.
_LOW_GLYPHS = (
    " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
)


def cp437_to_text(data: bytes) -> str:
    """Screen bytes as the characters the adapter shows."""
    out = []
    for b in data:
        if b < 0x20:
            out.append(_LOW_GLYPHS[b])
        elif b == 0x7F:
            out.append("⌂")
        else:
            out.append(bytes([b]).decode("cp437"))
    return "".join(out)


def text_to_cp437(text: str) -> bytes:
    return text.encode("cp437")


# What DOSBox 0.74's shell gives a program, measured with MACHCHK and SET
# (test_platform.py): its environment starts with these two entries; the
# block grows to 1084 bytes at most (the final zero included), a SET that
# would make it longer is dropped without a word on the screen, and a value
# is cut at 1022 characters.
SHELL_ENVIRONMENT = [("PATH", "Z:\\"), ("COMSPEC", "Z:\\COMMAND.COM")]
SHELL_ENVIRONMENT_LIMIT = 1084
SHELL_VALUE_LIMIT = 1022
# DOSBox's EXEC takes an environment block (final zero included) of at
# most this many bytes (it refuses one whose entries reach 32768 - 83).
EXEC_ENVIRONMENT_LIMIT = 32686
# The longest command tail it passes: the blank in front included, the
# CR behind not.
TAIL_LIMIT = 126


def environment_block(entries: list[tuple[str, str]]) -> bytes:
    """NAME=value entries, each ended by a zero byte, then one more zero."""
    return b"".join(text_to_cp437(f"{n}={v}") + b"\0" for n, v in entries) + b"\0"


def padded_environment(size: int, last: tuple[str, str], first: list[tuple[str, str]] = ()) -> list[tuple[str, str]]:
    """Entries of filler that make the environment block, `last` the last
    entry and the final zero included, exactly `size` bytes."""
    entries = list(first)
    index = 0
    while True:
        rest = size - len(environment_block(entries + [last]))
        if rest <= 200 + 6:
            break
        entries.append((f"F{index:03d}", "x" * 200))
        index += 1
    name = f"F{index:03d}"
    if rest < len(name) + 3:
        raise ValueError(f"no room for filler in an environment of {size} bytes")
    entries.append((name, "y" * (rest - len(name) - 2)))
    entries.append(last)
    return entries


def dos_command_tail(tail: str) -> str:
    """The command tail that DOSBox's shell passes for `PROGRAM tail`: the
    line trimmed at its end, the arguments behind one blank (the one after
    the program name), cut at TAIL_LIMIT characters."""
    passed = (" " + tail).rstrip(" \t")
    return passed[:TAIL_LIMIT] if passed.strip(" \t") else ""


def _key_table() -> tuple[dict[int, tuple[str, str]], dict[str, int]]:
    """The character rows and the named keys of the harness's key table
    (src/harness/key_table.h), the one list of scan codes that the
    simulated PC's key names use too. Each row of its two tables stands on
    a line of its own; a line there that is no row stops the reading."""
    source = (pathlib.Path(__file__).resolve().parents[2] / "src/harness/key_table.h").read_text(encoding="ascii")
    literal = r'"((?:[^"\\]|\\.)*)"'

    def rows(table: str) -> list[str]:
        body = re.search(table + r"\[\] = \{\n(.*?)\n\};", source, re.S).group(1)
        return [line.strip() for line in body.split("\n") if line.strip()]

    def text(escaped: str) -> str:
        return re.sub(r"\\(.)", r"\1", escaped)

    characters, named = {}, {}
    for row in rows("CharacterRows"):
        m = re.fullmatch(r"\{0x([0-9A-F]{2}), " + literal + ", " + literal + r"\},", row)
        if not m:
            raise ValueError(f"key_table.h: not a character row: {row}")
        characters[int(m.group(1), 16)] = (text(m.group(2)), text(m.group(3)))
    for row in rows("NamedKeys"):
        m = re.fullmatch(r'\{"([\w-]+)", 0x([0-9A-F]{4})\},', row)
        if not m:
            raise ValueError(f"key_table.h: not a named key: {row}")
        named[m.group(1)] = int(m.group(2), 16)
    return characters, named


# The keys that scenarios name and type, with their scan:character words.
CHARACTER_ROWS, NAMED_KEYS = _key_table()


def key_word(key: str) -> int:
    """The scan:character word of one key: a name from NAMED_KEYS or one
    character."""
    if key in NAMED_KEYS:
        return NAMED_KEYS[key]
    if len(key) != 1:
        raise ValueError(f"unknown key {key!r}")
    if key == " ":
        return NAMED_KEYS["Space"]
    for first, rows in CHARACTER_ROWS.items():
        for row in rows:
            at = row.find(key)
            if at >= 0:
                return ((first + at) << 8) | ord(key)
    raise ValueError(f"no scan code for {key!r}")


def keys_from_text(text: str) -> list[int]:
    return [key_word(c) for c in text]


@dataclasses.dataclass
class Scenario:
    # The program: a .COM file name in the build folder ("TORVI" or
    # "TORVI.COM"), run as Y:\NAME.COM; or, with shell=True, a command of
    # the DOSBox shell.
    program: str
    tail: str = ""
    shell: bool = False
    hard_disk: pathlib.Path | None = None   # copied; mounted as C:
    cdrom: pathlib.Path | None = None       # mounted as E: with -t cdrom
    # A CD image (ISO 9660) mounted as E: instead, as the guide says:
    # imgmount e IMAGE -t iso.
    cdrom_image: pathlib.Path | None = None
    env: list[tuple[str, str]] = dataclasses.field(default_factory=list)
    # Commands before CLS, as (program, tail) like the program itself; the
    # program files are taken from the build folder.
    setup: list[tuple[str, str]] = dataclasses.field(default_factory=list)
    velmar: str | None = None               # "E:": VELMAR loaded in setup
    keys: list[int] = dataclasses.field(default_factory=list)
    machine: str = "svga_s3"
    timeout: float = 20.0
    # The program's environment, entry for entry, instead of the shell's
    # (PATH, COMSPEC and the env lines): it runs under ENVRUN.COM.
    launch_env: list[tuple[str, str]] | None = None
    # CBDUMP.COM writes the control block after the run: always with
    # velmar, or when set (VELMAR loaded in setup).
    control_block: bool = False
    # HOG.COM leaves the program about this many KiB of conventional
    # memory: the last setup program, after VELMAR (both stay resident).
    free_kib: int | None = None
    # Commands after the run (the screen and exit code already recorded),
    # as (program, tail) like setup; and .COM files to copy to Y: besides
    # those named as programs (e.g. one a helper starts).
    after: list[tuple[str, str]] = dataclasses.field(default_factory=list)
    programs: list[str] = dataclasses.field(default_factory=list)
    # Programs that follow the run in the same DOS session, as (program,
    # tail), each on a cleared screen: its screen, cursor, exit code (and
    # control block, when the run dumps one) are kept as a Step of the
    # result. They run before `after`. A step given as (program, tail, env)
    # runs with those SET entries instead of the ones before it (an entry
    # set before and not in env is cleared).
    steps: list[tuple] = dataclasses.field(default_factory=list)
    # A second CD drive, mounted as F: with -t cdrom after E: (DOSBox's
    # extension then reports two drives from E: on).
    cdrom2: pathlib.Path | None = None
    # A floppy disk A: with this many bytes free (whole 512-byte clusters)
    # and nothing on it: a FAT image (fat_image.py) under IMGMOUNT.
    floppy_free: int | None = None
    # The disc in E: as a pressed one: the folder `cdrom` as an ISO 9660
    # image (Debian's xorriso) with this volume identifier and creation
    # time (YYYYMMDDhhmmsscc), mounted with IMGMOUNT -t iso, so that
    # DOSBox's extension reads its descriptor (a folder mount answers no
    # sector read). The simulated PC gets the same with --volume.
    cdrom_volume: tuple[str, str] | None = None

    def dumps_control_block(self) -> bool:
        return self.control_block or self.velmar is not None

    def program_environment(self) -> list[tuple[str, str]]:
        """The entries the program finds in its environment, in order."""
        if self.launch_env is not None:
            return list(self.launch_env)
        entries = list(SHELL_ENVIRONMENT)
        for name, value in self.env:
            # SET upper-cases the name and puts the entry at the end.
            name = name.upper()
            entries = [(n, v) for n, v in entries if n != name]
            if value:
                entries.append((name, value))
        if len(environment_block(entries)) > SHELL_ENVIRONMENT_LIMIT or \
                any(len(v) > SHELL_VALUE_LIMIT for _, v in entries):
            raise ValueError("more environment than DOSBox's shell holds: use launch_env")
        return entries


class ScreenRows:
    """The rows of `screen`, 4000 bytes of character, attribute pairs (the
    class that mixes this in has the field)."""

    def row_bytes(self, row: int) -> bytes:
        start = row * COLUMNS * 2
        return self.screen[start:start + COLUMNS * 2:2]

    def attributes(self, row: int) -> bytes:
        start = row * COLUMNS * 2
        return self.screen[start + 1:start + COLUMNS * 2:2]

    def lines(self) -> list[str]:
        """The 25 rows as text, trailing blanks trimmed."""
        return [cp437_to_text(self.row_bytes(r)).rstrip(" ") for r in range(ROWS)]

    def text(self) -> str:
        """The rows down to the last one that is not blank."""
        lines = self.lines()
        while lines and not lines[-1]:
            lines.pop()
        return "\n".join(lines)


def _target_text(block: bytes | None) -> str | None:
    if block is None or len(block) != cb.BLOCK_SIZE:
        return None
    return cp437_to_text(cb.target_of(block))


@dataclasses.dataclass
class Step(ScreenRows):
    """One program of Scenario.steps as it ended."""
    program: str
    tail: str
    screen: bytes
    cursor: tuple[int, int]
    exit_code: int | None
    control_block: bytes | None = None

    @property
    def target(self) -> str | None:
        return _target_text(self.control_block)


@dataclasses.dataclass
class Result(ScreenRows):
    screen: bytes              # 4000 bytes: character, attribute pairs
    cursor: tuple[int, int]    # column, row
    exit_code: int | None      # None when no errorlevel was recorded
    files_written: dict[str, bytes | None]  # C: path -> contents, None = removed
    timed_out: bool
    batch: str                 # the commands of the run (Y:\\RUN.BAT)
    control_block: bytes | None = None  # VELMAR's block after the run
    # Files that the run's programs wrote on Y: (upper-case name -> bytes),
    # the harness's own dumps left out.
    scratch_files: dict[str, bytes] = dataclasses.field(default_factory=dict)
    steps: list[Step] = dataclasses.field(default_factory=list)
    # With floppy_free: the files on A: after the run.
    floppy_files: dict[str, bytes] | None = None

    @property
    def target(self) -> str | None:
        """The redirector's target after the run (None: no block read)."""
        return _target_text(self.control_block)


def command_line(program: str, tail: str) -> str:
    """The batch line that runs a program of Y: with its tail; a program
    "LH NAME" is loaded high (the shell's LOADHIGH)."""
    line = f"Y:\\{com_name(program)} {tail}".rstrip()
    return "LH " + line if program.upper().startswith("LH ") else line


def com_name(program: str) -> str:
    name = program.upper().removeprefix("LH ")
    return name if name.endswith(".COM") else name + ".COM"


def snapshot(root: pathlib.Path) -> dict[str, bytes]:
    files = {}
    for path in sorted(root.rglob("*")):
        if path.is_file():
            files[path.relative_to(root).as_posix().upper()] = path.read_bytes()
    return files


def changed_files(before: dict[str, bytes], after: dict[str, bytes]) -> dict[str, bytes | None]:
    """What changed from one snapshot to the next: name -> new contents,
    None for a removed file."""
    written: dict[str, bytes | None] = {n: c for n, c in after.items() if before.get(n) != c}
    written.update({n: None for n in before if n not in after})
    return written


def read_screen_dump(path: pathlib.Path) -> tuple[bytes, tuple[int, int]] | None:
    """A screen dump as SCRDUMP.COM writes it (and the host executable's
    --screen-dump): the screen and the cursor (column, row); None when the
    file is missing or not 4002 bytes."""
    data = path.read_bytes() if path.is_file() else b""
    if len(data) != SCREEN_BYTES + 2:
        return None
    return data[:SCREEN_BYTES], (data[SCREEN_BYTES], data[SCREEN_BYTES + 1])


def _dos_path(path: pathlib.Path) -> str:
    text = str(path)
    if " " in text:
        raise ValueError(f"DOSBox mounts need a path without blanks: {text}")
    return text


def build_config(s: Scenario, drive_c: pathlib.Path, drive_y: pathlib.Path) -> tuple[str, str]:
    """The DOSBox configuration and the batch file Y:\\RUN.BAT that it
    calls. The commands live in a batch file because DOSBox 0.74 keeps
    [autoexec] in a buffer of about 4 KiB and dies on a longer one."""
    mounts = ["@echo off",
              f"mount c {_dos_path(drive_c)}",
              f"mount y {_dos_path(drive_y)}"]
    if s.cdrom is not None and s.cdrom_volume is not None:
        mounts.append(f"imgmount e {_dos_path(drive_y.parent / CD_IMAGE)} -t iso")
    elif s.cdrom is not None:
        mounts.append(f"mount e {_dos_path(s.cdrom.resolve())} -t cdrom")
    elif s.cdrom_image is not None:
        mounts.append(f"imgmount e {_dos_path(s.cdrom_image.resolve())} -t iso")
    elif s.velmar is not None and s.velmar[:1].upper() == "E":
        # VELMAR refuses a drive that DOS does not have: a machine without a
        # CD drive gets an empty E: of its own (a plain drive, no CD drive),
        # so that VELMAR E: loads as on a PC whose E: is empty.
        plain = drive_y.parent / "plain-e"
        plain.mkdir(exist_ok=True)
        mounts.append(f"mount e {_dos_path(plain)}")
    if s.cdrom2 is not None:
        mounts.append(f"mount f {_dos_path(s.cdrom2.resolve())} -t cdrom")
    if s.floppy_free is not None:
        mounts.append(f"imgmount a {_dos_path(drive_y.parent / FLOPPY_IMAGE)} -t floppy")
    mounts += ["c:", "call Y:\\RUN.BAT", "exit"]
    lines = ["@echo off"]
    for name, value in s.env:
        lines.append(f"SET {name}={value}")
    setup = list(s.setup)
    if s.velmar is not None:
        setup.insert(0, ("VELMAR", s.velmar))
    if s.free_kib is not None:
        setup.append(("HOG", str(s.free_kib)))
    for program, tail in setup:
        lines.append(command_line(program, tail))
    lines.append("cls")
    if s.keys:
        lines.append("Y:\\KEYS.COM " + " ".join(f"{k:04X}" for k in s.keys))
    if s.shell:
        lines.append(s.program)
    elif s.launch_env is not None:
        lines.append(f"Y:\\ENVRUN.COM Y:\\ENV.BIN Y:\\{com_name(s.program)} {s.tail}".rstrip())
    else:
        lines.append(f"Y:\\{com_name(s.program)} {s.tail}".rstrip())
    # Descending tests with GOTO: the DOSBox shell opens the redirection of
    # a line before it tests the IF, so "if errorlevel N echo N >F" would
    # empty F whenever the test fails.
    for n in range(255, -1, -1):
        lines.append(f"if errorlevel {n} goto level{n}")
    for n in range(255, -1, -1):
        lines += [f":level{n}", f"echo {n} >Y:\\ERRLVL.TXT", "goto dump"]
    lines.append(":dump")
    lines.append("Y:\\SCRDUMP.COM Y:\\SCREEN.BIN")
    if s.dumps_control_block():
        lines.append("Y:\\CBDUMP.COM Y:\\CB.BIN")
    names_set = {name.upper() for name, _ in s.env}
    for n, (program, tail, *env) in enumerate(s.steps, 1):
        if env:
            lines += [f"SET {name}=" for name in sorted(names_set - {name.upper() for name, _ in env[0]})]
            lines += [f"SET {name}={value}" for name, value in env[0]]
            names_set = {name.upper() for name, _ in env[0]}
        lines += ["cls", command_line(program, tail), f"call Y:\\LEVEL.BAT Y:\\STEP{n}.LVL",
                  f"Y:\\SCRDUMP.COM Y:\\STEP{n}.BIN"]
        if s.dumps_control_block():
            lines.append(f"Y:\\CBDUMP.COM Y:\\STEP{n}.CB")
    for program, tail in s.after:
        lines.append(command_line(program, tail))
    lines.append("exit")
    batch = "\r\n".join(lines) + "\r\n"
    (drive_y / "RUN.BAT").write_bytes(batch.encode("cp437"))
    if s.steps:
        # The exit code of the program before it into the file %1, by the
        # same descending chain (the errorlevel outlives CALL).
        level = ["@echo off"]
        level += [f"if errorlevel {n} goto level{n}" for n in range(255, -1, -1)]
        for n in range(255, -1, -1):
            level += [f":level{n}", f"echo {n} >%1", "goto end"]
        level.append(":end")
        (drive_y / "LEVEL.BAT").write_bytes(("\r\n".join(level) + "\r\n").encode("cp437"))
    autoexec = "\r\n".join(mounts) + "\r\n"
    config = f"""[sdl]
fullscreen=false
output=surface
autolock=false
waitonerror=false

[dosbox]
machine={s.machine}
memsize=16

[render]
frameskip=0
aspect=false

[cpu]
core=normal
cputype=auto
cycles=max

[mixer]
nosound=true

[speaker]
pcspeaker=false
tandy=off
disney=false

[sblaster]
sbtype=none

[gus]
gus=false

[midi]
mpu401=none

[serial]
serial1=disabled
serial2=disabled

[dos]
xms=true
ems=true
umb=true
keyboardlayout=none

[autoexec]
{autoexec}"""
    return config, batch


def write_iso_image(image: pathlib.Path, folder: pathlib.Path, identifier: str, created: str) -> None:
    """The files of `folder` as an ISO 9660 image whose primary volume
    descriptor holds `identifier` and the creation time `created`
    (YYYYMMDDhhmmsscc)."""
    subprocess.run(["xorriso", "-as", "mkisofs", "-quiet", "-V", identifier, f"--modification-date={created}",
                    "-o", str(image), str(folder)], check=True, stdin=subprocess.DEVNULL, capture_output=True)


def run(s: Scenario, build_dir: os.PathLike | str, keep: pathlib.Path | None = None) -> Result:
    """Runs scenario `s` with the .COM files of `build_dir`. With `keep`,
    the run's folder is left there for a look."""
    build = pathlib.Path(build_dir).resolve()
    work = pathlib.Path(tempfile.mkdtemp(prefix="dosbox-run-")) if keep is None else keep
    try:
        home = work / "home"
        drive_c = work / "c"
        drive_y = work / "y"
        for folder in (home, drive_y):
            folder.mkdir(parents=True, exist_ok=True)
        if drive_c.exists():
            shutil.rmtree(drive_c)
        if s.hard_disk is not None:
            shutil.copytree(s.hard_disk, drive_c)
        else:
            drive_c.mkdir()
        programs = {"SCRDUMP.COM", "KEYS.COM"}
        programs.update(com_name(p) for p, _ in s.setup + s.after)
        programs.update(com_name(step[0]) for step in s.steps)
        programs.update(com_name(p) for p in s.programs)
        if s.free_kib is not None:
            programs.add("HOG.COM")
        if s.velmar is not None:
            programs.add("VELMAR.COM")
        if s.dumps_control_block():
            programs.add("CBDUMP.COM")
        if s.launch_env is not None:
            programs.add("ENVRUN.COM")
            block = environment_block(s.launch_env)
            if len(block) > EXEC_ENVIRONMENT_LIMIT:
                raise ValueError(f"an environment of {len(block)} bytes is more than DOSBox's EXEC takes")
            (drive_y / "ENV.BIN").write_bytes(block)
        if not s.shell:
            programs.add(com_name(s.program))
        for name in programs:
            source = build / name
            if not source.is_file():
                raise FileNotFoundError(f"{source} is not built")
            shutil.copyfile(source, drive_y / name)
        if s.floppy_free is not None:
            (work / FLOPPY_IMAGE).write_bytes(fat_image.image(s.floppy_free))
        if s.cdrom is not None and s.cdrom_volume is not None:
            write_iso_image(work / CD_IMAGE, pathlib.Path(s.cdrom), *s.cdrom_volume)
        before = snapshot(drive_c)
        harness_files = set(snapshot(drive_y)) | {"RUN.BAT", "ERRLVL.TXT", "SCREEN.BIN", "CB.BIN", "LEVEL.BAT"}
        for n in range(1, len(s.steps) + 1):
            harness_files |= {f"STEP{n}.LVL", f"STEP{n}.BIN", f"STEP{n}.CB"}
        config, batch = build_config(s, drive_c, drive_y)
        conf = work / "run.conf"
        conf.write_text(config, encoding="latin-1", newline="")
        env = dict(os.environ, HOME=str(home), SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
        timed_out = False
        process = subprocess.Popen(["dosbox", "-conf", str(conf), "-noconsole"], cwd=work, env=env,
                                   stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        try:
            process.communicate(timeout=s.timeout)
        except subprocess.TimeoutExpired:
            timed_out = True
            process.kill()
            process.communicate()
        screen, cursor = read_screen_dump(drive_y / "SCREEN.BIN") or (bytes(SCREEN_BYTES), (0, 0))
        level_file = drive_y / "ERRLVL.TXT"
        exit_code = int(level_file.read_text(encoding="latin-1").split()[0]) if level_file.is_file() else None
        block_file = drive_y / "CB.BIN"
        control_block = block_file.read_bytes() if block_file.is_file() else None
        steps = []
        for n, (program, tail, *_) in enumerate(s.steps, 1):
            step_screen, step_cursor = read_screen_dump(drive_y / f"STEP{n}.BIN") or (bytes(SCREEN_BYTES), (0, 0))
            step_level = drive_y / f"STEP{n}.LVL"
            step_block = drive_y / f"STEP{n}.CB"
            steps.append(Step(program, tail, step_screen, step_cursor,
                              int(step_level.read_text(encoding="latin-1").split()[0]) if step_level.is_file() else None,
                              step_block.read_bytes() if step_block.is_file() else None))
        written = changed_files(before, snapshot(drive_c))
        scratch = {n: c for n, c in snapshot(drive_y).items() if n not in harness_files}
        floppy = fat_image.root_files((work / FLOPPY_IMAGE).read_bytes()) if s.floppy_free is not None else None
        return Result(screen, cursor, exit_code, written, timed_out, batch, control_block, scratch, steps, floppy)
    finally:
        if keep is None:
            shutil.rmtree(work, ignore_errors=True)


def default_build_dir() -> pathlib.Path:
    if os.environ.get("DOS_BUILD_DIR"):
        return pathlib.Path(os.environ["DOS_BUILD_DIR"])
    return pathlib.Path(__file__).resolve().parents[2] / "build-dos"


def main(argv: list[str]) -> int:
    parser = argparse.ArgumentParser(description="Run a DOS program in a headless DOSBox and show its screen.")
    parser.add_argument("program", help="NAME of NAME.COM in the build folder, or a shell command with --shell")
    parser.add_argument("tail", nargs=argparse.REMAINDER, help="the command tail")
    parser.add_argument("--build-dir", type=pathlib.Path, default=default_build_dir())
    parser.add_argument("--shell", action="store_true", help="PROGRAM is a DOSBox shell command")
    parser.add_argument("--c", dest="hard_disk", type=pathlib.Path, help="folder for drive C: (copied)")
    parser.add_argument("--cd", dest="cdrom", type=pathlib.Path, help="folder for CD drive E:")
    parser.add_argument("--cd2", dest="cdrom2", type=pathlib.Path, help="folder for a second CD drive F:")
    parser.add_argument("--set", action="append", default=[], metavar="NAME=VALUE")
    parser.add_argument("--velmar", metavar="X:", help="load VELMAR for this drive first")
    parser.add_argument("--setup", action="append", default=[], metavar="'NAME TAIL'",
                        help="a program of the build folder to run before the screen is cleared")
    parser.add_argument("--free-kib", type=int, help="HOG leaves the program about this many KiB (after VELMAR)")
    parser.add_argument("--floppy-free", type=int, metavar="BYTES",
                        help="an empty floppy disk A: with BYTES free (whole 512-byte clusters)")
    parser.add_argument("--then", action="append", default=[], metavar="'NAME TAIL'",
                        help="a program of the build folder to run after PROGRAM in the same session, on a "
                             "cleared screen (repeatable); every screen is shown under a heading")
    parser.add_argument("--keys", default="", help="keys to pre-load: characters, and {Name} for named keys")
    parser.add_argument("--machine", default="svga_s3")
    parser.add_argument("--timeout", type=float, default=20.0)
    parser.add_argument("--attributes", action="store_true", help="show the attributes in hex too")
    parser.add_argument("--keep", type=pathlib.Path, help="leave the run's folder here")
    args = parser.parse_args(argv)

    keys: list[int] = []
    text = args.keys
    while text:
        if text.startswith("{") and "}" in text:
            name, text = text[1:].split("}", 1)
            keys.append(key_word(name))
        else:
            keys.append(key_word(text[0]))
            text = text[1:]
    env = []
    for item in args.set:
        name, _, value = item.partition("=")
        env.append((name, value))
    setup = []
    for item in args.setup:
        name, _, tail = item.partition(" ")
        setup.append((name, tail))
    steps = []
    for item in args.then:
        name, _, tail = item.partition(" ")
        steps.append((name, tail))
    scenario = Scenario(program=args.program, tail=" ".join(args.tail), shell=args.shell,
                        hard_disk=args.hard_disk, cdrom=args.cdrom, cdrom2=args.cdrom2, env=env, setup=setup,
                        velmar=args.velmar, free_kib=args.free_kib, floppy_free=args.floppy_free, keys=keys, machine=args.machine, timeout=args.timeout,
                        steps=steps)
    if args.keep:
        args.keep.mkdir(parents=True, exist_ok=True)
    result = run(scenario, args.build_dir, keep=args.keep)
    if steps:
        # A session: each program's screen under a heading with its command.
        print(f"=== {scenario.program} {scenario.tail}".rstrip())
        print(result.text())
        for step in result.steps:
            print()
            print(f"=== {step.program} {step.tail}".rstrip())
            print(step.text())
        for name, content in result.files_written.items():
            print(f"written: C:\\{name.replace('/', chr(92))}: " + ("removed" if content is None else f"{len(content)} bytes"))
        if result.timed_out:
            print("DOSBox timed out")
        return 0 if not result.timed_out else 1
    print(result.text())
    print("-" * COLUMNS)
    if args.attributes:
        for r in range(ROWS):
            print(result.attributes(r).hex())
    print(f"cursor: column {result.cursor[0]}, row {result.cursor[1]}")
    print(f"exit code: {result.exit_code}" + (" (timed out)" if result.timed_out else ""))
    if result.target is not None:
        print(f"target: {result.target}")
    for name, content in result.files_written.items():
        print(f"written: C:\\{name.replace('/', chr(92))}: " + ("removed" if content is None else f"{len(content)} bytes"))
    for name, content in (result.floppy_files or {}).items():
        print(f"on A:\\{name}: {len(content)} bytes")
    return 0 if not result.timed_out else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
