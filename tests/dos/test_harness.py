#!/usr/bin/env python3
"""The DOSBox harness itself: exit codes through errorlevel, keys through
KEYS.COM, the environment, drives, files written, the screen dump in colour
and monochrome modes, the steps that follow a run in the same session,
and the time-out."""

import pathlib
import shutil
import tempfile
import unittest

import dosbox_run
import scenario_table
from dosbox_case import DosBoxCase
from dosbox_run import Scenario


class ExitCodes(DosBoxCase):
    def test_exit_code_of_the_program(self):
        cases = [
            ("y", "choice /c:yn", 1),
            ("n", "choice /c:yn", 2),
            ("3", "choice /c:123", 3),
        ]
        for keys, command, code in cases:
            with self.subTest(keys=keys, command=command):
                result = self.run_scenario(Scenario(command, shell=True, keys=dosbox_run.keys_from_text(keys)))
                self.assertExitCode(result, code)


class Keys(DosBoxCase):
    def test_keys_com_stores_up_to_fifteen_keys(self):
        key = dosbox_run.key_word("a")
        for count, code in [(1, 0), (15, 0), (16, 1)]:
            with self.subTest(count=count):
                result = self.run_scenario(Scenario("KEYS", " ".join(f"{key:04X}" for _ in range(count))))
                self.assertExitCode(result, code)

    def test_keys_com_refuses_a_word_that_is_not_hex(self):
        for tail in ["12G4", "12345", "x"]:
            with self.subTest(tail=tail):
                self.assertExitCode(self.run_scenario(Scenario("KEYS", tail)), 1)

    def test_key_words(self):
        cases = [("a", 0x1E61), ("A", 0x1E41), ("1", 0x0231), ("?", 0x353F), (" ", 0x3920),
                 ("Enter", 0x1C0D), ("Esc", 0x011B), ("F1", 0x3B00), ("F10", 0x4400), ("Up", 0x4800)]
        for key, word in cases:
            with self.subTest(key=key):
                self.assertEqual(dosbox_run.key_word(key), word)
        with self.assertRaises(ValueError):
            dosbox_run.key_word("ü")


class Environment(DosBoxCase):
    def test_set_lines_reach_the_environment_with_upper_case_names(self):
        result = self.run_scenario(Scenario("set", shell=True, env=[("ncd", "C:\\LISTE"), ("Torvi", "1 2")]))
        lines = result.lines()
        self.assertIn("NCD=C:\\LISTE", lines)
        self.assertIn("TORVI=1 2", lines)


class Drives(DosBoxCase):
    def test_files_written_on_c(self):
        with tempfile.TemporaryDirectory() as folder:
            root = pathlib.Path(folder)
            (root / "KEEP.TXT").write_bytes(b"same\r\n")
            (root / "GONE.TXT").write_bytes(b"old\r\n")
            (root / "SUB").mkdir()
            (root / "SUB" / "EDIT.TXT").write_bytes(b"before\r\n")
            command = "echo neu>C:\\NEU.TXT"
            result = self.run_scenario(Scenario(command, shell=True, hard_disk=root, setup=[]))
            self.assertEqual(result.files_written, {"NEU.TXT": b"neu\r\n"})
            result = self.run_scenario(Scenario("del C:\\GONE.TXT", shell=True, hard_disk=root))
            self.assertEqual(result.files_written, {"GONE.TXT": None})
            result = self.run_scenario(Scenario("echo x>C:\\SUB\\EDIT.TXT", shell=True, hard_disk=root))
            self.assertEqual(result.files_written, {"SUB/EDIT.TXT": b"x\r\n"})
            # The folder given is copied, never changed.
            self.assertEqual((root / "GONE.TXT").read_bytes(), b"old\r\n")

    def test_cd_folder_is_drive_e(self):
        with tempfile.TemporaryDirectory() as folder:
            root = pathlib.Path(folder)
            (root / "DISK.TXT").write_bytes(b"auf der CD\r\n")
            result = self.run_scenario(Scenario("type E:\\DISK.TXT", shell=True, cdrom=root))
            self.assertRow(result, 0, "auf der CD")


