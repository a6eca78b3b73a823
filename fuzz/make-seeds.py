#!/usr/bin/env python3
"""Writes the committed seed corpus: fuzz/make-seeds.py (from the repository root).

Each seed is a small edge case of the layers the targets drive. The targets
read their input with FuzzedDataProvider, which takes numbers from the end of
the input (the first number from the last byte, most significant byte first)
and byte runs from the front; Input mirrors that, so a seed says what it means.
"""
import os
import struct

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")


class Input:
    def __init__(self):
        self.front = bytearray()
        self.back = bytearray()  # in the order the target takes them

    def number(self, value, width=1):
        self.back += value.to_bytes(width, "big")
        return self

    def run(self, data):
        self.front += data
        return self

    def bytes(self):
        return bytes(self.front) + bytes(reversed(self.back))


def text(s):
    return s.encode("cp1252", "replace") + b"\0"


def browse(t1=b"departments\0", value=0x1122334455667788, code=40, obj=0xAB, flags=0, partial=b"\0"):
    return t1 + b"\0\0\0" + struct.pack("<QIII", value, code, obj, flags) + partial


def ranges(code=52):
    return b"ranges\0\0\0\0" + struct.pack("<QIII", 7, code, 0xE0E0, 0x1234) + b"five\0"


def recipients():
    return b"recipients\0\0\0\0" + struct.pack("<I", 99) + b"Sales\0"


# fuzz_commands: events are 0/1 intake, 2/3 deliver. An intake takes the
# sender (0-2), the command number (one byte: a number below 16 as itself,
# 0xF0 and four more bytes for any other), the payload size (two bytes) and
# then the payload from the front.
def command_number(seed, number):
    if number < 16:
        return seed.number(number)
    return seed.number(0xF0).number(number, 4)


def intake(seed, number, payload, sender=0):
    command_number(seed.number(0).number(sender), number).number(len(payload), 2).run(payload)


def deliver(seed):
    seed.number(2)


