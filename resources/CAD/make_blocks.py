#!/usr/bin/env python3
"""Writes the CAD block files shipped with the program: one small ASCII DXF (the unit's outline
seen from the front and its name) for every current product of the catalogue, read from the
reference database's data (db/reference/data/*.sql, written by db/reference/generate.py).

The sizes of one series share a file named series_sizes_rest.dxf (sizes joined by "-"), as the
export looks for it; a product alone in its series gets a file under its own code. Blocks of
products no longer current are removed. Run it again after changing the catalogue; the files are
committed."""
import pathlib
import re

HERE = pathlib.Path(__file__).resolve().parent
DATA = HERE.parent.parent / "db" / "reference" / "data"

# table, column prefix, what kind of product it is, outline when the catalogue gives none
KINDS = [
    ("OUTDOOR_UNIT", "OU_", "outdoor unit", (990, 1650)),
    ("INDOOR_UNIT", "IU_", "indoor unit", (950, 290)),
    ("CHBOX", "CH_", "change-over box", (420, 180)),
    ("DRAVOLENTI_KIT", "DK_", "fresh-air kit", (300, 150)),
]

# The codes the export reads VOR sizes under (its split of a product code).
VOR_SIZES = {"502": "1.5", "802": "2.0", "1002": "2.5"}


def split_code(code):
    """Series (before the first "-"), size (the digits and points after it) and the rest."""
    dash = code.find("-")
    if dash < 0:
        return "", "", ""
    m = re.match(r"[0-9.]*", code[dash + 1:])
    size = m.group(0)
    rest = code[dash + 1 + len(size):]
    series = code[:dash]
    if series == "VOR":
        size = VOR_SIZES.get(size, size)
    return series, size, rest


def values(text):
    """The literals of an INSERT's value list (texts unquoted, NULL as None)."""
    out, i = [], 0
    while i < len(text):
        while i < len(text) and text[i] in " ,":
            i += 1
        if i >= len(text):
            break
        if text[i] == "'":
            j, v = i + 1, ""
            while True:
                if text[j] == "'" and text[j + 1:j + 2] == "'":
                    v, j = v + "'", j + 2
                elif text[j] == "'":
                    break
                else:
                    v, j = v + text[j], j + 1
            out.append(v)
            i = j + 1
        else:
            j = text.find(",", i)
            j = len(text) if j < 0 else j
            v = text[i:j].strip()
            out.append(None if v == "NULL" else v)
            i = j
    return out


def current_products():
    """(code, kind, width, height) of every product whose state is current (0)."""
    products = []
    for path in sorted(DATA.glob("*.sql")):
        for line in path.read_text(encoding="utf-8").splitlines():
            for table, prefix, kind, outline in KINDS:
                m = re.match(r"INSERT INTO %s \((.*?)\) VALUES \((.*)\);$" % table, line)
                if not m:
                    continue
                row = dict(zip((c.strip() for c in m.group(1).split(",")), values(m.group(2))))
                if row.get(prefix + "REF_STATE") != "0":
                    continue

                def number(column, default):
                    try:
                        return float(row.get(column) or default)
                    except ValueError:
                        return default

                products.append((row[prefix + "CODE"], kind, number(prefix + "LENGTH", outline[0]),
                                 number(prefix + "HEIGHT", outline[1])))
    return products


def blocks(products):
    """File name (without .dxf), title, width and height of each block to ship. The title is the
    product's name alone: one block serves every language."""
    series = {}
    for code, kind, w, h in products:
        s, size, rest = split_code(code)
        key = (s, rest, kind) if s and size else (code, None, kind)
        series.setdefault(key, []).append((code, size, w, h))
    out = []
    for (s, rest, kind), members in sorted(series.items()):
        w = max(m[2] for m in members)
        h = max(m[3] for m in members)
        if rest is None or len(members) == 1:
            for code, _, mw, mh in members:
                out.append((code, code, mw, mh))
            continue
        sizes = sorted({m[1] for m in members}, key=float)
        out.append(("%s_%s_%s" % (s, "-".join(sizes), rest), "%s %s" % (s, rest), w, h))
    return out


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
    written = set()
    for name, title, w, h in blocks(current_products()):
        w, h = (int(v) if v == int(v) else v for v in (w, h))
        text = dxf(name, title, w, h).replace("\n", "\r\n")
        (HERE / f"{name}.dxf").write_bytes(text.encode("ascii"))
        written.add(f"{name}.dxf")
    for old in HERE.glob("*.dxf"):
        if old.name not in written:
            old.unlink()
