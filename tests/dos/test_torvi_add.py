#!/usr/bin/env python3
"""TORVI /ADD in DOSBox against the simulated PC, row by row, on discs that
share every file but differ in volume identifier or creation time: ISO
images (xorriso) that DOSBox mounts with IMGMOUNT -t iso, so that its own
CD-ROM extension reads their volume descriptors; the simulated PC gets the
same volumes with --volume. /ADD on the first disc adds one entry behind
the list's old bytes and sets its file as the target; a plain run then
sets it for that disc and not for the others; /ADD again adds nothing; a
folder mount, which has no descriptor, adds nothing either.

Add a scenario as a row of ROWS; scenario_table runs it both ways."""

import atexit
import pathlib
import shutil
import tempfile
import unittest

import scenario_table
from dosbox_run import Scenario
from scenario_table import Expect, Row
from texts import text_lines

BANNER = text_lines("torvi_banner.txt")
NCD = ("NCD", "C:\\NCD")
OWN_TARGET = "E:\\TREEINFO.NCD"

_FIXTURES = pathlib.Path(tempfile.mkdtemp(prefix="torvi-add-fixtures-"))
atexit.register(shutil.rmtree, _FIXTURES, True)


def folder(name: str, files: dict[str, bytes]) -> pathlib.Path:
    root = _FIXTURES / name
    for relative, contents in files.items():
        path = root / relative
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(contents)
    root.mkdir(exist_ok=True)
    return root


def crlf(lines: list[str]) -> bytes:
    return "".join(line + "\r\n" for line in lines).encode("cp437")


# Three discs of one series: the same files, the volumes tell them apart.
SERIES = folder("series", {"SETUP.EXE": b"setup\r\n", "DATEN/SPIEL.DAT": b"daten\r\n"})
FIRST = ("SPIELE_1", "1995101214300000")
SAME_NAME_LATER = ("SPIELE_1", "1996030109000000")
OTHER_NAME = ("SPIELE_2", "1995101214300000")

OLD_LIST = crlf(["; meine CDs", "", "KEY=\\LEXIKON.EXE", "NCD=LEXIKON", "NAM=Lexikon"])
ENTRY = crlf(['KEY="SPIELE_1" 1995-10-12-14-30-00-00', "NCD=SPIELE_1", "NAM=Spiele"])
ADDED_LIST = OLD_LIST + ENTRY
OLD_DISK = folder("old-list", {"NCD/TORVI.INI": OLD_LIST})
ADDED_DISK = folder("added-list", {"NCD/TORVI.INI": ADDED_LIST})
NO_LIST_DISK = folder("no-list", {"NCD/ALT.NCD": b"tree\r\n"})


def torvi(tail: str, disk: pathlib.Path, volume: tuple[str, str] | None) -> Scenario:
    return Scenario("TORVI", tail, env=[NCD], velmar="E:", hard_disk=disk, cdrom=SERIES, cdrom_volume=volume)


def shows(lines: list[str], target: str, exit_code: int = 0, written: dict | None = None) -> Expect:
    return Expect(screen=BANNER + lines, exit_code=exit_code, target=target, cursor=(0, len(BANNER + lines)),
                  files_written=written or {})


def closing(target: str) -> str:
    return f"{OWN_TARGET} wird durch {target} ersetzt."


ADDED = ['CD-ROM "Spiele" in die CD-Liste aufgenommen.', "", closing("C:\\NCD\\SPIELE_1.NCD"), ""]
UNKNOWN = ["Unbekannte CD-ROM eingestellt.", closing("C:\\TREEINFO.CD!"), ""]

ROWS = [
    Row("/ADD Spiele on the first disc: one entry behind the old bytes",
        torvi("/ADD Spiele", OLD_DISK, FIRST),
        shows(ADDED, "C:\\NCD\\SPIELE_1.NCD", written={"NCD/TORVI.INI": ADDED_LIST})),
    Row("/ADD Spiele without a list: the list of that entry alone",
        torvi("/ADD Spiele", NO_LIST_DISK, FIRST),
        shows(ADDED, "C:\\NCD\\SPIELE_1.NCD", written={"NCD/TORVI.INI": ENTRY})),
    Row("then a plain run on the first disc",
        torvi("", ADDED_DISK, FIRST),
        shows(['CD-ROM "Spiele" eingestellt.', "", closing("C:\\NCD\\SPIELE_1.NCD"), ""], "C:\\NCD\\SPIELE_1.NCD")),
    Row("a plain run on the disc of the same name, made later", torvi("", ADDED_DISK, SAME_NAME_LATER),
        shows(UNKNOWN, "C:\\TREEINFO.CD!")),
    Row("a plain run on the disc of another name", torvi("", ADDED_DISK, OTHER_NAME),
        shows(UNKNOWN, "C:\\TREEINFO.CD!")),
    Row("/ADD again on the first disc adds nothing",
        torvi("/ADD Spiele", ADDED_DISK, FIRST),
        shows(["Die CD-ROM steht schon in der CD-Liste.", 'CD-ROM "Spiele" eingestellt.', "",
               closing("C:\\NCD\\SPIELE_1.NCD"), ""], "C:\\NCD\\SPIELE_1.NCD")),
    Row("/ADD on the later disc of the same name: a second name",
        torvi("/ADD", ADDED_DISK, SAME_NAME_LATER),
        shows(['CD-ROM "SPIELE_1" in die CD-Liste aufgenommen.', "", closing("C:\\NCD\\SPIELE_2.NCD"), ""],
              "C:\\NCD\\SPIELE_2.NCD",
              written={"NCD/TORVI.INI": ADDED_LIST + crlf(['KEY="SPIELE_1" 1996-03-01-09-00-00-00',
                                                           "NCD=SPIELE_2", "NAM=SPIELE_1"])})),
    Row("/ADD on a folder mount, which has no descriptor",
        torvi("/ADD Spiele", OLD_DISK, None),
        shows(["Fehler: CD ohne lesbare Datenträgerbezeichnung, bitte von Hand eintragen !", ""], OWN_TARGET, 9)),
]


class TorviAddScenarios(scenario_table.TableCase):
    rows = ROWS
    host_exe_variable = "TORVI_HOST_EXE"


if __name__ == "__main__":
    unittest.main()
