#!/usr/bin/env python3
"""TORVI.COM in DOSBox against the simulated PC (build/torvi), row by row:
the help with and without VELMAR, the faults of NCD, /OFF, the run without
options (the example list written when the list is missing and read back,
a CD found by its key file or folder, a CD with its own tree file, an
unknown CD, list errors with their line numbers, the readiness wait with
DOSBox's drive, which is ready at once, and without a CD drive; zero
bytes in the list; an example that cannot be written, on a folder that is
not there, on the CD and on a full floppy disk; a list that cannot be
read; two CD drives with VELMAR on the second), the longest command tail
and the largest environments that DOSBox hands a program, the screen on a
CGA and on a Hercules card, and a Ctrl-C typed ahead.

Add a scenario as a row of ROWS; scenario_table runs it both ways."""

import atexit
import pathlib
import shutil
import subprocess
import tempfile
import unittest

import dosbox_run
import scenario_table
from dosbox_case import DosBoxCase
from dosbox_run import EXEC_ENVIRONMENT_LIMIT, SHELL_ENVIRONMENT, SHELL_ENVIRONMENT_LIMIT, Scenario, \
    keys_from_text, key_word, padded_environment
from scenario_table import Expect, Row
from test_vectors import assert_vectors_as_before, under_vecdump
from texts import text_lines

OWN_TARGET = "E:\\TREEINFO.NCD"

BANNER = text_lines("torvi_banner.txt")
HELP = text_lines("torvi_help.txt")
CLOSING = f"{OWN_TARGET} wird durch {OWN_TARGET} ersetzt."


def shows(lines: list[str], target: str | None = OWN_TARGET, exit_code: int = 0) -> Expect:
    """Torvi's screen: the lines, each ended by a line end, so the cursor
    stands at the start of the row below them."""
    return Expect(screen=lines, exit_code=exit_code, target=target, cursor=(0, len(lines)))


# The exit codes of both programs, as a batch file reads them with IF
# ERRORLEVEL (dosbox_run does so for every run).
DONE = 0
EXAMPLE_WRITTEN = 1
LIST_FAULT = 2
SETUP_FAULT = 3
NO_EXTENSION = 4
NOT_READY = 5
DEVICE_ERROR = 6
USER_ABORT = 7
OUT_OF_MEMORY = 8
BREAK = 255


def fault(message: str, exit_code: int, target: str | None = OWN_TARGET) -> Expect:
    return shows(BANNER + [f"Fehler: {message} !", ""], target, exit_code)


def setup_fault(message: str, target: str | None = OWN_TARGET) -> Expect:
    """VELMAR missing or NCD unusable: exit code 3."""
    return fault(message, SETUP_FAULT, target)


def closing() -> Expect:
    return shows(BANNER + [CLOSING, ""])


def off(env: list[tuple[str, str]], tail: str = "/OFF") -> Scenario:
    return Scenario("TORVI", tail, env=env, velmar="E:")


# The example list that TORVI writes when C:\NCD\TORVI.INI is missing: 26
# lines, each ended by CR LF, 1027 bytes in code page 437.
EXAMPLE_LINES = text_lines("example_list.txt")


def list_bytes(lines: list[str]) -> bytes:
    return "".join(line + "\r\n" for line in lines).encode("cp437")


EXAMPLE = list_bytes(EXAMPLE_LINES)
assert len(EXAMPLE_LINES) == 26 and len(EXAMPLE) == 1027

# Folders for the hard disks and CDs of the rows below, made once.
_FIXTURES = pathlib.Path(tempfile.mkdtemp(prefix="torvi-fixtures-"))
atexit.register(shutil.rmtree, _FIXTURES, True)


def folder(name: str, files: dict[str, bytes | None]) -> pathlib.Path:
    """A folder with `files` (relative path -> contents; None: a folder)."""
    root = _FIXTURES / name
    root.mkdir()
    for relative, contents in files.items():
        path = root / relative
        if contents is None:
            path.mkdir(parents=True, exist_ok=True)
        else:
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_bytes(contents)
    return root


