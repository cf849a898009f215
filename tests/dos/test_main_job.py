#!/usr/bin/env python3
"""The main job of the README (scripts/run-sample.sh) as a new user runs
it, into a build folder and a picture folder of its own: it must end with
0, set the sample CD on the simulated PC, draw both pictures and read the
replacement tree file through VELMAR in DOSBox, then the CD's own after
TORVI /OFF. A step that breaks (a host executable that cannot find the
DOS build, a picture not drawn, DOSBox timing out) fails it."""

import os
import pathlib
import subprocess
import tempfile
import unittest

REPO = pathlib.Path(__file__).resolve().parents[2]


class MainJob(unittest.TestCase):
    def test_the_sample_cd_is_set_on_the_simulated_pc_and_in_dosbox(self):
        with tempfile.TemporaryDirectory() as work:
            work = pathlib.Path(work)
            environment = dict(os.environ, BUILD_DIR=str(work / "build"), PICTURES_DIR=str(work / "pictures"),
                               JOBS=os.environ.get("JOBS", "4"))
            environment.pop("DOS_BUILD_DIR", None)
            run = subprocess.run([str(REPO / "scripts/run-sample.sh")], env=environment, capture_output=True,
                                 text=True, encoding="utf-8", errors="replace", timeout=900)
            output = run.stdout + run.stderr
            self.assertEqual(run.returncode, 0, output)
            simulated, _, dosbox = output.partition("##### In DOSBox")
            self.assertIn('CD-ROM "Beispiel CD-ROM" eingestellt.', simulated)
            self.assertIn("E:\\TREEINFO.NCD wird durch C:\\NCD\\BEISPIEL.NCD ersetzt.", simulated)
            for picture in ("disc-change-dialog.png", "lidra.png"):
                self.assertTrue((work / "pictures" / picture).stat().st_size > 0, picture)
            replaced = dosbox.find("Ersatz-Baumdatei der Beispiel-CD (C:\\NCD\\BEISPIEL.NCD)")
            own = dosbox.find("Baumdatei auf der Beispiel-CD selbst (E:\\TREEINFO.NCD)")
            self.assertGreaterEqual(replaced, 0, dosbox)
            self.assertGreater(own, replaced, dosbox)


if __name__ == "__main__":
    unittest.main()
