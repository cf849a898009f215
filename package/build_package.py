#!/usr/bin/env python3
"""Builds the package for DOS users: a folder with the three programs and
the texts, and a zip file of the same files.

The texts are kept in the repository as UTF-8 with LF line ends (NAME.in)
and written as DOS text files: code page 437, CR LF after every line, at
most 79 characters a line (an 80th would make TYPE wrap onto an empty line
on an 80-column screen), no tabs (TYPE expands them, which breaks the
count) and no other control characters. A source that breaks one of these
rules fails the build, with the file and line of each fault.

A line "@include NAME" in a source stands for the lines of the source
NAME, each indented by four blanks: the guide shows the example files as
they ship.

    build_package.py --out DIR --zip FILE --zip-program zip \\
        --program TORVI.COM ... --text LIESMICH.TXT.in ...
"""

from __future__ import annotations

import argparse
import dataclasses
import pathlib
import re
import shutil
import subprocess
import sys

MAX_COLUMNS = 79
INCLUDE = "@include "
INCLUDE_INDENT = "    "
SOURCE_SUFFIX = ".in"
# A DOS file name as the package uses it: 1 to 8 characters, an optional
# extension of 1 to 3, upper case.
DOS_NAME = re.compile(r"[A-Z0-9_\-]{1,8}(\.[A-Z0-9_\-]{1,3})?")


class DosTextError(Exception):
    """One or more faults in the sources, each 'FILE:LINE: what'."""

    def __init__(self, faults: list[str]):
        super().__init__("\n".join(faults))
        self.faults = faults


@dataclasses.dataclass
class Line:
    source: str      # the source file's name
    number: int      # 1-based, in that file
    text: str


def read_source(path: pathlib.Path, indent: str = "", seen: tuple[str, ...] = ()) -> list[Line]:
    """The lines of a source with its includes expanded."""
    name = path.name
    if name in seen:
        raise DosTextError([f"{name}: includes itself (through {' -> '.join(seen)})"])
    try:
        data = path.read_bytes()
    except OSError as error:
        raise DosTextError([f"{name}: cannot be read: {error.strerror}"]) from None
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError as error:
        number = data[:error.start].count(b"\n") + 1
        raise DosTextError([f"{name}:{number}: not UTF-8 (byte {data[error.start]:02X}h)"]) from None
    if text.startswith("\ufeff"):
        text = text[1:]
    if text.endswith("\n"):
        text = text[:-1]
    lines: list[Line] = []
    faults: list[str] = []
    for number, line in enumerate(text.split("\n"), 1):
        if line.startswith(INCLUDE):
            included = path.parent / line[len(INCLUDE):].strip()
            try:
                lines += read_source(included, indent + INCLUDE_INDENT, seen + (name,))
            except DosTextError as error:
                faults += [f"{name}:{number}: {fault}" for fault in error.faults]
        else:
            lines.append(Line(name, number, indent + line if line else ""))
    if faults:
        raise DosTextError(faults)
    return lines


def line_faults(line: Line) -> list[str]:
    where = f"{line.source}:{line.number}"
    faults = []
    for column, char in enumerate(line.text, 1):
        if char == "\t":
            faults.append(f"{where}: a tab in column {column} (use blanks)")
        elif char == "\r":
            faults.append(f"{where}: a carriage return in column {column} (the source has LF line ends)")
        elif ord(char) < 0x20 or ord(char) == 0x7F:
            faults.append(f"{where}: control character {ord(char):02X}h in column {column}")
        else:
            try:
                char.encode("cp437")
            except UnicodeEncodeError:
                faults.append(f"{where}: {char!r} (U+{ord(char):04X}) in column {column} is not in code page 437")
    if len(line.text) > MAX_COLUMNS:
        faults.append(f"{where}: {len(line.text)} characters, at most {MAX_COLUMNS}")
    return faults


def dos_text(path: pathlib.Path) -> bytes:
    """The DOS text file made from the source at `path`."""
    lines = read_source(path)
    faults = [fault for line in lines for fault in line_faults(line)]
    if faults:
        raise DosTextError(faults)
    return b"".join(line.text.encode("cp437") + b"\r\n" for line in lines)


def package_name(source: pathlib.Path) -> str:
    name = source.name
    if name.endswith(SOURCE_SUFFIX):
        name = name[:-len(SOURCE_SUFFIX)]
    return name


def is_dos_name(name: str) -> bool:
    return DOS_NAME.fullmatch(name) is not None


def build(out: pathlib.Path, zip_file: pathlib.Path, zip_program: str,
          programs: list[pathlib.Path], texts: list[pathlib.Path]) -> None:
    contents: dict[str, bytes] = {}
    faults: list[str] = []
    for path in programs + texts:
        name = package_name(path) if path in texts else path.name
        if not is_dos_name(name):
            faults.append(f"{name}: not a DOS file name in 8.3 form and upper case")
        elif name in contents:
            faults.append(f"{name}: in the package twice")
        try:
            contents[name] = dos_text(path) if path in texts else path.read_bytes()
        except DosTextError as error:
            faults += error.faults
        except OSError as error:
            faults.append(f"{path}: cannot be read: {error.strerror}")
    if faults:
        raise DosTextError(faults)

    # The folder holds exactly the package: nothing of an earlier build.
    if out.exists():
        shutil.rmtree(out)
    out.mkdir(parents=True)
    for name, data in contents.items():
        (out / name).write_bytes(data)
    zip_file.unlink(missing_ok=True)
    # -j: no folders in the archive; -k: names and attributes as DOS has
    # them, the entries marked as made under DOS; -X: no Unix extras.
    subprocess.run([zip_program, "-q", "-j", "-k", "-X", str(zip_file.resolve())] + sorted(contents),
                   cwd=out, check=True)


def main(argv: list[str]) -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--out", type=pathlib.Path, required=True, help="the package folder (made anew)")
    parser.add_argument("--zip", type=pathlib.Path, required=True, help="the zip file (made anew)")
    parser.add_argument("--zip-program", default="zip")
    parser.add_argument("--program", type=pathlib.Path, action="append", default=[], help="a file copied as it is")
    parser.add_argument("--text", type=pathlib.Path, action="append", default=[],
                        help="a UTF-8 source NAME.in, written as the DOS text file NAME")
    args = parser.parse_args(argv)
    try:
        build(args.out, args.zip, args.zip_program, args.program, args.text)
    except DosTextError as error:
        print("The package's texts are not fit for DOS:", file=sys.stderr)
        for fault in error.faults:
            print(f"  {fault}", file=sys.stderr)
        return 1
    except subprocess.CalledProcessError as error:
        print(f"{args.zip_program} failed with exit code {error.returncode}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
