#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
# Copyright 2026 The Qel RadialBlur authors

"""Builds the plug-in property list resource from its description.

Usage: build_pipl.py DESCRIPTION OUTPUT

Layout (all integers little-endian, as the host reads them on Windows):
list version int16 (1), reserved int32 (0), property count int32, then per
property: vendor code '8BIM', key, id int32 (0), value length int32, the value,
and zero bytes up to the next multiple of 4. Four-character codes are stored
as little-endian 32-bit integers, i.e. with their characters reversed.
"""
import struct
import sys

LIST_VERSION = 1
VENDOR = "8BIM"


def fourcc(code):
    data = code.encode("ascii")
    if len(data) != 4:
        raise ValueError(f"four-character code expected, got {code!r}")
    return data[::-1]


def encode_value(kind, length, text):
    if kind == "fourcc":
        value = fourcc(text)
    elif kind in ("int16", "int32"):
        bits = 16 if kind == "int16" else 32
        value = b""
        for number in text.split():
            n = int(number, 0)
            if not -(1 << (bits - 1)) <= n < (1 << bits):
                raise ValueError(f"{number} does not fit in {kind}")
            value += (n & ((1 << bits) - 1)).to_bytes(bits // 8, "little")
    elif kind == "pstring":
        chars = text.encode("ascii")
        if len(chars) > 255:
            raise ValueError(f"Pascal string longer than 255 characters: {text!r}")
        value = bytes([len(chars)]) + chars
    elif kind == "cstring":
        value = text.encode("ascii") + b"\0"
    else:
        raise ValueError(f"unknown type {kind!r}")
    if len(value) > length:
        raise ValueError(f"value {text!r} needs {len(value)} bytes, more than its length {length}")
    return value.ljust(length, b"\0")


def parse(path):
    properties = []
    with open(path, encoding="ascii") as description:
        for number, line in enumerate(description, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            fields = line.split(None, 3)
            if len(fields) != 4:
                raise ValueError(f"{path}:{number}: expected 'key type length value'")
            key, kind, length, text = fields
            try:
                properties.append((fourcc(key), encode_value(kind, int(length, 0), text)))
            except ValueError as error:
                raise ValueError(f"{path}:{number}: {error}") from None
    return properties


def build(properties):
    out = bytearray(struct.pack("<hii", LIST_VERSION, 0, len(properties)))
    for key, value in properties:
        out += fourcc(VENDOR) + key + struct.pack("<ii", 0, len(value)) + value
        out += b"\0" * (-len(value) % 4)
    return bytes(out)


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    try:
        data = build(parse(argv[1]))
    except (OSError, ValueError) as error:
        sys.stderr.write(f"build_pipl: {error}\n")
        return 1
    with open(argv[2], "wb") as output:
        output.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