def disk_with_list(name: str, lines: list[str] | None) -> pathlib.Path:
    """C: with the folder NCD and, unless None, the list TORVI.INI in it."""
    return folder(name, {"NCD": None} if lines is None else {"NCD/TORVI.INI": list_bytes(lines)})


NO_LIST = disk_with_list("no-list", None)
EXAMPLE_LIST = folder("example-list", {"NCD/TORVI.INI": EXAMPLE})
FOLDER_KEY_LIST = disk_with_list("folder-key-list", ["; der Schlüssel ist ein Verzeichnis", "KEY=\\SOME_DIR",
                                                     "NCD=EXAMPLE", "NAM=Example CD-ROM"])
# The worked example: a full stop in the NCD value on line 7.
ERROR_LIST = disk_with_list("error-list", ["; Meine CDs", ";", "KEY=\\X\\Y.Z", "NCD=EINS", "NAM=Erste CD",
                                           "KEY=\\Q", "NCD=ZWEI.NCD", "NAM=Zweite CD"])
# The list ends where a NAM= line is due; its last line is a comment.
CUT_LIST = disk_with_list("cut-list", ["KEY=\\VERZEICH\\DATEI.EXT", "NCD=BEISPIEL", ";"])
# Zero bytes: blanks at either end of a value, and inside a CD name a
# character of it; inside a replacement name refused, its length first.
ZERO_BLANKS_LIST = disk_with_list("zero-blanks-list", ["KEY=\0\\VERZEICH\\DATEI.EXT\0", "NCD=\0BEISPIEL\0",
                                                       "NAM=\0Beispiel\0CD-ROM\0"])
ZERO_IN_NAME_LIST = disk_with_list("zero-in-name-list", ["KEY=\\VERZEICH\\DATEI.EXT", "NCD=BEI\0SPIE",
                                                         "NAM=Beispiel CD-ROM"])
ZERO_IN_LONG_NAME_LIST = disk_with_list("zero-in-long-name-list", ["KEY=\\VERZEICH\\DATEI.EXT", "NCD=AB\0CDEFGHIJ",
                                                                   "NAM=Beispiel CD-ROM"])
# Lists saved by an editor of another system: each line ended by a lone LF.
LF_LIST = folder("lf-list", {"NCD/TORVI.INI": b"; Zeilenenden LF\nKEY=\\VERZEICH\\DATEI.EXT\nNCD=BEISPIEL\n"
                                               b"NAM=Beispiel CD-ROM\n"})
LF_ERROR_LIST = folder("lf-error-list", {"NCD/TORVI.INI": b"KEY=\\X\\Y.Z\nNCD=EINS\nNAM=Erste CD\n;\n"
                                                           b"KEY=\\Q\nNCD=ZWEI.NCD\nNAM=Zweite CD\n"})
# Names that DOS cannot keep: a device, a blank, a wildcard; a key that
# names the root, which every disc has.
DEVICE_NAME_LIST = disk_with_list("device-name-list", ["KEY=\\VERZEICH\\DATEI.EXT", "NCD=NUL", "NAM=Beispiel"])
BLANK_NAME_LIST = disk_with_list("blank-name-list", ["KEY=\\VERZEICH\\DATEI.EXT", "NCD=MEIN CD", "NAM=Beispiel"])
WILDCARD_NAME_LIST = disk_with_list("wildcard-name-list", ["KEY=\\VERZEICH\\DATEI.EXT", "NCD=A?", "NAM=Beispiel"])
ROOT_KEY_LIST = disk_with_list("root-key-list", ["; jede CD", "KEY=\\.", "NCD=ALLE", "NAM=Alle CDs"])
# A folder where the list should be: DOS sees it, but cannot open it.
FOLDER_LIST = folder("folder-list", {"NCD/TORVI.INI": None})

