#!/usr/bin/env python3
"""Reads a GNU ld link map and fails if a writable section of the module
library (libmodules.a) lies outside the modules' data image, the two
output sections that an in-process run puts back (cmake/module-image.ld).
A global that escaped the image would keep its value from one run to the
next.

    module_image_check.py LINK.map
"""
import re
import sys

IMAGE = {".module_data", ".module_bss"}
INPUT = re.compile(r"^ (\S+)\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$")
WRAPPED_NAME = re.compile(r"^ (\S+)\s*$")
WRAPPED_REST = re.compile(r"^\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$")


def writable(name):
    if name.startswith(".data.rel.ro"):
        return False  # constants with relocations: read-only once loaded
    return name == "COMMON" or name.startswith((".data", ".bss", ".tdata", ".tbss"))


def main(path):
    inside, outside = [], []
    output = None
    pending = None
    started = False
    for line in open(path, encoding="utf-8", errors="replace"):
        line = line.rstrip("\n")
        if not started:
            started = line.startswith("Linker script and memory map")
            continue
        if line and not line[0].isspace():
            output = line.split()[0]
            pending = None
            continue
        match = INPUT.match(line)
        if match:
            name, size, owner = match.group(1), int(match.group(3), 16), match.group(4)
        else:
            rest = WRAPPED_REST.match(line)
            if rest and pending:
                name, size, owner = pending, int(rest.group(2), 16), rest.group(3)
            else:
                wrapped = WRAPPED_NAME.match(line)
                pending = wrapped.group(1) if wrapped else None
                continue
        pending = None
        if "libmodules.a(" not in owner or size == 0 or not writable(name) or output == "/DISCARD/":
            continue
        (inside if output in IMAGE else outside).append(f"{name} of {owner} in {output}")
    if not started or not inside:
        print(f"{path}: no writable section of the modules in the image: not a link map of an in-process build?")
        return 1
    for entry in outside:
        print(f"outside the modules' data image: {entry}")
    print(f"{len(inside)} writable sections of the modules in the image, {len(outside)} outside")
    return 1 if outside else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
