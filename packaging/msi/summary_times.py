#!/usr/bin/env python3
"""Sets the times in an MSI's summary information to one instant.

  summary_times.py <package.msi> <seconds since 1970>

wixl stamps the creation and last-save times with the build's clock; a
reproducible package carries the commit's time instead. The summary
information is a property set (a stream of the package's compound file):
this finds the stream's sectors through the compound file's allocation
tables, finds the time properties through the property set's own index, and
rewrites their 8-byte FILETIME values in place. Nothing else changes, so
the stream keeps its size and place. Exit 1 when the file is not shaped as
expected.
"""
import struct
import sys

import olefile

STREAM = "\x05SummaryInformation"
SUMMARY_FMTID = bytes.fromhex("e0859ff2f94f6810ab9108002b27b3d9")
VT_FILETIME = 0x0040
# Last printed, created, last saved.
TIME_PROPERTIES = (11, 12, 13)
EPOCH_AS_FILETIME = 116444736000000000  # 1970-01-01 in 100 ns units since 1601


class ShapeError(Exception):
    pass


def stream_offsets(ole, entry):
    """The file offset of each byte of a stream, in order."""
    size = entry.size
    if size < ole.minisectorcutoff:
        # Mini sectors, themselves stored in the root entry's big-sector stream.
        ole.loadminifat()
        container = sector_chain(ole.fat, ole.root.isectStart)
        offsets = []
        for mini in sector_chain(ole.minifat, entry.isectStart):
            position = mini * ole.minisectorsize
            big = container[position // ole.sectorsize]
            base = (big + 1) * ole.sectorsize + position % ole.sectorsize
            offsets.extend(range(base, base + ole.minisectorsize))
    else:
        offsets = []
        for big in sector_chain(ole.fat, entry.isectStart):
            base = (big + 1) * ole.sectorsize
            offsets.extend(range(base, base + ole.sectorsize))
    if len(offsets) < size:
        raise ShapeError(f"the stream's sector chain holds {len(offsets)} bytes, fewer than its {size}")
    return offsets[:size]


def sector_chain(table, start):
    chain = []
    sector = start
    while sector not in (olefile.ENDOFCHAIN, olefile.FREESECT):
        if sector >= len(table) or len(chain) > len(table):
            raise ShapeError("a broken sector chain")
        chain.append(sector)
        sector = table[sector]
    return chain


def time_value_positions(data):
    """Offsets in the stream of the FILETIME values of TIME_PROPERTIES."""
    if len(data) < 48 or struct.unpack_from("<H", data, 0)[0] != 0xFFFE:
        raise ShapeError("not a property set stream")
    (sets,) = struct.unpack_from("<I", data, 24)
    for index in range(sets):
        fmtid = data[28 + 20 * index:44 + 20 * index]
        (set_offset,) = struct.unpack_from("<I", data, 44 + 20 * index)
        if fmtid == SUMMARY_FMTID:
            break
    else:
        raise ShapeError("no summary information property set")
    _, count = struct.unpack_from("<II", data, set_offset)
    positions = []
    for i in range(count):
        pid, offset = struct.unpack_from("<II", data, set_offset + 8 + 8 * i)
        if pid not in TIME_PROPERTIES:
            continue
        at = set_offset + offset
        (vt,) = struct.unpack_from("<H", data, at)
        if vt != VT_FILETIME:
            raise ShapeError(f"property {pid} is of type {vt:#x}, not a FILETIME")
        positions.append(at + 4)
    return positions


def main(argv):
    if len(argv) != 3 or not argv[2].isdigit():
        print("usage: summary_times.py <package.msi> <seconds since 1970>", file=sys.stderr)
        return 2
    path, seconds = argv[1], int(argv[2])
    filetime = struct.pack("<Q", EPOCH_AS_FILETIME + seconds * 10_000_000)
    try:
        ole = olefile.OleFileIO(path)
        entry = next((kid for kid in ole.root.kids if kid.name == STREAM), None)
        if entry is None:
            raise ShapeError("no summary information stream")
        data = ole.openstream(STREAM).read()
        offsets = stream_offsets(ole, entry)
        positions = time_value_positions(data)
        ole.close()
        if not positions:
            raise ShapeError("the summary information holds no times")
        with open(path, "r+b") as package:
            for position in positions:
                for i, byte in enumerate(filetime):
                    package.seek(offsets[position + i])
                    package.write(bytes([byte]))
        # Read back through the compound file: the values must be the new ones.
        ole = olefile.OleFileIO(path)
        written = ole.openstream(STREAM).read()
        ole.close()
        for position in positions:
            if written[position:position + 8] != filetime:
                raise ShapeError("a time did not read back as written")
    except (ShapeError, OSError, struct.error) as e:
        print(f"summary_times.py: {path}: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