CD_BEISPIEL = folder("cd-beispiel", {"VERZEICH/DATEI.EXT": b"id\r\n", "LIESMICH.TXT": b"x\r\n"})
CD_EXAMPLE = folder("cd-example", {"SOME_DIR/SOME_SUB/ID_FILE.EXT": b"id\r\n"})
CD_OWN_TREE = folder("cd-own-tree", {"TREEINFO.NCD": b"tree\r\n", "DATEN/A.TXT": b"a\r\n"})
CD_UNKNOWN = folder("cd-unknown", {"LIESMICH.TXT": b"x\r\n", "VERZEICH/ANDERE.EXT": b"y\r\n"})


def run(disk: pathlib.Path, cd: pathlib.Path | None) -> Scenario:
    return Scenario("TORVI", "", env=[NCD], velmar="E:", hard_disk=disk, cdrom=cd)


def listed(cd_name: str, target: str) -> Expect:
    return shows(BANNER + [f'CD-ROM "{cd_name}" eingestellt.', "", f"{OWN_TARGET} wird durch {target} ersetzt.", ""],
                 target)


def list_error(message: str, line: int) -> Expect:
    return shows(BANNER + [f"Fehler: {message} !", f"        (C:\\NCD\\TORVI.INI, Zeile {line})", ""],
                 exit_code=LIST_FAULT)


def list_missing(folder: str = "C:\\NCD\\") -> list[str]:
    return BANNER + [f"Datei {folder}TORVI.INI nicht gefunden !", "Lege Beispieldatei an ..."]


LIST_MISSING = list_missing()
# The example that cannot be created or written whole: the two lines, the
# report, and no file left behind.
EXAMPLE_NOT_WRITTEN = ["Fehler: Kann Beispieldatei nicht anlegen !", ""]


def floppy_list(free: int) -> Scenario:
    """NCD on an empty floppy disk A: with `free` bytes of room."""
    return Scenario("TORVI", "", env=[("NCD", "A:\\")], velmar="E:", cdrom=CD_UNKNOWN, floppy_free=free)



NCD = ("NCD", "C:\\NCD")
# 52 characters, the most that NCD may hold once the backslash is behind it.
LONGEST_NCD = "C:\\" + "L" * 48 + "\\"
# DOSBox cuts the tail at 126 characters, the blank in front included: of
# a 127-character tail the last two fall off, here the /? that would have
# shown the help. (Anything but blanks beside the switches is refused: the
# filler is blanks.)
TAIL_127 = "/OFF" + " " * 120 + " /?"
TAIL_125 = "/OFF" + " " * 118 + " /?"
# The shell's environment filled to its limit with SET lines; the shell's
# own entries come first in it.
SHELL_FULL = padded_environment(SHELL_ENVIRONMENT_LIMIT, NCD, SHELL_ENVIRONMENT)[len(SHELL_ENVIRONMENT):]

