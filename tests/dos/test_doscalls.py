#!/usr/bin/env python3
"""The battery of DOS calls (DOSCALLS.COM) in DOSBox and on the simulated
PC under `--com`, on the same disk contents, compared line by line.

Each line of the battery's report is a call and its answer ("LABEL |
ANSWER"). Where DOSBox 0.74 and the simulated PC answer differently, the
line is in KNOWN_DIFFERENCES with both answers and the reason: DOSBox's
own way where the simulated PC answers as MS-DOS does, or a line that only
follows from such a difference. A difference that is not written down
fails the test, and so does one written down that no longer shows (the
table says what is true now). The lines they agree on need nothing here:
DOSBox shows them."""

import concurrent.futures
import os
import pathlib
import shutil
import tempfile
import unittest

import dosbox_run
import scenario_table
from dosbox_case import DosBoxCase
from dosbox_run import Scenario

REPORT = "CALLS.TXT"

# Why a line differs.
READ_ONLY = "DOSBox keeps no attributes and refuses no write to a read-only file; MS-DOS does"
FOLLOWS_READ_ONLY = "follows from DOSBox's write to the read-only file"
TRAILING = ("DOSBox opens, truncates and deletes a file under a name with a trailing backslash; "
            "MS-DOS answers 3 (path not found)")
FOLLOWS_TRAILING = "follows from DOSBox's truncation through the trailing backslash"
SEEK_BACK = ("DOSBox puts the pointer at the end when a seek would go before the start; MS-DOS takes the "
             "position, 32 bits (FFFFFFFFh is one byte before the start)")
NO_DEVICE = "DOSBox has no AUX (no serial port configured) and no CLOCK$: it answers 2; MS-DOS opens the devices"
EXTENDED = ("59h: DOSBox gives every error the class and action of 'not found' or 'unknown' and locus 0; "
            "MS-DOS gives each its own (2: class 8, action 3, locus 2; 6: class 7, action 4, locus 1)")
CD_READ_ONLY = "on a CD MS-DOS's extension reports every file read-only (01h); DOSBox does not"

