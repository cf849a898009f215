#!/usr/bin/env python3
"""TORVI.COM short of memory, in DOSBox and on the simulated PC.

HOG.COM, loaded after VELMAR (both stay resident; in the other order
VELMAR would take its block out of what HOG leaves), keeps all free memory
but about N KiB. Torvi needs a 64 KiB block for itself (code, data and
stack) and then 63000 bytes (3938 paragraphs) from DOS for its list
buffer, about 126 KiB in all:

- with 100 KiB it starts but gets no list buffer: the message and exit
  code 8 (too little memory);
- with 140 KiB it gets it (and fails to write the example list into the
  missing folder: exit code 2);
- with 32 KiB DOS still loads the .COM (DOSBox refuses one only when the
  block does not hold the file and the prefix, about 8 KiB), but its
  start-up code must refuse to run without 64 KiB: "Zu wenig Speicher." and
  exit code 8, the same for LIDRA.COM, whose start-up code is the same.

Every row runs both ways; the simulated PC gets the same shortage as
--memory-top (prefix at 1000h plus the KiB), and the host build's start-up
checks its block as the real binary's does.
"""

import unittest

import scenario_table
from dosbox_run import Scenario
from scenario_table import Expect, Row
from test_torvi import CD_UNKNOWN, EXAMPLE_NOT_WRITTEN, LIST_FAULT, LIST_MISSING, NCD, OUT_OF_MEMORY, fault, shows


def short_of_memory(free_kib: int) -> Scenario:
    # With a disc in the drive, so that the readiness wait lets the run on
    # to the list.
    return Scenario("TORVI", "", env=[NCD], velmar="E:", cdrom=CD_UNKNOWN, free_kib=free_kib)


ROWS = [
    Row("100 KiB free: no list buffer", short_of_memory(100),
        fault("Zu wenig Speicher für die CD-Liste", OUT_OF_MEMORY)),
    # No folder C:\NCD: the example list cannot be written there.
    Row("140 KiB free: enough, on to the list (none on C:)", short_of_memory(140),
        shows(LIST_MISSING + EXAMPLE_NOT_WRITTEN, exit_code=LIST_FAULT)),
]


# DOSBox 0.74 starts every .COM with SP = FFFEh, however small its block
# (a probe showed FFFEh with a block of 3.9 KiB), where DOS puts SP at the
# end of a block smaller than 64 KiB; the start-up code therefore reads the
# block's size from the prefix (PSP:0002h) as well.
TOO_LITTLE_TO_START = Expect(screen=["Zu wenig Speicher."], exit_code=OUT_OF_MEMORY, target="E:\\TREEINFO.NCD",
                             cursor=(0, 1))
ROWS.append(Row("32 KiB free: the start-up refuses", short_of_memory(32), TOO_LITTLE_TO_START))


class ListBufferScenarios(scenario_table.TableCase):
    rows = ROWS
    host_exe_variable = "TORVI_HOST_EXE"


class LidraStartUp(scenario_table.TableCase):
    rows = [Row("LIDRA with 32 KiB free: the start-up refuses",
                Scenario("LIDRA", "", velmar="E:", cdrom=CD_UNKNOWN, free_kib=32), TOO_LITTLE_TO_START)]
    host_exe_variable = "LIDRA_HOST_EXE"


if __name__ == "__main__":
    unittest.main(verbosity=2)
