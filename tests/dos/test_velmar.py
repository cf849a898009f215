#!/usr/bin/env python3
"""VELMAR.COM in DOSBox: loading, the installation check and its control
block, the refusals and the status display."""

import unittest

from dosbox_case import DosBoxCase
from dosbox_run import Scenario

NOT_A_DRIVE = "Ungültige Laufwerksangabe. Aufruf: VELMAR X:"


def loaded(drive: str) -> str:
    return f"Velmar geladen für Laufwerk {drive}:, Ziel: {drive}:\\TREEINFO.NCD"


def watching(drive: str) -> str:
    return f"Velmar überwacht Laufwerk {drive}:, Ziel: {drive}:\\TREEINFO.NCD"


class Loading(DosBoxCase):
    def test_loads_for_the_drive_given(self):
        for tail, drive in [("E:", "E"), ("e:", "E"), ("c", "C"), ("Z", "Z"), ("\tq:", "Q")]:
            with self.subTest(tail=tail):
                result = self.run_scenario(Scenario("VELMAR", tail))
                self.assertExitCode(result, 0)
                self.assertRow(result, 0, loaded(drive))

    def test_refuses_an_argument_that_is_not_a_drive_letter(self):
        for tail in ["1:", "EE:", "E:X", ":", "E::", "E: F:", "ä:", "{"]:
            with self.subTest(tail=tail):
                result = self.run_scenario(Scenario("VELMAR", tail))
                self.assertExitCode(result, 1)
                self.assertRow(result, 0, NOT_A_DRIVE)

    def test_a_refused_argument_leaves_nothing_resident(self):
        result = self.run_scenario(Scenario("VELMAR", "", setup=[("VELMAR", "1:")]))
        self.assertExitCode(result, 2)
        self.assertRow(result, 0, "Velmar ist nicht geladen.")

    def test_refuses_a_second_load_and_keeps_the_first(self):
        second = self.run_scenario(Scenario("VELMAR", "D:", velmar="E:"))
        self.assertExitCode(second, 1)
        self.assertRow(second, 0, "Velmar ist bereits installiert.")
        status = self.run_scenario(Scenario("VELMAR", "", velmar="E:", setup=[("VELMAR", "D:")]))
        self.assertExitCode(status, 0)
        self.assertRow(status, 0, watching("E"))


class Status(DosBoxCase):
    def test_shows_the_watched_drive_and_the_target(self):
        for drive in ["E", "c"]:
            with self.subTest(drive=drive):
                result = self.run_scenario(Scenario("VELMAR", "", velmar=drive + ":"))
                self.assertExitCode(result, 0)
                self.assertRow(result, 0, watching(drive.upper()))

    def test_says_when_it_is_not_loaded(self):
        result = self.run_scenario(Scenario("VELMAR"))
        self.assertExitCode(result, 2)
        self.assertRow(result, 0, "Velmar ist nicht geladen.")


class ControlBlock(DosBoxCase):
    def test_installation_check_answers_with_the_block(self):
        result = self.run_scenario(Scenario("CBDUMP", "C:\\CB.BIN", velmar="e:"))
        self.assertExitCode(result, 0)
        block = result.files_written["CB.BIN"]
        self.assertEqual(len(block), 96)
        header = int.from_bytes(block[0:4], "little")
        self.assertNotEqual(header, 0)
        self.assertEqual(block[4:5], b"E")
        target = b"E:\\TREEINFO.NCD"
        self.assertEqual(block[5:70], target + bytes(65 - len(target)))
        self.assertEqual(block[70:83], b"treeinfo.ncd\0")
        self.assertEqual(block[83:96], b"TREEINFO.NCD\0")

    def test_nothing_answers_without_velmar(self):
        result = self.run_scenario(Scenario("CBDUMP", "C:\\CB.BIN"))
        self.assertExitCode(result, 1)


if __name__ == "__main__":
    unittest.main(verbosity=2)
