#!/usr/bin/env python3
"""The package for DOS users (build-dos/package/ and TORVIDOS.ZIP): the
files it holds, the programs in it the built ones, the texts DOS text
files, the converter's refusals, and the example batch files run in
DOSBox as far as DOSBox can run them: the way through when everything
works, and the ways that their IF ERRORLEVEL lines take on Torvi's exit
code when something fails."""

from __future__ import annotations

import pathlib
import re
import shutil
import sys
import tempfile
import unittest
import zipfile

import dosbox_run
from dosbox_case import DosBoxCase
from texts import text_lines
from dosbox_run import Scenario

REPO = pathlib.Path(__file__).resolve().parents[2]
SOURCES = REPO / "package"
sys.path.insert(0, str(SOURCES))
import build_package  # noqa: E402

PROGRAMS = ["TORVI.COM", "LIDRA.COM", "VELMAR.COM"]
TEXTS = ["LIESMICH.TXT", "AUTOEXEC.BSP", "CDWECHS.BAT", "CDNEU.BAT"]
ZIP_NAME = "TORVIDOS.ZIP"
# A multi-byte UTF-8 sequence: a lead byte and a continuation byte. The
# German text in code page 437 has none (its umlauts are single bytes
# from 81h to 9Ah and E1h, its lines C4h and CDh in rows).
UTF8_SEQUENCE = re.compile(rb"[\xC2-\xF4][\x80-\xBF]")


def build_dir() -> pathlib.Path:
    return dosbox_run.default_build_dir()


def package_dir() -> pathlib.Path:
    return build_dir() / "package"


