"""Simple product pictures of the catalogue, drawn here and written as small PNG files.

Each picture is a front view of the product in a few flat colours on a transparent background,
enough for a page, a card or a drawing cell to tell the products apart. The generator stores
them in the picture columns of the reference tables.
"""

import struct
import zlib

W, H = 96, 72

# Palette: index 0 is transparent.
PALETTE = [
    (255, 255, 255),  # 0 background (transparent)
    (58, 66, 74),     # 1 outline
    (226, 230, 234),  # 2 casing
    (196, 203, 210),  # 3 casing shade
    (31, 111, 159),   # 4 accent
    (110, 120, 130),  # 5 grille
    (40, 44, 48),     # 6 fan, screen frame
    (150, 210, 235),  # 7 screen
    (184, 115, 51),   # 8 copper
    (245, 245, 245),  # 9 panel
]
OUTLINE, CASING, SHADE, ACCENT, GRILLE, DARK, SCREEN, COPPER, PANEL = range(1, 10)


class Canvas:
    def __init__(self, w=W, h=H):
        self.w, self.h = w, h
        self.px = [bytearray(w) for _ in range(h)]

    def dot(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def fill(self, x0, y0, x1, y1, c):
        for y in range(max(0, y0), min(self.h, y1 + 1)):
            for x in range(max(0, x0), min(self.w, x1 + 1)):
                self.px[y][x] = c

    def frame(self, x0, y0, x1, y1, c=OUTLINE):
        self.hline(x0, x1, y0, c)
        self.hline(x0, x1, y1, c)
        self.vline(x0, y0, y1, c)
        self.vline(x1, y0, y1, c)

    def box(self, x0, y0, x1, y1, face=CASING, edge=OUTLINE):
        self.fill(x0, y0, x1, y1, face)
        self.frame(x0, y0, x1, y1, edge)

    def hline(self, x0, x1, y, c):
        for x in range(min(x0, x1), max(x0, x1) + 1):
            self.dot(x, y, c)

    def vline(self, x, y0, y1, c):
        for y in range(min(y0, y1), max(y0, y1) + 1):
            self.dot(x, y, c)

    def line(self, x0, y0, x1, y1, c, width=1):
        dx, dy = abs(x1 - x0), -abs(y1 - y0)
        sx, sy = (1 if x0 < x1 else -1), (1 if y0 < y1 else -1)
        err = dx + dy
        while True:
            for ox in range(width):
                for oy in range(width):
                    self.dot(x0 + ox - width // 2, y0 + oy - width // 2, c)
            if x0 == x1 and y0 == y1:
                break
            e2 = 2 * err
            if e2 >= dy:
                err += dy
                x0 += sx
            if e2 <= dx:
                err += dx
                y0 += sy

    def ellipse(self, cx, cy, rx, ry, face=None, edge=OUTLINE):
        for y in range(cy - ry, cy + ry + 1):
            for x in range(cx - rx, cx + rx + 1):
                d = ((x - cx) / max(rx, 0.5)) ** 2 + ((y - cy) / max(ry, 0.5)) ** 2
                if d <= 1.0:
                    inner = ((x - cx) / max(rx - 1, 0.5)) ** 2 + ((y - cy) / max(ry - 1, 0.5)) ** 2
                    if inner > 1.0 and edge is not None:
                        self.dot(x, y, edge)
                    elif face is not None:
                        self.dot(x, y, face)

    def png(self):
        raw = b"".join(b"\0" + bytes(row) for row in self.px)

        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 3, 0, 0, 0))
                + chunk(b"PLTE", b"".join(bytes(c) for c in PALETTE)) + chunk(b"tRNS", b"\x00")
                + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


# ---------------------------------------------------------------------------------------------
# Outdoor units

def fan(c, cx, cy, r):
    c.ellipse(cx, cy, r, r, face=DARK, edge=OUTLINE)
    c.ellipse(cx, cy, r - 3, r - 3, face=GRILLE, edge=DARK)
    c.line(cx - r + 2, cy, cx + r - 2, cy, DARK)
    c.line(cx, cy - r + 2, cx, cy + r - 2, DARK)
    c.ellipse(cx, cy, 2, 2, face=ACCENT, edge=DARK)


