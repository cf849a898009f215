#!/usr/bin/env python3
"""Names as DOS resolves them, seen through TORVI.COM in DOSBox against the
simulated PC (build/torvi), row by row: the keys of the CD list probed on
the redirected drive (the CD-ROM extension's drive E:, and a hard disk C:
with VELMAR watching it) and the list file opened through the spellings
of NCD, on C: and on the CD. A key matches when DOS finds an entry under
the name (function 43h): upper case, "/" as "\\", each part cut to 8 + 3,
"." and "..", doubled backslashes, a trailing dot; no wildcards; and a
device name (NUL, CON, ... in any folder, with any extension) is no entry
that 43h reports. The list's name goes through 43h, 3Dh and, when the
list is missing, 3Ch: the example lands where DOS resolves the name.

TORVI hands DOS only names with a drive and a root (a key begins with
"\\", NCD is absolute), so names relative to a drive's current directory
are TREEREAD's rows in test_velmar.py. Where DOSBox answers unlike MS-DOS,
a row holds the simulated PC to the MS-DOS answer (DOSBOX_ONLY_KEYS).

Rows that write nothing share DOSBox sessions (scenario_table's
`batched`); the simulated PC runs each row by itself. Add a key as a row
of KEYS, a spelling of NCD as a row of NCD_ROWS."""

import atexit
import pathlib
import shutil
import tempfile
import unittest

import scenario_table
from dosbox_run import Scenario
from scenario_table import Expect, Row
from test_torvi import BANNER, EXAMPLE, EXAMPLE_NOT_WRITTEN, EXAMPLE_WRITTEN, LIST_FAULT, list_bytes, list_missing

UNKNOWN_TARGET = "C:\\TREEINFO.CD!"

_FIXTURES = pathlib.Path(tempfile.mkdtemp(prefix="names-fixtures-"))
atexit.register(shutil.rmtree, _FIXTURES, True)


def entry(key: str) -> bytes:
    return list_bytes([f"KEY={key}", "NCD=BEISPIEL", "NAM=Beispiel CD-ROM"])


def write(root: pathlib.Path, files: dict[str, bytes | None]) -> pathlib.Path:
    for relative, contents in files.items():
        path = root / relative
        if contents is None:
            path.mkdir(parents=True, exist_ok=True)
        else:
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_bytes(contents)
    return root


# The files a key can find, on the CD and on the hard disk alike; and one
# under a device's name, which DOS never reaches (the device comes first).
KEY_FILES = {"VERZEICH/DATEI.EXT": b"id\r\n", "LIESMICH.TXT": b"x\r\n", "VERZEICH/CON.TXT": b"con\r\n"}
CD = write(_FIXTURES / "cd", {**KEY_FILES, "CDLISTEN/TORVI.INI": entry("\\VERZEICH\\DATEI.EXT")})


def shows(lines: list[str], target: str, exit_code: int = 0) -> Expect:
    return Expect(screen=lines, exit_code=exit_code, target=target, cursor=(0, len(lines)))


def listed(drive: str, target: str) -> Expect:
    return shows(BANNER + ['CD-ROM "Beispiel CD-ROM" eingestellt.', "",
                           f"{drive}:\\TREEINFO.NCD wird durch {target} ersetzt.", ""], target)


def unknown(drive: str) -> Expect:
    return shows(BANNER + ["Unbekannte CD-ROM eingestellt.",
                           f"{drive}:\\TREEINFO.NCD wird durch {UNKNOWN_TARGET} ersetzt.", ""], UNKNOWN_TARGET)