ROWS = [
    Row("help with VELMAR, NCD unset", Scenario("TORVI", "/?", velmar="E:"), shows(BANNER + HELP)),
    Row("help in lower case", Scenario("TORVI", "/?", velmar="e:", env=[NCD]), shows(BANNER + HELP)),
    Row("help without VELMAR", Scenario("TORVI", "/?"), setup_fault("Velmar ist nicht installiert", target=None)),
    Row("/OFF without VELMAR", Scenario("TORVI", "/OFF", env=[NCD]),
        setup_fault("Velmar ist nicht installiert", target=None)),

    Row("NCD not set", off([]), setup_fault("Environment-Variable NCD ist nicht gesetzt")),
    Row("NCD too short", off([("NCD", "C:")]), setup_fault("Environment-Variable NCD ist zu kurz")),
    Row("NCD drive not a letter", off([("NCD", "1:\\NCD")]),
        setup_fault("Environment-Variable NCD enthält keinen gültigen Laufwerksbezeichner")),
    Row("NCD not absolute", off([("NCD", "C:NCD")]),
        setup_fault("Environment-Variable NCD enthält kein absolutes Verzeichnis")),
    Row("NCD too long", off([("NCD", LONGEST_NCD[:-1] + "M")]), setup_fault("Environment-Variable NCD ist zu lang")),
    Row("NCD of 52 characters", off([("NCD", LONGEST_NCD)]), closing()),
    Row("NCD of 51 characters without backslash", off([("NCD", LONGEST_NCD[:-1])]), closing()),
    Row("NCD set in lower case", off([("ncd", "c:\\ncd")]), closing()),

    Row("/OFF", off([NCD]), closing()),
    Row("/off in lower case", off([NCD], "/off"), closing()),
    Row("no options, no NCD folder: the example cannot be written",
        Scenario("TORVI", "", env=[NCD], velmar="E:", cdrom=CD_UNKNOWN),
        shows(LIST_MISSING + EXAMPLE_NOT_WRITTEN, exit_code=LIST_FAULT)),
    Row("NCD on the CD: the example cannot be written",
        Scenario("TORVI", "", env=[("NCD", "E:\\")], velmar="E:", cdrom=CD_UNKNOWN),
        shows(list_missing("E:\\") + EXAMPLE_NOT_WRITTEN, exit_code=LIST_FAULT)),
    # A floppy image whose free clusters hold 512 of the example's 1027
    # bytes: DOS writes what fits and says so; nothing cut stays behind.
    Row("a full disk: the example is not left cut", floppy_list(512),
        Expect(list_missing("A:\\") + EXAMPLE_NOT_WRITTEN, LIST_FAULT, OWN_TARGET, cursor=(0, 8), floppy_files={})),
    Row("a disk with room: the example is written", floppy_list(1536),
        Expect(list_missing("A:\\"), EXAMPLE_WRITTEN, OWN_TARGET, cursor=(0, 6),
               floppy_files={"TORVI.INI": EXAMPLE})),
    Row("the list is a folder: it cannot be read", run(FOLDER_LIST, CD_BEISPIEL), list_error("Datei nicht lesbar", 0)),
    Row("zero bytes around the values, and inside the CD name", run(ZERO_BLANKS_LIST, CD_BEISPIEL),
        listed("Beispiel\0CD-ROM", "C:\\NCD\\BEISPIEL.NCD")),
    Row("a zero byte inside the replacement name", run(ZERO_IN_NAME_LIST, CD_BEISPIEL),
        list_error("Laufwerk, Pfad und Extension sind hier nicht erlaubt", 2)),
    Row("a zero byte inside a replacement name of 11 characters", run(ZERO_IN_LONG_NAME_LIST, CD_BEISPIEL),
        list_error("Dateiname ist zu lang", 2)),
    Row("list missing: the example is written", run(NO_LIST, CD_BEISPIEL),
        Expect(LIST_MISSING, EXAMPLE_WRITTEN, OWN_TARGET, cursor=(0, len(LIST_MISSING)),
               files_written={"NCD/TORVI.INI": EXAMPLE})),
    Row("the example read back: a listed CD by its key file", run(EXAMPLE_LIST, CD_BEISPIEL),
        listed("Beispiel CD-ROM", "C:\\NCD\\BEISPIEL.NCD")),
    Row("the example read back: its first entry", run(EXAMPLE_LIST, CD_EXAMPLE),
        listed("Example CD-ROM", "C:\\NCD\\EXAMPLE.NCD")),
    Row("a listed CD whose key is a folder", run(FOLDER_KEY_LIST, CD_EXAMPLE),
        listed("Example CD-ROM", "C:\\NCD\\EXAMPLE.NCD")),
    Row("a CD with its own TREEINFO.NCD", run(EXAMPLE_LIST, CD_OWN_TREE),
        shows(BANNER + ["CD-ROM mit TREEINFO.NCD eingestellt.", CLOSING, ""])),
    Row("an unknown CD", run(EXAMPLE_LIST, CD_UNKNOWN),
        shows(BANNER + ["Unbekannte CD-ROM eingestellt.", f"{OWN_TARGET} wird durch C:\\TREEINFO.CD! ersetzt.", ""],
              "C:\\TREEINFO.CD!")),
    # The readiness wait: DOSBox's drive answers the audio disk information
    # at once (tracks 1 to 1, status 0100h), so the wait takes one pass and
    # clears its status line again; the list follows on the same row.
    Row("the readiness wait with a readable disc", run(EXAMPLE_LIST, CD_BEISPIEL),
        listed("Beispiel CD-ROM", "C:\\NCD\\BEISPIEL.NCD")),
    # Without a CD drive DOSBox's extension reports no drive letters: no
    # request can reach a drive, and the wait ends the run at once with the
    # drive's own tree file set.
    Row("no CD drive: the wait ends at once", run(EXAMPLE_LIST, None),
        fault("CD-ROM Extension (MSCDEX/NWCDEX) nicht gefunden", NO_EXTENSION)),
    Row("/CHANGE without a CD drive: the dialog ends at once", Scenario("TORVI", "/CHANGE", env=[NCD], velmar="E:"),
        fault("CD-ROM Extension (MSCDEX/NWCDEX) nicht gefunden", NO_EXTENSION)),
    # Two CD mounts, VELMAR on F:: the CD in F: is the one identified (E:
    # holds one that no key names); DOSBox's extension reports both drives
    # and tells F: from a hard disk, so the requests go to F: too.
    Row("two CD drives, VELMAR F:: the CD in F: by its key file",
        Scenario("TORVI", "", env=[NCD], velmar="F:", hard_disk=EXAMPLE_LIST, cdrom=CD_UNKNOWN, cdrom2=CD_BEISPIEL),
        shows(BANNER + ['CD-ROM "Beispiel CD-ROM" eingestellt.', "",
                        "F:\\TREEINFO.NCD wird durch C:\\NCD\\BEISPIEL.NCD ersetzt.", ""], "C:\\NCD\\BEISPIEL.NCD")),
    Row("two CD drives, VELMAR F:, /OFF", Scenario("TORVI", "/OFF", env=[NCD], velmar="F:", cdrom=CD_UNKNOWN,
                                                    cdrom2=CD_BEISPIEL),
        shows(BANNER + ["F:\\TREEINFO.NCD wird durch F:\\TREEINFO.NCD ersetzt.", ""], "F:\\TREEINFO.NCD")),
    Row("a list error on line 7", run(ERROR_LIST, CD_BEISPIEL),
        list_error("Laufwerk, Pfad und Extension sind hier nicht erlaubt", 7)),
    Row("a list that ends inside an entry", run(CUT_LIST, CD_BEISPIEL), list_error("Unerwartetes Dateiende", 3)),
    Row("a device as replacement name", run(DEVICE_NAME_LIST, CD_BEISPIEL),
        list_error("Gerätename ist hier nicht erlaubt", 2)),
    Row("a blank in the replacement name", run(BLANK_NAME_LIST, CD_BEISPIEL),
        list_error("Leer- und Sonderzeichen sind hier nicht erlaubt", 2)),
    Row("a wildcard in the replacement name", run(WILDCARD_NAME_LIST, CD_BEISPIEL),
        list_error("Leer- und Sonderzeichen sind hier nicht erlaubt", 2)),
    Row("a key that names the root", run(ROOT_KEY_LIST, CD_BEISPIEL), list_error("Eindeutiger Dateiname erwartet", 2)),
    Row("a list with LF line ends: a listed CD by its key file", run(LF_LIST, CD_BEISPIEL),
        listed("Beispiel CD-ROM", "C:\\NCD\\BEISPIEL.NCD")),
    Row("a list with LF line ends: an error on line 6", run(LF_ERROR_LIST, CD_BEISPIEL),
        list_error("Laufwerk, Pfad und Extension sind hier nicht erlaubt", 6)),

    Row("tail of 127 characters", off([NCD], TAIL_127), closing()),
    # A mistyped switch, a word without its switch character, a switch alone
    # or given twice: the help, then the error; nothing changed.
    *[Row(f"unknown part {tail}", off([NCD], tail),
          shows(BANNER + HELP + ["Fehler: Unbekannter Parameter !", ""], exit_code=SETUP_FAULT))
      for tail in ("/OF", "OFF", "-OFF", "/OFFX", "/H", "-?", "/", "/OFF /OFF")],
    Row("tail of 125 characters", off([NCD], TAIL_125), shows(BANNER + HELP)),
    Row("shell environment full, NCD last", off(SHELL_FULL), closing()),
    Row("environment of 32 KiB, NCD last",
        Scenario("TORVI", "/OFF", velmar="E:", launch_env=padded_environment(EXEC_ENVIRONMENT_LIMIT, NCD)),
        closing()),
    Row("environment of 32 KiB without NCD",
        Scenario("TORVI", "/OFF", velmar="E:",
                 launch_env=padded_environment(EXEC_ENVIRONMENT_LIMIT, ("NCDX", "C:\\NCD"))),
        setup_fault("Environment-Variable NCD ist nicht gesetzt")),

    # The console on the other adapters: a CGA (colour text without the
    # font service: every cell waits for a retrace) and a Hercules card
    # (mode 7, video memory at B000h, the CRT controller at 3B4h).
    Row("help on a CGA", Scenario("TORVI", "/?", velmar="E:", machine="cga"), shows(BANNER + HELP)),
    Row("/OFF on a CGA", Scenario("TORVI", "/OFF", env=[NCD], velmar="E:", machine="cga"), closing()),
    Row("help on a Hercules card", Scenario("TORVI", "/?", velmar="E:", machine="hercules"), shows(BANNER + HELP)),
    Row("no VELMAR on a Hercules card", Scenario("TORVI", "/OFF", env=[NCD], machine="hercules"),
        setup_fault("Velmar ist nicht installiert", target=None)),

    # A Ctrl-C typed ahead: nothing acts on it. The console writes past DOS
    # and reads keys only when it waits for one, and DOSBox's DOS checks
    # for Ctrl-C in none of the calls the run makes.
    Row("Ctrl-C typed ahead", Scenario("TORVI", "/OFF", env=[NCD], velmar="E:", keys=[key_word("Ctrl-C")]),
        closing()),
    Row("Ctrl-C and more typed ahead on a CGA",
        Scenario("TORVI", "/?", velmar="E:", machine="cga", keys=keys_from_text("ab") + [key_word("Ctrl-C")]),
        shows(BANNER + HELP)),
]