class Screen(DosBoxCase):
    def test_screen_text_attributes_and_cursor(self):
        for machine in ["svga_s3", "cga", "hercules"]:
            with self.subTest(machine=machine):
                result = self.run_scenario(Scenario("echo Zeile eins", shell=True, machine=machine))
                self.assertRow(result, 0, "Zeile eins")
                self.assertEqual(result.lines()[1:], [""] * 24)
                self.assertEqual(set(result.attributes(0)), {0x07})
                self.assertEqual(result.cursor, (0, 1))

    def test_code_page_437_conversion(self):
        data = bytes([0x01, 0x20, 0x41, 0x81, 0x84, 0xB3, 0xDB, 0xE1, 0x7F])
        self.assertEqual(dosbox_run.cp437_to_text(data), "☺ Aüä│█ß⌂")


class Steps(DosBoxCase):
    def test_each_step_has_its_own_screen_exit_code_and_control_block(self):
        # VELMAR stays loaded from the program on: the status step sees the
        # target that SETTGT wrote, and the control block of each step is
        # the one after it.
        cd = pathlib.Path(tempfile.mkdtemp(prefix="harness-cd-"))
        self.addCleanup(shutil.rmtree, cd, True)
        result = self.run_scenario(Scenario("VELMAR", "E:", cdrom=cd, steps=[
            ("VELMAR", "1:"), ("SETTGT", "C:\\X.NCD"), ("VELMAR", ""), ("VELMAR", "/U"), ("VELMAR", "")],
            control_block=True))
        self.assertExitCode(result, 0)
        self.assertRow(result, 0, "Velmar geladen für Laufwerk E:, Ziel: E:\\TREEINFO.NCD")
        expected = [
            (1, "Ungültige Laufwerksangabe. Aufruf: VELMAR X:", "E:\\TREEINFO.NCD"),
            (0, "", "C:\\X.NCD"),
            (0, "Velmar überwacht Laufwerk E:, Ziel: C:\\X.NCD", "C:\\X.NCD"),
            (0, "Velmar entfernt.", None),
            (2, "Velmar ist nicht geladen.", None),
        ]
        self.assertEqual(len(result.steps), len(expected))
        for (code, row, target), step in zip(expected, result.steps):
            with self.subTest(step=f"{step.program} {step.tail}"):
                self.assertEqual(step.exit_code, code)
                self.assertEqual(step.lines(), [row] + [""] * 24)
                self.assertEqual(step.target, target)
        self.assertEqual(result.scratch_files, {})


    def test_a_step_with_entries_of_its_own_runs_with_them_alone(self):
        # (program, tail, env): the entries of the run before it are gone.
        fault = "Fehler: Environment-Variable NCD ist {} !"
        result = self.run_scenario(Scenario("TORVI", "/OFF", velmar="E:", env=[("NCD", "C:\\NCD")], steps=[
            ("TORVI", "/OFF", []), ("TORVI", "/OFF", [("ncd", "C:")]), ("TORVI", "/OFF")]))
        self.assertRow(result, 4, "E:\\TREEINFO.NCD wird durch E:\\TREEINFO.NCD ersetzt.")
        for step, text in zip(result.steps, ["nicht gesetzt", "zu kurz", "zu kurz"]):
            self.assertEqual(step.lines()[4], fault.format(text), step.text())


class Sessions(unittest.TestCase):
    """Which rows of a table share a DOSBox session."""

    def test_rows_that_write_nothing_and_set_a_target_of_their_own_share_one(self):
        disk = pathlib.Path("/c")
        def row(name, target="C:\\X.NCD", written=None, **fields):
            fields.setdefault("velmar", "E:")
            fields.setdefault("hard_disk", disk)
            return scenario_table.Row(name, Scenario("TORVI", "", **fields),
                                      scenario_table.Expect([], 0, target, files_written=written or {}))
        rows = [row("a"), row("writes", written={"X": b""}), row("b", env=[("NCD", "C:\\")]),
                row("own target", target="E:\\TREEINFO.NCD"), row("other disk", hard_disk=pathlib.Path("/d")),
                row("no VELMAR", target=None, velmar=None), row("c"),
                row("CGA", machine="cga")]
        groups = [[r.name for r in group] for group in scenario_table.sessions(rows)]
        self.assertEqual(sorted(groups), sorted([["a", "b", "c"], ["writes"], ["own target"], ["other disk"],
                                                 ["no VELMAR"], ["CGA"]]))


class TimeOut(DosBoxCase):
    def test_a_program_that_waits_for_ever_is_stopped(self):
        result = dosbox_run.run(Scenario("choice /c:yn", shell=True, timeout=3), self.build_dir)
        self.assertTrue(result.timed_out)
        self.assertIsNone(result.exit_code)


if __name__ == "__main__":
    unittest.main(verbosity=2)