# (label, occurrence): (DOSBox's answer, the simulated PC's answer, why).
# None: the line is missing on that side.
KNOWN_DIFFERENCES = {
    ("52 lastdrive, bytes per sector, NUL attribute, first block", 1): (
        "AX=0001 BX=0200 CX=8004 DX=004D", "AX=001A BX=0200 CX=8004 DX=005A",
        "DOSBox's list gives LASTDRIVE 1 (its 0Eh reports 26, as MS-DOS with LASTDRIVE=Z); the simulated "
        "PC's list points at a last control block of DOS's own ('Z'), since it keeps its memory chain "
        "outside the PC's memory"),
    ("5803 link", 1): ("AX=5803", "CF AX=0001",
                       "DOSBox has upper memory to link in; the simulated PC has none (MS-DOS without it: 1)"),
    ("4201 -200 before the start", 1): ("AX=000A DX=0000", "AX=FF9C DX=FFFF", SEEK_BACK),
    ("4200 -1 before the start", 1): ("AX=000A DX=0000", "AX=FFFF DX=FFFF", SEEK_BACK),
    ("4202 -11 before the start", 1): ("AX=000A DX=0000", "AX=FFFF DX=FFFF", SEEK_BACK),
    ("4203 unknown method", 1): ("CF AX=0008", "CF AX=0001",
                                 "DOSBox answers an unknown method with 8; MS-DOS with 1 (invalid function)"),
    ("4400 a new file", 1): ("DX=0002", "DX=0042",
                             "MS-DOS sets bit 6 (not written yet) until the first write; DOSBox never"),
    ("4300 DIR", 1): ("CX=0030", "CX=0010", "DOSBox sets the archive bit of a folder on a hard disk; MS-DOS does not"),
    ("4301 10h on a file", 1): ("", "CF AX=0005",
                                "MS-DOS refuses to make a file a folder (5); DOSBox sets no attribute and says yes"),
    ("4301 08h on a file", 1): ("", "CF AX=0005",
                                "MS-DOS refuses to make a file a label (5); DOSBox sets no attribute and says yes"),
    ("4300 read-only", 1): ("CX=0020", "CX=0021", READ_ONLY),
    ("3D01 read-only", 1): ("AX=0005", "CF AX=0005", READ_ONLY),
    ("3D02 read-only", 1): ("AX=0005", "CF AX=0005", READ_ONLY),
    ("56 rename back / find LOCKED.TXT", 1): ("AX=0020 CX=000A", "AX=0021 CX=000A", READ_ONLY),
    ("3C create over read-only", 1): ("AX=0005", "CF AX=0005", READ_ONLY),
    ("3C create over read-only / find LOCKED.TXT", 1): ("AX=0020 CX=0000", "AX=0021 CX=000A", READ_ONLY),
    ("6C00 replace read-only", 1): ("AX=0005", "CF AX=0005", READ_ONLY),
    ("6C00 replace read-only / find LOCKED.TXT", 1): ("AX=0020 CX=0000", "AX=0021 CX=000A", READ_ONLY),
    ("41 delete read-only", 1): ("", "CF AX=0005", READ_ONLY),
    ("41 delete read-only / find LOCKED.TXT", 1): ("CF AX=0012", "AX=0021 CX=000A", READ_ONLY),
    ("41 delete read-only / name", 1): (None, "[LOCKED.TXT]", READ_ONLY),
    ("4301 0", 1): ("CF AX=0012", "", FOLLOWS_READ_ONLY),
    ("4300 after 0", 1): ("CF AX=0002 CX=0000", "CX=0000", FOLLOWS_READ_ONLY),
    ("4301 20h", 1): ("CF AX=0002", "", FOLLOWS_READ_ONLY),
    ("41 delete after 20h", 1): ("CF AX=0002", "", FOLLOWS_READ_ONLY),
    ("3D01 AUX", 1): ("CF AX=0002", "AX=0005", NO_DEVICE),
    ("3D01 AUX / 4400", 1): (None, "DX=80C0", NO_DEVICE),
    ("3D01 AUX / 40 write 0", 1): (None, "AX=0000", NO_DEVICE),
    ("3D01 AUX / 3E close", 1): (None, "", NO_DEVICE),
    ("3D01 CLOCK$", 1): ("CF AX=0002", "AX=0005", NO_DEVICE),
    ("3D01 CLOCK$ / 4400", 1): (None, "DX=80C8", NO_DEVICE),
    ("3D01 CLOCK$ / 40 write 0", 1): (None, "AX=0000", NO_DEVICE),
    ("3D01 CLOCK$ / 3E close", 1): (None, "", NO_DEVICE),
    ("39 over a file", 1): ("CF AX=0003", "CF AX=0005",
                            "a folder over an existing file: MS-DOS answers 5 (access denied), DOSBox 3"),
    ("39 on the CD", 1): ("CF AX=0003", "CF AX=0005",
                          "MS-DOS's CD-ROM extension answers a write with 5 (access denied), DOSBox 3"),
    ("29 flags 0 [LONGERNAME.EXTRA]", 1): ("AX=0000 BX=0000 CX=0008", "AX=0000 BX=0000 CX=0010",
                                           "MS-DOS reads a name past its 8 characters up to its end and "
                                           "goes on with the extension; DOSBox stops after 8"),
    ("29 flags 0 [LONGERNAME.EXTRA] / FCB", 1): ("[LONGERNA   ]", "[LONGERNAEXT]",
                                                 "MS-DOS reads a name past its 8 characters (above)"),
    ("29 flags 6 [] / FCB", 1): ("[           ]", "[????????   ]",
                                 "flag 04h keeps the FCB's name when the text has none (MS-DOS); DOSBox blanks "
                                 "it for an empty text"),
    ("29 flags E [] / FCB", 1): ("[        ???]", "[???????????]",
                                 "flag 04h keeps the FCB's name when the text has none (MS-DOS); DOSBox blanks "
                                 "it for an empty text"),
    ("59 after open MISSING.TXT", 1): ("AX=0002 BX=0801 CX=0000", "AX=0002 BX=0803 CX=0200", EXTENDED),
    ("59 after create NO\\NEW.TXT", 1): ("AX=0003 BX=0801 CX=0000", "AX=0003 BX=0803 CX=0200", EXTENDED),
    ("59 after close 19", 1): ("AX=0006 BX=0001 CX=0000", "AX=0006 BX=0704 CX=0100", EXTENDED),
    ("59 after delete DIR", 1): ("AX=0002 BX=0801 CX=0000", "AX=0005 BX=0303 CX=0200",
                                 "deleting a folder: the simulated PC answers 5 (access denied), DOSBox 2; "
                                 "the class as above"),
    ("59 after a call that succeeded", 1): ("AX=0002 BX=0801 CX=0000", "AX=0005 BX=0303 CX=0200",
                                            "the error of the call before it (above) stays"),
    ("4E E:\\*.* 0", 1): ("AX=0020 CX=0007", "AX=0021 CX=0007", CD_READ_ONLY),
    ("3D00 GONE.TXT\\", 1): ("AX=0005", "CF AX=0003", TRAILING),
    ("3C GONE.TXT\\", 1): ("AX=0005", "CF AX=0003", TRAILING),
    ("4E GONE.TXT", 1): ("AX=0020 CX=0000", "AX=0020 CX=0004", FOLLOWS_TRAILING),
    ("41 GONE.TXT\\", 1): ("", "CF AX=0003", TRAILING),
    ("41 GONE.TXT", 1): ("CF AX=0002", "", "DOSBox deleted the file through the trailing backslash (above)"),
}