def write(target, name, data):
    folder = os.path.join(ROOT, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def commands():
    cases = {
        "browse": [(0, browse())],
        "browse-pcs-partial-0x800": [(1, browse(b"pcs\0", flags=0x800, partial=b"eng\0"))],
        "browse-0x900": [(0, browse(flags=0x900, partial=b"Sales\0"))],
        "browse-reply-code-6": [(0, browse(code=6))],
        "browse-texts-only": [(0, b"departments\0\0\0\0")],
        "browse-unterminated": [(0, b"depart")],
        "ranges": [(2, ranges())],
        "recipients": [(5, recipients())],
        "recipients-cut-after-text-2": [(5, b"a\0b\0")],
        "unknown-3-and-4": [(3, b"\x01\x02\x03"), (4, b"\0")],
        "all-ones": [(0xFFFFFFFF, b"A\0")],
        "burst-mixed": [(0, browse()), (2, ranges()), (5, recipients()), (0xFFFFFFFF, b"x"), (1, browse(b"pcs\0"))],
        "ansi-high-bytes": [(0, browse(t1=b"Caf\xe9 S\xfcd\x81\x8d\x8f\x90\x9d\0", partial=b"\xff\xfe\0"))],
    }
    for name, commands_ in cases.items():
        seed = Input()
        for sender, (number, payload) in enumerate(commands_):
            intake(seed, number, payload, sender % 3)
        for _ in commands_:
            deliver(seed)
        # Agent answers: creation, setters, Execute and its text, from here on.
        seed.number(1).number(0).number(0).number(0).number(0).number(0).number(0)
        write("fuzz_commands", name, seed.bytes())
    empty = Input()
    intake(empty, 0, b"")  # cbData 0: never queued, never answered
    intake(empty, 3, b"z", 1)
    deliver(empty)
    write("fuzz_commands", "empty-then-unknown", empty.bytes())


# fuzz_stream: mode (code page index; 0x80: plain DataStream), buffer size,
# op count and ops from the end; the payload from the front.
OPS = {name: i for i, name in enumerate(
    "Read64 Read8u Read8c Read8s Read16u Read16s Read32f Read32u Read32s Read32n ReadBlock "
    "ReadPlacement ReadPoint ReadPair ReadRect ReadString ReadWideCopy ReadTextCopy ReadTextRef "
    "ReadWideRef ReadTextPtr GetReadPointer ReadVariant".split())}


def stream_seed(mode, ops, payload, buffer_size=8):
    seed = Input().number(mode).number(buffer_size - 1).number(len(ops))
    for op in ops:
        seed.number(OPS[op])
    seed.run(payload)
    return seed.bytes()


def stream():
    request = ["ReadString"] * 4 + ["Read64", "Read32u", "Read32u", "Read32u", "ReadString"]
    cases = {
        "browse-request-ansi": (0, request, browse(partial=b"Caf\xe9\0")),
        "browse-request-utf8": (1, request, browse(partial="Caf\u00e9 \u20ac".encode() + b"\0")),
        "detect-per-text": (2, ["ReadString"] * 4, b"\xc3\xa9\0\xa9\0\xc3\0\xc0\x80\0"),
        "unsupported-code-page": (4, ["ReadString", "ReadWideCopy"], b"abc\0def\0"),
        "last-text-unterminated": (0, ["ReadString", "ReadString", "ReadString"], b"ab\0cd"),
        "text-refs": (0, ["ReadTextRef", "ReadTextRef", "ReadTextRef"], b"ab\0c"),
        "text-copy-unterminated": (0, ["ReadTextCopy"], b"ab"),
        "wide-ref-odd": (0, ["ReadWideRef"], b"a\0b"),
        "structures": (0, ["ReadRect", "ReadPlacement", "ReadPoint", "ReadPair"], bytes(range(1, 70))),
        "number-past-end": (0, ["Read64", "Read32u"], b"\1\2\3\4\5"),
        "block-empty": (0, ["ReadBlock", "ReadBlock"], struct.pack("<IIIi", 1, 2, 3, 0)),
        "block-negative": (0, ["ReadBlock"], struct.pack("<IIIi", 1, 2, 3, -1)),
        "block-beyond-data": (0, ["ReadBlock", "Read8u"], struct.pack("<IIIi", 1, 2, 3, 100) + b"xy"),
        "variant-then-text": (0, ["ReadVariant", "ReadString", "GetReadPointer"],
                              struct.pack("<IIH", 0, 4, 3) + b"\5\0\0\0\0\0" + b"tail\0"),
        "plain-utf16": (0x80, ["ReadString", "ReadWideCopy", "ReadWideRef"], "abc\0de\0f\0".encode("utf-16-le")),
        "plain-utf16-unterminated": (0x80, ["ReadString"], "ab".encode("utf-16-le")),
        "empty": (0, request, b""),
    }
    for name, (mode, ops, payload) in cases.items():
        write("fuzz_stream", name, stream_seed(mode, ops, payload))


def record(depth, vt, value=b"", length=None, pad=2):
    length = len(value) if length is None else length
    return struct.pack("<IIH", depth, length, vt) + value + b"\0" * pad


def array(vt, elements, size, depth=0):
    part = struct.pack("<IIH", 1, len(elements), vt) + b"".join(e.to_bytes(size, "little", signed=True) for e in elements)
    # The length counts the 12-byte array header (its last two bytes are
    # padding before the elements), not the 10 bytes written before them.
    return struct.pack("<IIH", depth, len(part) + 2, 0x2000 | vt) + part[:10] + b"\0\0" + part[10:] + b"\0" * 2


def variant():
    cases = {
        "empty": record(0, 0),
        "i4-five": record(0, 3, b"\5\0\0\0"),
        "bool-true": record(0, 11, b"\xff\xff\0\0"),
        "byref-chain-i2": record(1, 2, b"\7\0"),
        "deep-chain": record(300, 17, b"\x42"),
        "bstr-abc": record(0, 8, "abc".encode("utf-16-le")),
        "bstr-null": record(0, 8),
        "bstr-odd": record(0, 8, b"a\0b"),
        "byref-scalar": record(0, 0x4003),
        "byref-bstr-refused": record(0, 0x4008),
        "i2-array": array(2, [1, -2, 3], 2),
        "empty-array": array(2, [], 2),
        "r8-array": array(5, [0, 1], 8),
        # The platform has no VT_HRESULT arrays: refused before the chain is built.
        "hresult-array-in-chain": array(25, [1], 4, depth=3),
        "length-beyond-data": struct.pack("<IIH", 0, 1000, 8) + b"ab",
        "date-refused": record(0, 7, b"\0" * 8),
        "two-records": record(0, 3, b"\1\0\0\0") + record(0, 8, "x".encode("utf-16-le")),
        "array-count-mismatch": struct.pack("<IIHIIH", 0, 14, 0x2002, 1, 3, 2) + b"\0\0" + b"\0" * 4,
    }
    for name, data in cases.items():
        write("fuzz_variant", name, data)


# fuzz_console: the first byte is the choice (bit 0: a reply payload rather
# than a script line; bit 1: the UTF-8 ANSI code page), the rest the line or
# the payload.
def console():
    line, reply, utf8 = 0, 1, 2
    cases = {
        "line-browse": (line, b'browse-pcs text1=pcs text2=Engineering code=101 objdata=0xD2 partial=LAB'),
        "line-quoted": (line, b'recipients text5="two words" text1="a\\"b" x\\y'),
        "line-unclosed": (line, b'raw 3 "open'),
        "line-numbers": (line, b'raw -1 0x1F 18446744073709551616 00ff 0g'),
        "line-utf8": (line | utf8, 'browse-departments partial=Caf\u00e9'.encode("utf-8")),
        "reply-browse-result": (reply, b"departments\0" + struct.pack("<QI", 7, 0xAB) + b"Sales\0LAB\0"),
        "reply-browse-failure": (reply, b"pcs\0" + struct.pack("<QI", 7, 0xAB)),
        "reply-ranges": (reply, b"ranges\0" + struct.pack("<QI", 42, 0xEC) +
                         b"10.0.0.1|10.0.0.9|Lab|1\n10.1.0.1|10.1.0.9|a|b|2\n\0end\0"),
        "reply-ranges-bad-row": (reply, b"ranges\0" + struct.pack("<QI", 42, 0xEC) + b"1|2|x\0end\0"),
        "reply-cut": (reply, b"departments\0\1\2"),
        "reply-high-bytes-utf8": (reply | utf8, b"Caf\xc3\xa9\xff\0" + struct.pack("<QI", 1, 2)),
    }
    for name, (choice, data) in cases.items():
        write("fuzz_console", name, bytes([choice]) + data)


if __name__ == "__main__":
    commands()
    stream()
    variant()
    console()