class TorviScenarios(scenario_table.TableCase):
    rows = ROWS
    host_exe_variable = "TORVI_HOST_EXE"


class TorviRedirected(DosBoxCase):
    """Standard output is the console's, which writes to the screen itself:
    redirected on the command line, the text still shows and the file
    stays empty. DOSBox only: the shell does the redirecting."""

    def test_redirected_output_still_reaches_the_screen(self):
        result = self.run_scenario(Scenario("TORVI", "/? >C:\\OUT.TXT", velmar="E:"))
        for row, line in enumerate(BANNER + HELP):
            self.assertRow(result, row, line)
        self.assertExitCode(result, 0)
        self.assertEqual(result.files_written, {"OUT.TXT": b""})


# BRKAFTER's ticks: long enough for Torvi to reach the wait for the door
# (its start takes a few ticks), well inside the 180 it waits.
BREAK_TICKS = 36
NCD_ENTRY = ("NCD", "C:\\NCD")


class TorviOnACdImage(DosBoxCase):
    """The guide's way to give DOSBox a CD image, run as written: an ISO
    image under "imgmount e ABBILD.ISO -t iso" is a CD drive for VELMAR and
    TORVI as a folder under "mount e VERZEICHNIS -t cdrom" is: the CD is
    identified by its key file and VELMAR set. (xorriso makes the image.)"""

    def test_an_image_mounted_as_the_guide_says_is_identified(self):
        with tempfile.TemporaryDirectory(prefix="torvi-image-") as folder:
            image = pathlib.Path(folder) / "BEISPIEL.ISO"
            subprocess.run(["xorriso", "-as", "mkisofs", "-quiet", "-V", "BEISPIEL", "-o", str(image),
                            str(CD_BEISPIEL)], check=True, capture_output=True)
            result = self.run_scenario(Scenario("TORVI", "", env=[NCD], velmar="E:", hard_disk=EXAMPLE_LIST,
                                                cdrom_image=image))
        self.assertEqual(result.lines()[:len(BANNER) + 1], BANNER + ['CD-ROM "Beispiel CD-ROM" eingestellt.'],
                         result.text())
        self.assertExitCode(result, DONE)
        self.assertEqual(result.target, "C:\\NCD\\BEISPIEL.NCD")