# Keys: (row, the key as the list has it, whether DOS finds it). Each key
# gets a list of its own, C:\Knn\TORVI.INI, in front of which NCD points.
KEYS = [
    ("as the example has it", "\\VERZEICH\\DATEI.EXT", True),
    ("in lower case", "\\verzeich\\datei.ext", True),
    ("each part cut to 8 + 3", "\\VERZEICHXX\\DATEI.EXTX", True),
    ("a folder name cut to 8", "\\VERZEICHNIS\\DATEI.EXT", True),
    ("a forward slash", "\\VERZEICH/DATEI.EXT", True),
    ("a doubled backslash at the root", "\\\\VERZEICH\\DATEI.EXT", True),
    ("a doubled backslash inside", "\\VERZEICH\\\\DATEI.EXT", True),
    ("a folder with a trailing dot", "\\VERZEICH.", True),
    ("a folder part with a trailing dot", "\\VERZEICH.\\DATEI.EXT", True),
    ("dot parts", "\\.\\VERZEICH\\.\\DATEI.EXT", True),
    ("into a missing folder and back", "\\FEHLT\\..\\VERZEICH\\DATEI.EXT", True),
    ("up from the root stays there", "\\..\\VERZEICH\\DATEI.EXT", True),
    ("a folder", "\\VERZEICH", True),
    ("a file in the root", "\\LIESMICH.TXT", True),
    ("a folder with a trailing backslash", "\\VERZEICH\\", True),
    ("a second dot", "\\VERZEICH\\DATEI.EXT.", False),
    ("a shorter extension", "\\VERZEICH\\DATEI.EX", False),
    ("a missing folder", "\\FEHLT\\DATEI.EXT", False),
    ("a wildcard name", "\\VERZEICH\\*.EXT", False),
    ("a wildcard character", "\\VERZEICH\\DATEI.?XT", False),
    ("all names", "\\VERZEICH\\*.*", False),
    ("a wildcard in a folder", "\\VERZ*\\DATEI.EXT", False),
    ("NUL", "\\NUL", False),
    ("nul in lower case", "\\nul", False),
    ("NUL with an extension", "\\NUL.EXT", False),
    ("NUL in a folder", "\\VERZEICH\\NUL", False),
    ("NUL in a missing folder", "\\FEHLT\\NUL", False),
    ("CON", "\\CON", False),
    ("CON with an extension", "\\CON.TXT", False),
    ("AUX", "\\AUX", False),
    ("PRN", "\\PRN", False),
    ("CLOCK$", "\\CLOCK$", False),
    ("COM1", "\\COM1", False),
    ("LPT1", "\\LPT1", False),
]
# Keys that DOSBox finds and MS-DOS does not, as (row, key): the simulated
# PC answers as MS-DOS.
DOSBOX_ONLY_KEYS = [
    # DOSBox reads a name with a trailing backslash as the name without it;
    # to MS-DOS the last part is a folder's, and the file is none (error 3).
    ("a file with a trailing backslash", "\\VERZEICH\\DATEI.EXT\\"),
    # DOSBox's 43h looks for no device: it finds a file under a device's
    # name, which MS-DOS takes for the device (CON, any extension).
    ("a file under a device's name", "\\VERZEICH\\CON.TXT"),
]
# The keys probed on the hard disk, VELMAR watching C:.
HARD_DISK_KEYS = [
    "as the example has it", "each part cut to 8 + 3", "a doubled backslash at the root",
    "a folder with a trailing dot", "a wildcard name", "NUL", "NUL in a folder", "CON", "CLOCK$",
]

# The spellings of NCD under which DOS finds the list (C:\NCD\TORVI.INI,
# C:\CDLISTEN\TORVI.INI, E:\CDLISTEN\TORVI.INI) or not: (row, NCD, found).
# Torvi builds the target from NCD as it stands, upper case, a backslash
# added.
NCD_ROWS = [
    ("as set up", "C:\\NCD\\", True),
    ("a dot part", "C:\\NCD\\.\\", True),
    ("up and in again", "C:\\NCD\\..\\NCD\\", True),
    ("into a missing folder and back", "C:\\FEHLT\\..\\NCD\\", True),
    ("a doubled backslash", "C:\\\\NCD\\", True),
    ("a trailing dot", "C:\\NCD.\\", True),
    ("a forward slash at its end", "C:\\NCD/", True),
    ("lower case", "c:\\ncd", True),
    ("a folder name cut to 8", "C:\\CDLISTENXY\\", True),
    ("on the CD", "E:\\CDLISTEN\\", True),
    ("on the CD, a dot part", "E:\\CDLISTEN\\.\\", True),
    ("on the CD, cut to 8", "e:\\cdlistenxyz", True),
    ("a wildcard", "C:\\NC?\\", False),
    ("a device as the folder", "C:\\NUL\\", False),
]