def report_lines(data: bytes) -> dict[tuple[str, int], str]:
    """The report as (label, occurrence) -> answer, in order."""
    lines = {}
    seen: dict[str, int] = {}
    for line in data.decode("latin-1").split("\r\n"):
        if not line:
            continue
        label, bar, answer = line.partition(" |")
        if not bar:
            raise AssertionError(f"a line of the report without its answer: {line!r}")
        seen[label] = seen.get(label, 0) + 1
        lines[(label, seen[label])] = answer.strip()
    return lines


def make_disks(top: pathlib.Path) -> tuple[pathlib.Path, pathlib.Path]:
    """C: with EXIST.TXT ("0123456789") and DIR\\INNER.TXT; the CD with a
    file and a folder."""
    c, cd = top / "c", top / "cd"
    (c / "DIR").mkdir(parents=True)
    (c / "EXIST.TXT").write_bytes(b"0123456789")
    (c / "DIR" / "INNER.TXT").write_bytes(b"inner\r\n")
    (cd / "DIR").mkdir(parents=True)
    (cd / "FILE.TXT").write_bytes(b"cdfile\n")
    (cd / "DIR" / "X.TXT").write_bytes(b"x\r\n")
    return c, cd


class Battery(DosBoxCase):
    def test_dosbox_and_the_simulated_pc_differ_only_where_written_down(self):
        exe = os.environ.get("TORVI_HOST_EXE")
        if not exe:
            self.skipTest("no host executable (TORVI_HOST_EXE) to run the battery under --com")
        top = pathlib.Path(tempfile.mkdtemp(prefix="doscalls-"))
        self.addCleanup(shutil.rmtree, top, True)
        c, cd = make_disks(top)
        scenario = Scenario("DOSCALLS", "C:\\" + REPORT, hard_disk=c, cdrom=cd,
                            cdrom_volume=("BATTERY_CD", "2027010312000000"))
        com = self.build_dir / "DOSCALLS.COM"
        with concurrent.futures.ThreadPoolExecutor(2) as pool:
            in_dosbox = pool.submit(dosbox_run.run, scenario, self.build_dir)
            simulated = pool.submit(scenario_table.run_host, scenario, pathlib.Path(exe), com)
            dosbox, host = in_dosbox.result(), simulated.result()
        self.assertFalse(dosbox.timed_out, "DOSBox did not finish")
        self.assertEqual(dosbox.exit_code, 0, f"DOSBox:\n{dosbox.text()}")
        self.assertEqual(host.exit_code, 0, f"the simulated PC: {host.problem}")
        self.assertIn(REPORT, dosbox.files_written, "no report from DOSBox")
        self.assertIn(REPORT, host.files_written, "no report from the simulated PC")
        ours = report_lines(dosbox.files_written[REPORT])
        theirs = report_lines(host.files_written[REPORT])
        problems = []
        for key in list(ours) + [k for k in theirs if k not in ours]:
            pair = (ours.get(key), theirs.get(key))
            known = KNOWN_DIFFERENCES.get(key)
            if pair[0] == pair[1]:
                if known is not None:
                    problems.append(f"{key[0]} (#{key[1]}): written down as a difference, but both answer "
                                    f"{pair[0]!r}")
            elif known is None:
                problems.append(f"{key[0]} (#{key[1]}): DOSBox {pair[0]!r}, the simulated PC {pair[1]!r}")
            elif known[:2] != pair:
                problems.append(f"{key[0]} (#{key[1]}): DOSBox {pair[0]!r}, the simulated PC {pair[1]!r}; "
                                f"written down: {known[0]!r} and {known[1]!r}")
        for key in KNOWN_DIFFERENCES:
            if key not in ours and key not in theirs:
                problems.append(f"{key[0]} (#{key[1]}): written down, but neither side has the line")
        self.assertEqual(problems, [], "differences between DOSBox and the simulated PC:\n" + "\n".join(problems))

    def test_the_report_reads_as_it_was_written(self):
        lines = report_lines(b"30 version | AX=0005\r\n4200 +3 | AX=0003\r\n4200 +3 / bytes | [345]\r\n"
                             b"4200 +3 | CF AX=0006\r\n")
        self.assertEqual(lines, {("30 version", 1): "AX=0005", ("4200 +3", 1): "AX=0003",
                                 ("4200 +3 / bytes", 1): "[345]", ("4200 +3", 2): "CF AX=0006"})
        with self.assertRaises(AssertionError):
            report_lines(b"a line without its answer\r\n")


if __name__ == "__main__":
    unittest.main()
