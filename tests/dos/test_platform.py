#!/usr/bin/env python3
"""What DOSBox 0.74 hands a program, checked against what the harness
assumes when it runs the same scenario on the simulated PC: the command
tail as the shell cuts it, the environment as SET and ENVRUN leave it, and
the CD-ROM extension that `mount e DIR -t cdrom` gives."""

import concurrent.futures
import pathlib
import re
import struct
import tempfile
import unittest

import dosbox_run
from dosbox_case import DosBoxCase
from dosbox_run import SHELL_ENVIRONMENT, SHELL_ENVIRONMENT_LIMIT, SHELL_VALUE_LIMIT, Scenario


def echoed_tail(result: dosbox_run.Result) -> str:
    """MACHCHK's "Zeile: [...]", which may run over into the next row."""
    text = "".join(cp.ljust(80) for cp in result.lines())
    found = re.search(r"Zeile: \[(.*?)\]\s*Ebenen:", text)
    if found is None:
        raise AssertionError(f"no echo of the command tail:\n{result.text()}")
    # Only blanks pad a row, so a blank inside the tail stays where it was.
    return found.group(1)


class CommandTail(DosBoxCase):
    def test_the_shell_passes_what_dos_command_tail_says(self):
        letters = "".join(chr(ord("A") + i % 26) for i in range(127))
        tails = ["abc", "  two in front", "behind   ", "a  b", letters, letters[:126], letters[:125],
                 letters[:124] + "   "]
        with concurrent.futures.ThreadPoolExecutor(4) as pool:
            results = list(pool.map(lambda tail: self.run_scenario(Scenario("MACHCHK", tail)), tails))
        for tail, result in zip(tails, results):
            with self.subTest(tail=tail):
                self.assertEqual(echoed_tail(result), dosbox_run.dos_command_tail(tail))
        self.assertEqual(len(dosbox_run.dos_command_tail(letters)), dosbox_run.TAIL_LIMIT)

    def test_envrun_passes_its_rest_and_the_exit_code(self):
        result = self.run_scenario(Scenario("MACHCHK", "a  b", launch_env=[]))
        self.assertEqual(echoed_tail(result), " a  b")
        self.assertExitCode(result, 0)
        # KEYS refuses a word that is not hex with exit code 1.
        self.assertExitCode(self.run_scenario(Scenario("KEYS", "XYZ", launch_env=[])), 1)


def environment_lines(result: dosbox_run.Result) -> list[tuple[str, str]]:
    text = result.files_written["ENV.TXT"].decode("cp437")
    return [tuple(line.split("=", 1)) for line in text.split("\r\n") if line]


class Environment(DosBoxCase):
    def run_set(self, env):
        return environment_lines(self.run_scenario(Scenario("set >C:\\ENV.TXT", shell=True, env=env)))

    def test_set_upper_cases_names_and_puts_a_changed_entry_last(self):
        env = [("ncd", "c:\\ncd"), ("Torvi", "1 2"), ("NCD", "C:\\LISTE"), ("leer", "x"), ("LEER", "")]
        scenario = Scenario("TORVI", env=env)
        self.assertEqual(self.run_set(env), scenario.program_environment())
        self.assertEqual(scenario.program_environment()[-1], ("NCD", "C:\\LISTE"))

    def test_the_shell_holds_1084_bytes_of_environment(self):
        full = dosbox_run.padded_environment(SHELL_ENVIRONMENT_LIMIT, ("NCD", "C:\\NCD"), SHELL_ENVIRONMENT)
        self.assertEqual(len(dosbox_run.environment_block(full)), SHELL_ENVIRONMENT_LIMIT)
        self.assertEqual(self.run_set(full[2:]), full)
        over = dosbox_run.padded_environment(SHELL_ENVIRONMENT_LIMIT + 1, ("NCD", "C:\\NCD"), SHELL_ENVIRONMENT)
        self.assertEqual(self.run_set(over[2:]), over[:-1], "the SET that does not fit is dropped")
        with self.assertRaises(ValueError):
            Scenario("TORVI", env=over[2:]).program_environment()

    def test_the_shell_cuts_a_value_at_1022_characters(self):
        self.assertEqual(self.run_set([("V", "v" * 1030)]), SHELL_ENVIRONMENT + [("V", "v" * SHELL_VALUE_LIMIT)])


class CdRomExtension(DosBoxCase):
    def answers(self, cdrom):
        result = self.run_scenario(Scenario("CDXCHECK", "C:\\CDX.BIN", cdrom=cdrom))
        self.assertExitCode(result, 0)
        return struct.unpack("<5H", result.files_written["CDX.BIN"])

    def test_a_cdrom_mount_gives_one_drive_e_version_2_23(self):
        with tempfile.TemporaryDirectory() as folder:
            (pathlib.Path(folder) / "DISC.TXT").write_bytes(b"CD\r\n")
            drives, first, version, check, signature = self.answers(pathlib.Path(folder))
        self.assertEqual((drives, first), (1, 4), "INT 2Fh AX=1500h: BX drives, CX first drive (4 = E:)")
        self.assertEqual(version, 0x0217, "INT 2Fh AX=150Ch: BX version")
        self.assertNotEqual(check, 0, "INT 2Fh AX=150Bh, CX=4: E: is a CD drive")
        self.assertEqual(signature, 0xADAD)

    def test_without_a_cdrom_mount_no_drive_but_still_a_version(self):
        # DOSBox's extension is always there: 150Ch answers even when
        # 1500h reports no drive, so a version alone proves no CD drive.
        drives, _, version, _, _ = self.answers(None)
        self.assertEqual(drives, 0)
        self.assertEqual(version, 0x0217)


if __name__ == "__main__":
    unittest.main(verbosity=2)
