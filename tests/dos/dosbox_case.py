"""Shared pieces of the DOSBox tests: the build folder and assertions that
compare screen rows as code page 437 bytes and show them as UTF-8."""

from __future__ import annotations

import shutil
import unittest

import dosbox_run


class DosBoxCase(unittest.TestCase):
    build_dir = dosbox_run.default_build_dir()

    @classmethod
    def setUpClass(cls):
        if shutil.which("dosbox") is None:
            raise unittest.SkipTest("dosbox is not installed")
        if not (cls.build_dir / "SCRDUMP.COM").is_file():
            raise AssertionError(f"no DOS build in {cls.build_dir}: build dos/ first or set DOS_BUILD_DIR")

    def run_scenario(self, scenario: dosbox_run.Scenario) -> dosbox_run.Result:
        result = dosbox_run.run(scenario, self.build_dir)
        self.assertFalse(result.timed_out, f"DOSBox did not finish:\n{result.text()}")
        return result

    def assertRow(self, result: dosbox_run.Result, row: int, expected: str):
        actual = result.row_bytes(row).rstrip(b" ")
        self.assertEqual(actual, dosbox_run.text_to_cp437(expected),
                         f"row {row} is {dosbox_run.cp437_to_text(actual)!r}, expected {expected!r}; screen:\n{result.text()}")

    def assertExitCode(self, result: dosbox_run.Result, expected: int):
        self.assertEqual(result.exit_code, expected, f"screen:\n{result.text()}")
