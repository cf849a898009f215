"""The redirector's control block as src/redirector/control_block.h
describes it: the one description that the module, the simulated PC,
VELMAR.COM and this harness share."""
import re
from pathlib import Path

HEADER = Path(__file__).resolve().parents[2] / "src" / "redirector" / "control_block.h"

_CONSTANT = re.compile(r"^inline constexpr [a-z0-9_]+ ([A-Za-z0-9]+) = (0x[0-9A-Fa-f]+|[0-9]+);")
_TEXT = re.compile(r'^inline constexpr char ([A-Za-z0-9]+)\[\] = "([^"\\]*)";')


def _read() -> tuple[dict[str, int], dict[str, str]]:
    values, texts = {}, {}
    for line in HEADER.read_text().splitlines():
        if line.startswith("inline constexpr "):
            match, text = _CONSTANT.match(line), _TEXT.match(line)
            if match:
                values[match.group(1)] = int(match.group(2), 0)
            elif text:
                texts[text.group(1)] = text.group(2)
            else:
                raise ValueError(f"control_block.h: cannot read {line!r}")
    return values, texts


CONSTANTS, TEXTS = _read()
# The one spelling of the tree file's last part that the redirector leaves
# alone (Torvi's probe of the CD's own tree file).
OWN_TREE_PROBE_NAME = TEXTS["OwnTreeProbeName"]
BLOCK_SIZE = CONSTANTS["BlockSize"]
TARGET_OFFSET = CONSTANTS["TargetOffset"]
TARGET_CAPACITY = CONSTANTS["TargetCapacity"]
DRIVE_LETTER_OFFSET = CONSTANTS["DriveLetterOffset"]
LOWER_NAME_OFFSET = CONSTANTS["LowerNameOffset"]
UPPER_NAME_OFFSET = CONSTANTS["UpperNameOffset"]
TREE_FILE_NAME_SIZE = CONSTANTS["TreeFileNameSize"]
HEADER_OFFSET = CONSTANTS["HeaderOffset"]
# What VELMAR.COM writes into the header, and the tree file's name in the
# block, each without its zero byte.
HEADER_MARK = TEXTS["HeaderMark"].encode("ascii")
LOWER_TREE_FILE_NAME = TEXTS["LowerTreeFileName"].encode("ascii")
UPPER_TREE_FILE_NAME = TEXTS["UpperTreeFileName"].encode("ascii")


def target_of(block: bytes) -> bytes:
    """The target's bytes up to its zero byte (at most the field's 64)."""
    field = block[TARGET_OFFSET:TARGET_OFFSET + TARGET_CAPACITY + 1]
    return field.split(b"\0", 1)[0][:TARGET_CAPACITY]