class PackageCase(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not (package_dir() / "TORVI.COM").is_file():
            raise AssertionError(f"no package in {package_dir()}: build dos/ first or set DOS_BUILD_DIR")


class Contents(PackageCase):
    def test_the_folder_holds_the_built_programs_and_the_texts(self):
        names = sorted(p.name for p in package_dir().iterdir())
        self.assertEqual(names, sorted(PROGRAMS + TEXTS))
        for name in PROGRAMS:
            with self.subTest(name=name):
                self.assertEqual((package_dir() / name).read_bytes(), (build_dir() / name).read_bytes(),
                                 f"{name} in the package is not the one built in {build_dir()}")

    def test_the_zip_holds_the_same_files_as_dos_names(self):
        with zipfile.ZipFile(build_dir() / ZIP_NAME) as archive:
            self.assertIsNone(archive.testzip())
            entries = archive.infolist()
            self.assertEqual(sorted(e.filename for e in entries), sorted(PROGRAMS + TEXTS))
            for entry in entries:
                with self.subTest(name=entry.filename):
                    self.assertEqual(archive.read(entry), (package_dir() / entry.filename).read_bytes())
                    self.assertEqual(entry.create_system, 0, "not marked as made under DOS")


class Texts(PackageCase):
    def read(self, name: str) -> bytes:
        return (package_dir() / name).read_bytes()

    def test_each_text_is_code_page_437_with_cr_lf(self):
        for name in TEXTS:
            with self.subTest(name=name):
                data = self.read(name)
                self.assertTrue(data.endswith(b"\r\n"), "the last line has no CR LF")
                self.assertIsNone(re.search(rb"\r(?!\n)|(?<!\r)\n", data), "a CR or LF on its own")
                self.assertIsNone(re.search(rb"[\x00-\x09\x0B\x0C\x0E-\x1F\x7F]", data), "a control character")
                self.assertIsNone(UTF8_SEQUENCE.search(data), "UTF-8 in the file")
                for number, line in enumerate(data[:-2].split(b"\r\n"), 1):
                    self.assertLessEqual(len(line), 79, f"line {number}: {dosbox_run.cp437_to_text(line)}")

    def test_the_guide_is_german_in_code_page_437(self):
        data = self.read("LIESMICH.TXT")
        for word in ["für", "Tür", "schließen", "Öffne Tür ...", "Großbuchstaben", "═", "─"]:
            with self.subTest(word=word):
                self.assertIn(word.encode("cp437"), data)

    def test_the_guide_shows_the_examples_as_they_ship(self):
        guide = self.read("LIESMICH.TXT")
        for name in ["AUTOEXEC.BSP", "CDWECHS.BAT", "CDNEU.BAT"]:
            with self.subTest(name=name):
                lines = self.read(name)[:-2].split(b"\r\n")
                block = b"\r\n".join(b"    " + line if line else b"" for line in lines) + b"\r\n"
                self.assertIn(b"\r\n" + block, guide, f"the guide does not show {name} as it ships")


# The texts that the programs show, as their sources hold them: Torvi's and
# Lidra's named texts (a kept prefix in front of those it goes with), the
# German table of the CD-ROM status texts and VELMAR's messages. Not a message: the banners, the list's key names.
MESSAGE_SOURCES = ["src/torvi/*.cpp", "src/lidra/*.cpp"]
NOT_MESSAGES = {"Banner", "BannerUnderline", "KeyKey", "NcdKey", "NamKey",
                # Lidra reads the extension's status first: without a drive
                # it reports the extension as missing, never this text.
                "NoDriveText"}
# _said (Torvi's shortened messages) converts as _cp437 does.
C_LITERAL = r'"(?:[^"\\]|\\.)*"(?:_cp437|_said)?'
# A kept prefix that a program writes in front of each text whose name
# begins so: its name, and the beginning of those names.
PREFIXES = {}


def c_text(literals: str) -> str:
    """Adjacent C string literals as the text they make. The sources write
    texts in UTF-8 with the suffix _cp437 (or _said) that converts them; a
    text beyond ASCII without it would reach the screen as UTF-8 bytes."""
    pieces = re.findall(C_LITERAL, literals)
    raw = "".join(piece.removesuffix("_cp437").removesuffix("_said")[1:-1] for piece in pieces)
    if not raw.isascii() and not pieces[-1].endswith(("_cp437", "_said")):
        raise AssertionError(f"a text beyond ASCII without _cp437: {literals.strip()}")
    return (raw.replace('\\"', '"').replace("\\\\", "\\").replace("\\r", "\r").replace("\\n", "\n")
            .replace("\\0", "\0"))


def program_messages() -> dict[str, str]:
    """Each message's name (file: constant) and its text."""
    messages = {}
    for pattern in MESSAGE_SOURCES:
        for path in sorted(REPO.glob(pattern)):
            source = path.read_text(encoding="utf-8")
            texts = {m.group(1): c_text(m.group(2)) for m in re.finditer(
                r"constexpr const char\*\s+(\w+)\s*=\s*((?:" + C_LITERAL + r"\s*)+);", source)}
            for prefix, names in PREFIXES.items():
                if prefix in texts:
                    text = texts.pop(prefix)
                    texts.update({name: text + rest for name, rest in texts.items() if name.startswith(names)})
            for name, text in texts.items():
                if name not in NOT_MESSAGES:
                    messages[f"{path.name}: {name}"] = text
    status = (REPO / "src/cdrom/status_text.cpp").read_text(encoding="utf-8")
    block = re.search(r"constexpr const auto& GermanTexts =\s*((?:" + C_LITERAL + r"\s*)+);", status)
    for number, text in enumerate(c_text(block.group(1)).split("\0")):
        messages[f"status text {number}"] = text
    velmar = (REPO / "src/velmar/velmar.asm").read_text(encoding="utf-8")
    # A message's db lines, the first behind its label; 13, 10 end a line.
    for m in re.finditer(r"^(msg_\w+):\s*db\s+([^\n]*(?:\n\s+db\s+[^\n]*)*)", velmar, re.M):
        operands = " , ".join(line.split(";")[0].strip().removeprefix("db") for line in m.group(2).split("\n"))
        parts = re.findall(r"'([^']*)'|\b([0-9A-Fa-f]+)h\b|\b(\d+)\b", operands)
        text = "".join(quoted or (bytes([int(code, 16)]).decode("cp437") if code else " ")
                       for quoted, code, _ in parts)
        messages[f"velmar.asm: {m.group(1)}"] = text
    return messages


class GuideMessages(PackageCase):
    """The guide lists every message that a user can meet, as the programs
    write it (its lines may wrap a message)."""

    def test_every_message_of_the_programs_stands_in_the_guide(self):
        guide = " ".join(self.read_guide().split())
        messages = program_messages()
        for source in ["torvi.cpp", "disc_change.cpp", "drive_wait.cpp", "cd_list.cpp", "lidra.cpp",
                       "status text", "velmar.asm"]:
            self.assertTrue(any(name.startswith(source) for name in messages), f"no messages found in {source}")
        for name, text in messages.items():
            shown = " ".join(text.replace("$", "").split())
            if not shown or shown in {":, Ziel:"}:
                continue
            with self.subTest(name):
                self.assertTrue(shown in guide, f"the guide lacks {shown!r}")

    def read_guide(self) -> str:
        return (package_dir() / "LIESMICH.TXT").read_bytes().decode("cp437")


class Converter(unittest.TestCase):
    """build_package.dos_text on small sources: what it writes, and the
    file and line of each fault it refuses."""

    def setUp(self):
        self.folder = pathlib.Path(tempfile.mkdtemp(prefix="dostext-"))
        self.addCleanup(shutil.rmtree, self.folder, ignore_errors=True)

    def source(self, name: str, data: bytes | str) -> pathlib.Path:
        path = self.folder / name
        path.write_bytes(data.encode("utf-8") if isinstance(data, str) else data)
        return path

    def test_writes_code_page_437_with_cr_lf(self):
        # 79 characters, 84 bytes in UTF-8: the limit counts characters.
        long_line = "Tür " + "ä" * 75
        path = self.source("A.TXT.in", f"Größe: ½\n\n{long_line}\n")
        self.assertEqual(build_package.dos_text(path),
                         b"Gr\x94\xE1e: \xAB\r\n\r\n" + b"T\x81r " + b"\x84" * 75 + b"\r\n")

    def test_includes_a_source_indented(self):
        self.source("B.in", "REM ä\n\nECHO\n")
        path = self.source("A.in", "vorher\n@include B.in\nnachher\n")
        self.assertEqual(build_package.dos_text(path), b"vorher\r\n    REM \x84\r\n\r\n    ECHO\r\nnachher\r\n")

    def test_refuses_what_dos_cannot_show(self):
        rows = [
            ("80 characters", "x" * 80 + "\n", "A.in:1: 80 characters, at most 79"),
            ("a character outside the code page", "ok\nPfeil → hier\n", "A.in:2: '→' (U+2192) in column 7 is not in code page 437"),
            ("the euro sign", "10 €\n", "A.in:1: '€' (U+20AC) in column 4"),
            ("a tab", "a\tb\n", "A.in:1: a tab in column 2"),
            ("CR LF in the source", "eins\r\nzwei\n", "A.in:1: a carriage return in column 5"),
            ("a control character", "a\x1Ab\n", "A.in:1: control character 1Ah in column 2"),
            ("not UTF-8", b"eins\nf\xFCr\n", "A.in:2: not UTF-8 (byte FCh)"),
            ("a missing include", "@include FEHLT.in\n", "A.in:1: FEHLT.in: cannot be read"),
            ("an include of itself", "x\n@include A.in\n", "A.in:2: A.in: includes itself"),
        ]
        for description, data, fault in rows:
            with self.subTest(description):
                path = self.source("A.in", data)
                with self.assertRaises(build_package.DosTextError) as caught:
                    build_package.dos_text(path)
                self.assertTrue(any(f.startswith(fault) for f in caught.exception.faults),
                                f"{fault!r} not among {caught.exception.faults}")

    def test_an_include_reports_its_own_line_and_counts_the_indent(self):
        self.source("B.in", "kurz\n" + "y" * 76 + "\n")
        path = self.source("A.in", "@include B.in\n")
        with self.assertRaises(build_package.DosTextError) as caught:
            build_package.dos_text(path)
        self.assertEqual(caught.exception.faults, ["B.in:2: 80 characters, at most 79"])

    def test_the_build_refuses_names_that_are_not_8_3(self):
        text = self.source("LANGERNAME.TXT.in", "x\n")
        program = self.source("prog.com", b"\xC3")
        with self.assertRaises(build_package.DosTextError) as caught:
            build_package.build(self.folder / "out", self.folder / "P.ZIP", "zip", [program], [text])
        self.assertEqual(sorted(caught.exception.faults), [
            "LANGERNAME.TXT: not a DOS file name in 8.3 form and upper case",
            "prog.com: not a DOS file name in 8.3 form and upper case"])
        self.assertFalse((self.folder / "P.ZIP").exists())


# The batch files in DOSBox. What DOSBox cannot run is put aside, line by
# line, each replacement matching exactly one line of the shipped file.
AUTOEXEC_STAND_INS = [
    # DOSBox brings its own CD-ROM extension.
    (re.compile(r"\S*MSCDEX\.EXE\b.*", re.IGNORECASE), "REM"),
    # DOSBox 0.74's shell has no PROMPT command.
    (re.compile(r"PROMPT\b.*", re.IGNORECASE), "REM"),
]
# What the placeholder stands for: a program run on the CD drive with the
# batch file's argument that reads the tree file as a directory-changer
# tool does, as \TREEINFO.NCD on the current drive. TREEREAD writes what
# it read to Y:\<argument>.TXT.
PLACEHOLDER = re.compile(r"C:\\WERKZEUG\\WECHSLER\.EXE %1")
TOOL_STAND_IN = (PLACEHOLDER, r"Y:\\TREEREAD.COM Y:\\%1.TXT O \\TREEINFO.NCD")
CDWECHS_STAND_INS = [
    # DOSBox never opens the door: the disc change would end after ten
    # seconds with "Tür öffnet sich nicht" (the failure row runs it so).
    (re.compile(r"TORVI /CHANGE", re.IGNORECASE), "TORVI"),
    TOOL_STAND_IN,
]
# What the batch files say when Torvi fails.
CDWECHS_STOPS = ["CDWECHS: Velmar ist nicht auf die neue CD eingestellt.",
                 "Der Verzeichniswechsler wird nicht gestartet."]
AUTOEXEC_FAULT = "Torvi hat Velmar nicht eingestellt (siehe die Meldung darüber)."
AUTOEXEC_NO_DISC = "Keine CD im Laufwerk: Velmar leitet TREEINFO.NCD nicht um."
TORVI_BANNER = text_lines("torvi_banner.txt")[1]
ARGUMENT = "BILDER"


def with_stand_ins(data: bytes, stand_ins) -> bytes:
    lines = data.decode("cp437").split("\r\n")
    for pattern, replacement in stand_ins:
        matching = [i for i, line in enumerate(lines) if pattern.fullmatch(line.strip())]
        if len(matching) != 1:
            raise AssertionError(f"{pattern.pattern} matches {len(matching)} lines of the batch file, not one")
        lines[matching[0]] = pattern.sub(replacement, lines[matching[0]].strip())
    return "\r\n".join(lines).encode("cp437")


def list_entries(data: bytes) -> list[dict[str, str]]:
    """The entries of a CD list written as the guide's example is: three
    keyed lines each, comments in between."""
    entries, entry = [], {}
    for line in data.decode("cp437").split("\r\n"):
        match = re.match(r"\s*(KEY|NCD|NAM)=(.*)", line, re.IGNORECASE)
        if match:
            entry[match.group(1).upper()] = match.group(2).strip()
            if len(entry) == 3:
                entries.append(entry)
                entry = {}
    return entries


def entry_path(key: str) -> str:
    """A DOS path without its drive as a path in the drive's folder."""
    return key.lstrip("\\").replace("\\", "/")


class BatchFiles(DosBoxCase):
    def setUp(self):
        self.folder = pathlib.Path(tempfile.mkdtemp(prefix="package-test-"))
        self.addCleanup(shutil.rmtree, self.folder, ignore_errors=True)

    def machine(self, cdwechs_stand_ins=CDWECHS_STAND_INS, cd_list: bool = True, name: str = "") \
            -> tuple[pathlib.Path, pathlib.Path, dict[str, bytes]]:
        """C: with the package in C:\\TORVI, the example batch files as the
        user sets them up and (unless not `cd_list`) the guide's example
        list in C:\\NCD; E: a CD of the list's second entry that has a tree
        file of its own, in the test's folder (or a folder `name` in it).
        Also the host path of each file a target can name."""
        root = self.folder / name
        disk, cd = root / "c", root / "cd"
        (disk / "TORVI").mkdir(parents=True)
        (disk / "NCD").mkdir()
        for item in package_dir().iterdir():
            shutil.copyfile(item, disk / "TORVI" / item.name)
        autoexec = (package_dir() / "AUTOEXEC.BSP").read_bytes()
        (disk / "AUTOEXEC.BAT").write_bytes(with_stand_ins(autoexec, AUTOEXEC_STAND_INS))
        cdwechs = (package_dir() / "CDWECHS.BAT").read_bytes()
        (disk / "TORVI" / "CDWECHS.BAT").write_bytes(with_stand_ins(cdwechs, cdwechs_stand_ins))
        (disk / "START.BAT").write_bytes(
            f"@ECHO OFF\r\nCALL C:\\AUTOEXEC.BAT\r\nCALL CDWECHS {ARGUMENT}\r\n".encode())

        list_text = build_package.dos_text(SOURCES / "TORVI.INI.in")
        if cd_list:
            (disk / "NCD" / "TORVI.INI").write_bytes(list_text)
        entries = list_entries(list_text)
        self.assertGreaterEqual(len(entries), 2, "the example list has fewer than two entries")
        files = {"C:\\TREEINFO.NCD": b"Baum von C:\r\n", "C:\\TREEINFO.CD!": b"Baum unbekannter CDs\r\n",
                 "E:\\TREEINFO.NCD": b"eigener Baum der CD\r\n"}
        for entry in entries:
            files[f"C:\\NCD\\{entry['NCD'].upper()}.NCD"] = f"Baum von {entry['NAM']}\r\n".encode("cp437")
        key = cd / entry_path(entries[1]["KEY"])
        key.parent.mkdir(parents=True)
        key.write_bytes(b"Erkennungsdatei\r\n")
        hosts = {}
        for name, data in files.items():
            host = (disk if name.startswith("C:") else cd) / entry_path(name[2:])
            host.parent.mkdir(parents=True, exist_ok=True)
            host.write_bytes(data)
            hosts[name] = data
        return disk, cd, hosts

    def test_autoexec_then_cdwechs_start_the_tool_on_the_cd_through_velmar(self):
        disk, cd, files = self.machine()
        result = self.run_scenario(Scenario("CALL C:\\START.BAT", shell=True, hard_disk=disk, cdrom=cd,
                                            programs=["TREEREAD"], control_block=True))
        lines = result.lines()
        screen = result.text()
        # AUTOEXEC: VELMAR loaded for E:, then SET NCD reached Torvi (no
        # fault of NCD, nor of Velmar, in either run of Torvi); CDWECHS
        # found TORVI through AUTOEXEC's PATH.
        self.assertEqual(lines.count("Velmar geladen für Laufwerk E:, Ziel: E:\\TREEINFO.NCD"), 1, screen)
        self.assertEqual(lines.count(TORVI_BANNER), 2, screen)
        self.assertEqual([line for line in lines if "Fehler" in line or "Illegal" in line], [], screen)
        # Both runs of Torvi ended with exit code 0: neither batch file
        # took a way for a failure.
        for message in CDWECHS_STOPS + [AUTOEXEC_FAULT, AUTOEXEC_NO_DISC]:
            self.assertNotIn(message, lines, screen)
        self.assertEqual(result.exit_code, 0, screen)
        # CDWECHS went to E: and ran the tool there with its argument; the
        # tool read, as \TREEINFO.NCD, the file that Velmar's target names.
        target = result.target
        self.assertIsNotNone(target, f"no control block after the run\n{screen}")
        self.assertIn(target.upper(), files, f"a target that names no file of the machine: {target}")
        # The disc carries the key of the list's second entry: Torvi chose it.
        entries = list_entries(build_package.dos_text(SOURCES / "TORVI.INI.in"))
        self.assertEqual(target.upper(), f"C:\\NCD\\{entries[1]['NCD'].upper()}.NCD", screen)
        self.assertEqual(result.scratch_files.get(f"{ARGUMENT}.TXT"), b"ok\r\n" + files[target.upper()],
                         f"target {target}\n{screen}")

    def test_cdwechs_stops_with_its_message_when_the_door_does_not_open(self):
        # CDWECHS as it ships, only the tool a stand-in: DOSBox's door never
        # opens, so TORVI /CHANGE gives up after about ten seconds with exit
        # code 6, and CDWECHS must neither go to E: nor start the tool.
        disk, cd, files = self.machine(cdwechs_stand_ins=[TOOL_STAND_IN])
        result = self.run_scenario(Scenario("CALL C:\\START.BAT", shell=True, hard_disk=disk, cdrom=cd,
                                            programs=["TREEREAD"], control_block=True, timeout=60))
        lines = result.lines()
        screen = result.text()
        self.assertEqual(lines.count(TORVI_BANNER), 2, screen)
        failed = lines.index("Fehler: Tür öffnet sich nicht !")
        # Torvi's empty line after its message, then the batch file's lines.
        self.assertEqual(lines[failed + 2:failed + 4], CDWECHS_STOPS, screen)
        self.assertNotIn(f"{ARGUMENT}.TXT", result.scratch_files, "the tool was started")
        # The errorlevel that CDWECHS tested is still Torvi's when the
        # batch file ends; the harness reads it the same way.
        self.assertEqual(result.exit_code, 6, screen)
        # VELMAR keeps the target that AUTOEXEC's run of Torvi set.
        entries = list_entries(build_package.dos_text(SOURCES / "TORVI.INI.in"))
        self.assertEqual(result.target.upper(), f"C:\\NCD\\{entries[1]['NCD'].upper()}.NCD", screen)

    def test_autoexec_reports_a_torvi_that_set_nothing_and_goes_on(self):
        # AUTOEXEC as it ships (without what DOSBox cannot run), then a
        # line of the user's own behind it: the start goes on.
        rows = {
            "the CD list missing: the example written (1)": (dict(cd_list=False), True, 1, "Lege Beispieldatei an ..."),
            # VELMAR refuses a drive that is not there, so Torvi finds none.
            "no CD drive: no VELMAR (3)": (dict(), False, 3, "Fehler: Velmar ist nicht installiert !"),
        }
        scenarios = {}
        for name, (options, with_cd, _, _) in rows.items():
            disk, cd, _ = self.machine(name=f"row{len(scenarios)}", **options)
            (disk / "BOOT.BAT").write_bytes(b"@ECHO OFF\r\nCALL C:\\AUTOEXEC.BAT\r\nECHO Start fertig.\r\n")
            scenarios[name] = Scenario("CALL C:\\BOOT.BAT", shell=True, hard_disk=disk,
                                       cdrom=cd if with_cd else None, control_block=True)
        results = self.run_all(scenarios)
        for name, (_, _, code, torvi_line) in rows.items():
            with self.subTest(name):
                result = self.finished(results, name)
                lines = [line for line in result.lines() if line]
                screen = result.text()
                self.assertIn(torvi_line, lines, screen)
                self.assertEqual(lines[-2:], [AUTOEXEC_FAULT, "Start fertig."], screen)
                self.assertNotIn(AUTOEXEC_NO_DISC, lines, screen)
                self.assertEqual(result.exit_code, code, screen)


if __name__ == "__main__":
    unittest.main(verbosity=2)