# The hard disk of the rows that read a list.
DISK = write(_FIXTURES / "c", {
    **KEY_FILES,
    "NCD/TORVI.INI": entry("\\VERZEICH\\DATEI.EXT"),
    "CDLISTEN/TORVI.INI": entry("\\VERZEICH\\DATEI.EXT"),
    **{f"K{n:02}/TORVI.INI": entry(key) for n, (_, key, _) in enumerate(KEYS)},
    **{f"X{n:02}/TORVI.INI": entry(key) for n, (_, key) in enumerate(DOSBOX_ONLY_KEYS)},
})
# And of the rows whose list is missing: the folders only.
EMPTY_DISK = write(_FIXTURES / "c-empty", {"NCD": None, "CDLISTEN": None})


def key_row(n: int, name: str, key: str, found: bool, drive: str, folder: str = "K") -> Row:
    ncd = f"C:\\{folder}{n:02}\\"
    scenario = Scenario("TORVI", "", env=[("NCD", ncd)], velmar=f"{drive}:", hard_disk=DISK, cdrom=CD)
    return Row(f"key on {drive}:, {name}: {key}", scenario,
               listed(drive, ncd + "BEISPIEL.NCD") if found else unknown(drive))


def dosbox_only_row(n: int, name: str, key: str, drive: str) -> Row:
    row = key_row(n, name, key, True, drive, "X")
    row.host = unknown(drive)
    row.name += " (DOSBox finds it, MS-DOS does not)"
    return row


def ncd_row(name: str, ncd: str, found: bool) -> Row:
    scenario = Scenario("TORVI", "", env=[("NCD", ncd)], velmar="E:", hard_disk=DISK, cdrom=CD)
    folder = ncd.upper() + ("" if ncd.endswith("\\") else "\\")
    expect = listed("E", folder + "BEISPIEL.NCD") if found else \
        shows(list_missing(folder) + EXAMPLE_NOT_WRITTEN, "E:\\TREEINFO.NCD", LIST_FAULT)
    return Row(f"NCD {name}: {ncd}", scenario, expect)


def written_row(name: str, ncd: str, where: str) -> Row:
    """The list missing: the example is written where DOS resolves it."""
    folder = ncd.upper() + ("" if ncd.endswith("\\") else "\\")
    lines = list_missing(folder)
    scenario = Scenario("TORVI", "", env=[("NCD", ncd)], velmar="E:", hard_disk=EMPTY_DISK, cdrom=CD)
    return Row(f"list missing, NCD {name}: {ncd}", scenario,
               Expect(lines, EXAMPLE_WRITTEN, "E:\\TREEINFO.NCD", cursor=(0, len(lines)), files_written={where: EXAMPLE}))


ROWS = [key_row(n, name, key, found, "E") for n, (name, key, found) in enumerate(KEYS)]
ROWS += [key_row(n, name, key, found, "C") for n, (name, key, found) in enumerate(KEYS) if name in HARD_DISK_KEYS]
ROWS += [dosbox_only_row(n, name, key, drive) for n, (name, key) in enumerate(DOSBOX_ONLY_KEYS) for drive in "EC"]
ROWS += [ncd_row(*row) for row in NCD_ROWS]
ROWS += [
    written_row("a dot part", "C:\\NCD\\.\\", "NCD/TORVI.INI"),
    written_row("into a missing folder and back", "C:\\FEHLT\\..\\NCD\\", "NCD/TORVI.INI"),
    written_row("a folder name cut to 8", "C:\\CDLISTENXY\\", "CDLISTEN/TORVI.INI"),
]


class NameScenarios(scenario_table.TableCase):
    rows = ROWS
    host_exe_variable = "TORVI_HOST_EXE"
    batched = True


if __name__ == "__main__":
    unittest.main(verbosity=2)
