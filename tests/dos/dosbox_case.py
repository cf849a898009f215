"""Shared pieces of the DOSBox tests: the build folder and assertions that
compare screen rows as code page 437 bytes and show them as UTF-8."""

from __future__ import annotations

import concurrent.futures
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

    @classmethod
    def run_all(cls, scenarios: dict[str, dosbox_run.Scenario]) -> dict[str, dosbox_run.Result]:
        """Runs the named scenarios, several DOSBoxes at a time."""
        with concurrent.futures.ThreadPoolExecutor(4) as pool:
            futures = {name: pool.submit(dosbox_run.run, s, cls.build_dir) for name, s in scenarios.items()}
            return {name: f.result() for name, f in futures.items()}

    def finished(self, results: dict[str, dosbox_run.Result], name: str) -> dosbox_run.Result:
        """The result of a run of run_all, which must have finished."""
        result = results[name]
        self.assertFalse(result.timed_out, f"{name}: DOSBox did not finish:\n{result.text()}")
        return result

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
