"""The user texts that these tests and the C++ tests both expect, kept once
in tests/texts (UTF-8, one line of text a line)."""
from __future__ import annotations

import pathlib

TEXTS = pathlib.Path(__file__).resolve().parent.parent / "texts"


def text_lines(name: str) -> list[str]:
    return (TEXTS / name).read_text(encoding="utf-8").splitlines()