class TorviDiscChangeInDosBox(DosBoxCase):
    """DOSBox's drive never reports its door open, so /CHANGE and /EJECT
    wait for it after the eject request: after about ten seconds Torvi gives
    up with a message (exit code 6), and a Ctrl-Break during that wait (BRKAFTER.COM,
    as the keyboard handler does) ends the run with "^C", exit code 255, the
    vectors it found and the target as it was. The door, the keys and the
    other paths of the dialog run on the simulated PC."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.folder = tempfile.TemporaryDirectory(prefix="torvi-change-")
        root = pathlib.Path(cls.folder.name)
        disk, disc = root / "c", root / "cd"
        (disk / "NCD").mkdir(parents=True)
        disc.mkdir()
        (disc / "LIESMICH.TXT").write_bytes(b"Eine CD.\r\n")
        scenarios = {}
        for tail in ("/CHANGE", "/EJECT"):
            scenarios[tail] = Scenario("TORVI", tail, env=[NCD_ENTRY], velmar="E:", hard_disk=disk, cdrom=disc,
                                       timeout=40)
            scenarios[tail + " Ctrl-Break"] = under_vecdump("TORVI", tail, [("BRKAFTER", str(BREAK_TICKS))],
                                                            env=[NCD_ENTRY], velmar="E:", hard_disk=disk, cdrom=disc)
        cls.results = cls.run_all(scenarios)

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()
        super().tearDownClass()

    def result(self, name: str) -> dosbox_run.Result:
        return self.finished(self.results, name)

    def test_a_door_that_never_reports_itself_open_ends_the_dialog_with_a_message(self):
        for tail in ("/CHANGE", "/EJECT"):
            with self.subTest(tail):
                result = self.result(tail)
                lines = result.lines()
                self.assertEqual(lines[:4], BANNER, result.text())
                # The status line ends before the error's line.
                failed = lines.index("Fehler: Tür öffnet sich nicht !")
                self.assertEqual(lines[failed - 1], "Öffne Tür ...", result.text())
                self.assertExitCode(result, DEVICE_ERROR)
                self.assertEqual(result.target, OWN_TARGET)

    def test_ctrl_break_in_that_wait_ends_it_with_255_the_vectors_and_the_target_as_they_were(self):
        for tail in ("/CHANGE", "/EJECT"):
            with self.subTest(tail):
                result = self.result(tail + " Ctrl-Break")
                lines = result.lines()
                self.assertEqual(lines[:4], BANNER, result.text())
                self.assertTrue(any(line.startswith("Öffne Tür ...") and line.endswith("^C") for line in lines),
                                result.text())
                self.assertExitCode(result, BREAK)
                self.assertEqual(result.target, OWN_TARGET)
                assert_vectors_as_before(self, result)


if __name__ == "__main__":
    unittest.main(verbosity=2)
