#!/usr/bin/env python3
"""Writes the CAD block files shipped with the program: one small ASCII DXF per product or per
series (a block holding the unit's outline seen from the front and its name). Run it again after
changing the table; the files are committed."""
import pathlib

# file name (without .dxf), block title, width and height in millimetres
BLOCKS = [
    ("VRO_8-10-12-14-16-20_KVL2", "VRO outdoor unit KVL2", 990, 1650),
    ("VRO-10KVLS2", "VRO-10 KVLS2 outdoor unit", 990, 1650),
    ("QJX_1.0-1.25-1.5-2.0-2.5-3.0-4.0-5.0_KVL3", "QJX cassette KVL3", 950, 290),
    ("QJXM_0.56-0.8-1.0-1.25-1.5-2.0_KVL3", "QJXM cassette KVL3", 950, 290),
    ("KNS1_0.56-0.8-1.0_KVL3", "KNS1 wall unit KVL3", 950, 300),
    ("XB_6.0-10.0_R1", "XB change-over box R1", 420, 180),
    ("DVK-1", "DVK-1 fresh-air kit", 300, 150),
]


def dxf(name, title, w, h):
    def pairs(*items):
        return "".join(f"{code}\n{value}\n" for code, value in items)

    def line(x1, y1, x2, y2):
        return pairs((0, "LINE"), (8, "0"), (10, x1), (20, y1), (30, 0), (11, x2), (21, y2), (31, 0))

    outline = line(0, 0, w, 0) + line(w, 0, w, h) + line(w, h, 0, h) + line(0, h, 0, 0)
    inner = line(w * 0.1, h * 0.2, w * 0.9, h * 0.2)
    text = pairs((0, "TEXT"), (8, "0"), (10, w * 0.1), (20, h * 0.5), (30, 0), (40, min(h, w) * 0.1), (1, title))
    block = name.replace(".", "_")
    return (
        pairs((0, "SECTION"), (2, "HEADER"), (9, "$ACADVER"), (1, "AC1009"), (9, "$INSUNITS"), (70, 4), (0, "ENDSEC"))
        + pairs((0, "SECTION"), (2, "BLOCKS"))
        + pairs((0, "BLOCK"), (8, "0"), (2, block), (70, 0), (10, 0), (20, 0), (30, 0), (3, block))
        + outline + inner + text
        + pairs((0, "ENDBLK"), (8, "0"), (0, "ENDSEC"))
        + pairs((0, "SECTION"), (2, "ENTITIES"))
        + pairs((0, "INSERT"), (8, "0"), (2, block), (10, 0), (20, 0), (30, 0))
        + pairs((0, "ENDSEC"), (0, "EOF"))
    )


if __name__ == "__main__":
    here = pathlib.Path(__file__).parent
    for name, title, w, h in BLOCKS:
        (here / f"{name}.dxf").write_bytes(dxf(name, title, w, h).replace("\n", "\r\n").encode("ascii"))
