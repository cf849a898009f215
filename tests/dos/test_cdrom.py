#!/usr/bin/env python3
"""The cdrom module against DOSBox's CD-ROM extension, row by row:
CDROMCHK.COM starts the module as both programs do and shows the drive
query, the version, the state after the start, the drives that the
extension reports as CD drives (150Bh) and the answers to a device status, the audio disk information and a reset; the host executable
cdromchk runs the same code on the simulated PC (CDROMCHK_HOST_EXE).

DOSBox's extension (docs/dosbox-tests.md): one drive, E: (4), version 2.23 with
`mount e DIR -t cdrom`, two from E: on with a second mount as F:; device status 00000214h (door closed, a disc);
tracks 1 to 1 with the lead-out at minute 60; reset answers done. Without
a CD mount it still answers the version, but reports no drive, and the
module records 128. Door, not-ready and media-change answers are beyond
DOSBox and are tested on the simulated PC only."""

import pathlib
import unittest

import scenario_table
from dosbox_run import Scenario
from scenario_table import Expect, Row

SAMPLE_CD = pathlib.Path(__file__).resolve().parents[2] / "samples" / "cd-beispiel"

OK = "  Status 0 --F: O.K."
NOT_FOUND = "  Status 128 EB-: CD-ROM Extension (MSCDEX/NWCDEX) nicht gefunden"


def shows(lines: list[str]) -> Expect:
    return Expect(screen=lines, exit_code=0, target=None, cursor=(0, len(lines)))


ROWS = [
    Row("DOSBox's extension: one drive E:, 2.23", Scenario("CDROMCHK", "", cdrom=SAMPLE_CD), shows([
        "CDROMCHK",
        "Laufwerke: 1, erstes: 4",
        "Version: 0217h",
        "Start: CdDrive 4, CdDriveCount 1",
        OK,
        "CD-Laufwerke: E:",
        "Geraetestatus: 00000214h",
        OK,
        "Audio: Spuren 1 bis 1, Auslauf 003C0000h",
        OK,
        "Reset",
        OK,
        "Geraetestatus: 00000214h",
        OK,
    ])),
    # Two CD mounts: two drives from E: on, both CD drives (150Bh); the
    # requests go to the first.
    Row("two CD mounts: E: and F:", Scenario("CDROMCHK", "", cdrom=SAMPLE_CD, cdrom2=SAMPLE_CD), shows([
        "CDROMCHK",
        "Laufwerke: 2, erstes: 4",
        "Version: 0217h",
        "Start: CdDrive 4, CdDriveCount 2",
        OK,
        "CD-Laufwerke: E: F:",
        "Geraetestatus: 00000214h",
        OK,
        "Audio: Spuren 1 bis 1, Auslauf 003C0000h",
        OK,
        "Reset",
        OK,
        "Geraetestatus: 00000214h",
        OK,
    ])),
    # A failed start sends nothing: the requests keep the start's code.
    Row("no CD drive: not found, nothing sent", Scenario("CDROMCHK", ""), shows([
        "CDROMCHK",
        "Laufwerke: 0, erstes: 0",
        "Version: 0217h",
        "Start: CdDrive 65535, CdDriveCount 0",
        NOT_FOUND,
        "CD-Laufwerke:",
        "Geraetestatus: 00000800h",
        NOT_FOUND,
        "Audio: Spuren 0 bis 0, Auslauf 00000000h",
        NOT_FOUND,
        "Reset",
        NOT_FOUND,
        "Geraetestatus: 00000800h",
        NOT_FOUND,
    ])),
]


class CdromModule(scenario_table.TableCase):
    rows = ROWS
    host_exe_variable = "CDROMCHK_HOST_EXE"


if __name__ == "__main__":
    unittest.main(verbosity=2)