def side_discharge(c, x0, x1, fans=1):
    """A compact unit blowing sideways: round fan guards on the left, louvres on the right."""
    top, bottom = 12, 62
    c.box(x0, top, x1, bottom)
    c.fill(x0 + 1, bottom - 4, x1 - 1, bottom - 1, SHADE)
    span = (x1 - x0) * 2 // 3
    r = min(span // (2 * fans), (bottom - top) // 2 - 4)
    for i in range(fans):
        fan(c, x0 + 4 + r + i * (2 * r + 2), (top + bottom) // 2, r)
    for x in range(x0 + span + 4, x1 - 3, 3):
        c.vline(x, top + 5, bottom - 7, GRILLE)
    c.fill(x0 + 3, top + 2, x0 + 10, top + 4, ACCENT)
    c.fill(x0 + 4, bottom + 1, x0 + 8, bottom + 3, OUTLINE)
    c.fill(x1 - 8, bottom + 1, x1 - 4, bottom + 3, OUTLINE)


def top_discharge(c, x0, x1, fans=1):
    """A large unit blowing upwards: fan guards on the top edge, coil grilles on the front."""
    top, bottom = 16, 68
    c.box(x0, top, x1, bottom)
    width = x1 - x0
    for i in range(fans):
        cx = x0 + width * (2 * i + 1) // (2 * fans)
        c.ellipse(cx, top - 1, width // (2 * fans) - 3, 5, face=DARK, edge=OUTLINE)
    for y in range(top + 5, bottom - 14, 3):
        c.hline(x0 + 3, x1 - 3, y, GRILLE)
    c.box(x0 + 3, bottom - 11, x1 - 3, bottom - 3, face=SHADE)
    c.fill(x0 + 5, bottom - 9, x0 + 14, bottom - 7, ACCENT)


def outdoor_unit(hp, modules=1, room=False):
    c = Canvas()
    if modules > 1:
        width = (W - 6) // modules
        for i in range(modules):
            top_discharge(c, 3 + i * width, 3 + (i + 1) * width - 3, 1)
    elif room:
        side_discharge(c, 14, 82, 1)
    elif hp < 8:
        side_discharge(c, 6, 90, 2 if hp >= 5 else 1)
    else:
        top_discharge(c, 22, 74, 2 if hp >= 14 else 1)
    return c.png()


# ---------------------------------------------------------------------------------------------
# Indoor-unit types

def cassette(c, size, ways):
    x0, y0 = (W - size) // 2, (H - size) // 2
    c.box(x0, y0, x0 + size, y0 + size, face=PANEL)
    m = size // 4
    c.box(x0 + m, y0 + m, x0 + size - m, y0 + size - m, face=CASING)
    for y in range(y0 + m + 3, y0 + size - m - 2, 3):
        c.hline(x0 + m + 3, x0 + size - m - 3, y, GRILLE)
    slots = [(x0 + m, y0 + 3, x0 + size - m, y0 + 6), (x0 + m, y0 + size - 6, x0 + size - m, y0 + size - 3),
             (x0 + 3, y0 + m, x0 + 6, y0 + size - m), (x0 + size - 6, y0 + m, x0 + size - 3, y0 + size - m)]
    for s in slots[:ways]:
        c.fill(*s, DARK)


def wall(c, design=False):
    c.box(8, 20, 88, 50, face=PANEL)
    c.fill(9, 44, 87, 49, SHADE)
    c.line(14, 46, 82, 46, DARK)
    c.fill(70, 26, 80, 28, ACCENT if not design else DARK)
    if design:
        c.hline(9, 87, 30, GRILLE)


def floor(c, casing=True):
    if casing:
        c.box(22, 10, 74, 66, face=PANEL)
    else:
        c.frame(22, 10, 74, 66, GRILLE)
        c.box(26, 26, 70, 62, face=SHADE)
    for y in range(14, 22, 2):
        c.hline(26, 70, y, GRILLE)
    c.fill(62, 24, 70, 26, ACCENT)


def duct(c, height=18, flanges=2):
    top = (H - height) // 2
    c.box(14, top, 82, top + height)
    c.box(4, top + 3, 14, top + height - 3, face=SHADE)
    c.box(82, top + 3, 92, top + height - 3, face=SHADE)
    for x in range(20, 76, 4):
        c.vline(x, top + 3, top + height - 3, GRILLE)
    if flanges > 2:
        c.box(40, top + height, 56, top + height + 6, face=SHADE)
    c.fill(18, top + 2, 24, top + 3, ACCENT)


def ceiling(c):
    c.box(8, 18, 88, 40, face=PANEL)
    c.fill(12, 40, 84, 46, SHADE)
    c.frame(12, 40, 84, 46, OUTLINE)
    c.line(16, 43, 80, 43, DARK)


def heat_exchanger(c):
    c.box(20, 14, 76, 58)
    c.line(20, 14, 76, 58, GRILLE, 2)
    c.line(76, 14, 20, 58, GRILLE, 2)
    for cx, cy in ((12, 24), (12, 48), (84, 24), (84, 48)):
        c.ellipse(cx, cy, 7, 7, face=SHADE)


def dx_interface(c):
    c.box(26, 16, 70, 56)
    c.fill(30, 20, 44, 24, ACCENT)
    c.box(34, 30, 62, 48, face=PANEL)
    c.line(70, 32, 90, 32, COPPER, 3)
    c.line(70, 42, 90, 42, COPPER, 2)


def indoor_type(code):
    c = Canvas()
    if code == "QJX":
        cassette(c, 60, 4)
    elif code in ("QJXM", "VUZ"):
        cassette(c, 46, 4)
    elif code == "VUZ1":
        cassette(c, 46, 2)
    elif code == "QJX1":
        c.box(8, 24, 88, 46, face=PANEL)
        c.fill(14, 38, 82, 42, DARK)
        c.box(34, 28, 62, 34, face=CASING)
    elif code in ("KNS1", "KNS2", "VUM1"):
        wall(c)
    elif code == "VUM2":
        wall(c, design=True)
    elif code in ("KLD", "VUB"):
        floor(c)
    elif code == "KLDI":
        floor(c, casing=False)
    elif code in ("ZQDM", "VUO"):
        duct(c, 16)
    elif code == "ZQD1":
        duct(c, 26)
    elif code == "ZQD3":
        duct(c, 30, flanges=3)
    elif code == "KMW1":
        ceiling(c)
    elif code == "VOR":
        heat_exchanger(c)
    elif code == "EXV":
        dx_interface(c)
    else:
        c.box(20, 20, 76, 52)
    return c.png()


# ---------------------------------------------------------------------------------------------
# Change-over boxes, branch kits and headers

def change_over_box(outlets):
    c = Canvas()
    c.box(26, 14, 70, 46)
    c.fill(30, 18, 40, 20, ACCENT)
    for i in range(3):  # liquid, low- and high-pressure gas from the outdoor unit
        c.line(8, 22 + i * 8, 26, 22 + i * 8, COPPER, 2)
    step = 40 // outlets
    for i in range(outlets):
        x = 28 + i * step + step // 2
        c.line(x, 46, x, 64, COPPER, 2 if outlets <= 4 else 1)
    return c.png()


def branch_kit(capacity, three=False):
    c = Canvas()
    width = 2 + min(capacity, 680) // 170
    pipes = 3 if three else 2
    for p in range(pipes):
        dy = p * 14 - (pipes - 1) * 7
        c.line(8, 36 + dy, 44, 36 + dy, COPPER, width)
        c.line(44, 36 + dy, 86, 14 + dy // 2, COPPER, max(1, width - 1))
        c.line(44, 36 + dy, 86, 58 + dy // 2, COPPER, max(1, width - 1))
    return c.png()


def distribution_kit(outlets):
    c = Canvas()
    c.line(8, 36, 40, 36, COPPER, 3)
    for i in range(outlets):
        y = 12 + i * (48 // max(1, outlets - 1)) if outlets > 1 else 36
        c.line(40, 36, 86, y, COPPER, 2)
    return c.png()


def header(outlets):
    c = Canvas()
    c.line(8, 30, 88, 30, COPPER, 4)
    for i in range(outlets):
        x = 16 + i * (68 // max(1, outlets - 1))
        c.line(x, 30, x, 56, COPPER, 2)
    c.fill(86, 26, 90, 34, OUTLINE)
    return c.png()


# ---------------------------------------------------------------------------------------------
# Controls

def wired_controller(buttons=4, sensor=False):
    c = Canvas()
    c.box(28, 8, 68, 64, face=PANEL)
    c.box(33, 13, 63, 33, face=SCREEN, edge=DARK)
    for i in range(buttons):
        x = 34 + (i % 2) * 16
        y = 40 + (i // 2) * 9
        c.box(x, y, x + 11, y + 5, face=SHADE)
    if sensor:
        c.ellipse(48, 59, 3, 3, face=ACCENT, edge=DARK)
    return c.png()


def wireless_remote():
    c = Canvas()
    c.box(38, 4, 58, 68, face=PANEL)
    c.box(41, 8, 55, 22, face=SCREEN, edge=DARK)
    for row in range(4):
        for col in range(2):
            c.box(41 + col * 8, 28 + row * 8, 46 + col * 8, 32 + row * 8, face=SHADE)
    c.fill(44, 5, 52, 6, DARK)
    return c.png()


def touch_panel(wide=False):
    c = Canvas()
    if wide:
        c.box(8, 10, 88, 62, face=DARK)
        c.box(12, 14, 84, 58, face=SCREEN, edge=DARK)
    else:
        c.box(20, 10, 76, 62, face=PANEL)
        c.box(25, 15, 71, 49, face=SCREEN, edge=DARK)
        c.fill(44, 53, 52, 57, SHADE)
    c.fill(16 if wide else 29, 18, 40 if wide else 45, 20, ACCENT)
    return c.png()


def gateway():
    c = Canvas()
    c.box(24, 12, 72, 60)
    for i in range(6):
        c.box(28 + i * 7, 14, 32 + i * 7, 19, face=SHADE)
        c.box(28 + i * 7, 53, 32 + i * 7, 58, face=SHADE)
    c.fill(30, 30, 44, 34, ACCENT)
    c.ellipse(62, 36, 3, 3, face=SCREEN, edge=DARK)
    return c.png()


def timer():
    c = Canvas()
    c.box(26, 12, 70, 60, face=PANEL)
    c.ellipse(48, 34, 14, 14, face=CASING)
    c.line(48, 34, 48, 24, DARK, 2)
    c.line(48, 34, 56, 38, DARK, 2)
    c.fill(36, 52, 60, 55, ACCENT)
    return c.png()


def remote_sensor():
    c = Canvas()
    c.ellipse(40, 32, 16, 16, face=PANEL)
    c.ellipse(40, 32, 6, 6, face=SHADE, edge=DARK)
    c.line(56, 32, 90, 52, DARK, 2)
    return c.png()


def fresh_air_kit():
    c = Canvas()
    c.box(20, 22, 56, 50)
    c.ellipse(70, 36, 14, 14, face=SHADE)
    c.ellipse(70, 36, 9, 9, face=DARK, edge=OUTLINE)
    return c.png()


def option(kind):
    """The options and panels of an indoor unit, by information type."""
    c = Canvas()
    if kind in (1, 3):  # decoration panel, with a receiver on type 3
        c.box(14, 6, 82, 66, face=PANEL)
        c.frame(28, 20, 68, 52, GRILLE)
        if kind == 3:
            c.ellipse(74, 60, 3, 3, face=DARK, edge=OUTLINE)
        return c.png()
    if kind == 2:  # infrared receiver
        c.box(30, 26, 66, 46, face=PANEL)
        c.ellipse(48, 36, 6, 6, face=DARK, edge=OUTLINE)
        c.line(66, 36, 90, 36, DARK)
        return c.png()
    if kind in (4, 7, 9):  # gateway, option board, dry contacts: a circuit board
        c.box(18, 18, 78, 54, face=ACCENT)
        for i in range(5):
            c.box(22 + i * 11, 22, 28 + i * 11, 28, face=DARK)
        c.fill(24, 44, 72, 48, COPPER)
        return c.png()
    if kind in (5, 6):  # heat-exchanger attenuator and coil
        c.box(14, 22, 82, 50)
        for x in range(18, 80, 4 if kind == 6 else 8):
            c.vline(x, 24, 48, COPPER if kind == 6 else GRILLE)
        return c.png()
    if kind == 8:  # expansion-valve kit
        c.box(36, 14, 60, 40, face=SHADE)
        c.line(10, 52, 86, 52, COPPER, 3)
        c.line(48, 40, 48, 52, OUTLINE, 3)
        return c.png()
    # motion sensor
    c.ellipse(48, 36, 18, 18, face=PANEL)
    c.ellipse(48, 36, 9, 9, face=SCREEN, edge=DARK)
    return c.png()
