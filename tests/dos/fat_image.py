"""A small FAT12 floppy image for DOSBox's IMGMOUNT, with a given room on
it, and the files of its root read back.

The disk is a 160 KiB single-sided one (320 sectors of 512 bytes, one
sector a cluster, 64 root entries). Of its 313 clusters all but the free
ones are marked bad: DOS counts only clusters marked 0 as free, so a
program finds exactly that room and a write beyond it writes what fits,
as on a full disk, without any filler file to compare."""

from __future__ import annotations

import struct

SECTOR = 512
SECTORS = 320
FAT_SECTORS = 1
FAT_COUNT = 2
ROOT_ENTRIES = 64
ROOT_START = (1 + FAT_COUNT * FAT_SECTORS) * SECTOR
DATA_START = ROOT_START + ROOT_ENTRIES * 32
CLUSTERS = SECTORS - DATA_START // SECTOR
BAD_CLUSTER = 0xFF7
MEDIA = 0xFE  # 160 KiB, one side, 8 sectors a track


def _fat_entry(fat: bytes | bytearray, n: int) -> int:
    pair = fat[n * 3 // 2] | fat[n * 3 // 2 + 1] << 8
    return pair >> 4 if n & 1 else pair & 0xFFF


def _set_fat_entry(fat: bytearray, n: int, value: int) -> None:
    at = n * 3 // 2
    if n & 1:
        fat[at] = (fat[at] & 0x0F) | (value & 0x0F) << 4
        fat[at + 1] = value >> 4
    else:
        fat[at] = value & 0xFF
        fat[at + 1] = (fat[at + 1] & 0xF0) | value >> 8


def image(free_bytes: int) -> bytes:
    """An empty disk with `free_bytes` (rounded down to whole clusters of
    512 bytes) free."""
    free = free_bytes // SECTOR
    if free > CLUSTERS:
        raise ValueError(f"a 160 KiB disk has at most {CLUSTERS * SECTOR} bytes free")
    boot = bytearray(SECTOR)
    boot[0:3] = b"\xEB\x3C\x90"
    boot[3:11] = b"TESTDISK"
    # The BIOS parameter block: bytes a sector, sectors a cluster, reserved
    # sectors, FATs, root entries, sectors, media, sectors a FAT, sectors a
    # track, heads, hidden sectors.
    struct.pack_into("<HBHBHHBHHHI", boot, 11, SECTOR, 1, 1, FAT_COUNT, ROOT_ENTRIES, SECTORS, MEDIA, FAT_SECTORS,
                     8, 1, 0)
    boot[510:512] = b"\x55\xAA"
    fat = bytearray(FAT_SECTORS * SECTOR)
    _set_fat_entry(fat, 0, 0xF00 | MEDIA)
    _set_fat_entry(fat, 1, 0xFFF)
    for n in range(CLUSTERS):
        _set_fat_entry(fat, 2 + n, 0 if n < free else BAD_CLUSTER)
    disk = bytearray(SECTORS * SECTOR)
    disk[0:SECTOR] = boot
    for copy in range(FAT_COUNT):
        start = (1 + copy * FAT_SECTORS) * SECTOR
        disk[start:start + len(fat)] = fat
    return bytes(disk)


def root_files(disk: bytes) -> dict[str, bytes]:
    """The files in the root of `disk`: NAME.EXT -> contents."""
    fat = disk[SECTOR:SECTOR + FAT_SECTORS * SECTOR]
    files = {}
    for at in range(ROOT_START, DATA_START, 32):
        entry = disk[at:at + 32]
        if entry[0] == 0:
            break
        if entry[0] == 0xE5 or entry[11] & 0x18:  # deleted, a volume label or a folder
            continue
        name = entry[0:8].decode("cp437").rstrip()
        extension = entry[8:11].decode("cp437").rstrip()
        cluster, size = struct.unpack_from("<HI", entry, 26)
        data = bytearray()
        while 2 <= cluster < 0xFF0 and len(data) < size:
            start = DATA_START + (cluster - 2) * SECTOR
            data += disk[start:start + SECTOR]
            cluster = _fat_entry(fat, cluster)
        files[name + ("." + extension if extension else "")] = bytes(data[:size])
    return files
