#!/usr/bin/env python3
"""The real back end of the machine interface (src/pc/dos), checked from the
inside by MACHCHK.COM in DOSBox: start-up, software interrupts, far memory,
ports, the interrupt flag and the handler entry stubs."""

import re
import unittest

from dosbox_case import DosBoxCase
from dosbox_run import Scenario


class MachineInterface(DosBoxCase):
    def test_every_check_passes(self):
        for machine in ["svga_s3", "cga"]:
            with self.subTest(machine=machine):
                result = self.run_scenario(Scenario("MACHCHK", "abc DEF", machine=machine))
                text = result.text()
                self.assertNotIn("FEHLER", text)
                self.assertRegex(text, re.compile(r"^\d+ Pruefungen, Fehler: 0$", re.M))
                self.assertExitCode(result, 0)

    def test_program_sees_its_command_tail(self):
        # The DOSBox shell puts one blank in front of the arguments.
        for tail in ["", "abc DEF", "/? x:\\y"]:
            with self.subTest(tail=tail):
                result = self.run_scenario(Scenario("MACHCHK", tail))
                self.assertRow(result, 0, "Hallo von MACHCHK")
                self.assertRow(result, 1, f"Zeile: [{' ' + tail if tail else ''}]")


if __name__ == "__main__":
    unittest.main(verbosity=2)
