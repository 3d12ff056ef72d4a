#!/usr/bin/env python3
"""Draws the program's skin pictures as small SVG files beside this script.

Run it again after changing a drawing; the SVG files are committed and compiled into the
program as Qt resources under ":/skins/".
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
FONT = "Liberation Sans, DejaVu Sans, sans-serif"
pictures = {}

DARK = "#27323d"
DARKER = "#1b232b"
ACCENT = "#1f6f9f"
LIGHT = "#eef1f4"
LINE = "#9aa7b3"


def svg(name, w, h, body):
    pictures[name] = (
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" viewBox="0 0 {w} {h}">'
        f"{body}</svg>\n"
    )


def grad(gid, top, bottom):
    return (f'<defs><linearGradient id="{gid}" x1="0" y1="0" x2="0" y2="1">'
            f'<stop offset="0" stop-color="{top}"/><stop offset="1" stop-color="{bottom}"/>'
            f"</linearGradient></defs>")


# Glyphs drawn in a 34 x 34 square, white strokes on the button's face.
S = 'fill="none" stroke="{c}" stroke-width="2.4" stroke-linecap="round" stroke-linejoin="round"'
GLYPHS = {
    "New": '<path d="M11 8h9l5 5v14H11z M20 8v5h5" {s}/><path d="M15 19h7 M18.5 15.5v7" {s}/>',
    "Trash": '<path d="M10 11h14 M14 11V8h6v3 M12 11l1 15h8l1-15 M16 15v8 M19 15v8" {s}/>',
    "Import": '<path d="M17 7v13 M12 15l5 5 5-5 M9 23v4h16v-4" {s}/>',
    "Export": '<path d="M17 20V7 M12 12l5-5 5 5 M9 23v4h16v-4" {s}/>',
    "Duplicate": '<path d="M9 12h12v14H9z M13 12V8h12v14h-4" {s}/>',
    "Help": '<circle cx="17" cy="17" r="10" {s}/><path d="M13.5 14a3.5 3.5 0 1 1 5 3.2c-1 .6-1.5 1.2-1.5 2.3" {s}/><circle cx="17" cy="23.5" r="1.3" fill="{c}"/>',
    "Tech": '<circle cx="17" cy="17" r="4" {s}/><path d="M17 7v4 M17 23v4 M7 17h4 M23 17h4 M10 10l3 3 M21 21l3 3 M24 10l-3 3 M13 21l-3 3" {s}/>',
    "Defer": '<circle cx="17" cy="17" r="10" {s}/><path d="M17 11v6l4 3" {s}/>',
    "Grid": '<path d="M8 8h18v18H8z M8 14h18 M8 20h18 M14 8v18 M20 8v18" {s}/>',
    "Print": '<path d="M11 13V7h12v6 M8 13h18v9h-4 M12 22H8v-9 M12 19h10v8H12z" {s}/>',
    "Legend": '<path d="M9 10h2 M14 10h11 M9 17h2 M14 17h11 M9 24h2 M14 24h11" {s}/>',
    "NextPage": '<path d="M10 7h10l4 4v16H10z M14 17h6 M18 14l3 3-3 3" {s}/>',
    "PreviousPage": '<path d="M10 7h10l4 4v16H10z M20 17h-6 M16 14l-3 3 3 3" {s}/>',
    "Key": '<circle cx="12" cy="17" r="4.5" {s}/><path d="M16.5 17H27 M23 17v4 M26 17v3" {s}/>',
    "Back": '<path d="M14 10l-6 6 6 6 M8 16h12a6 6 0 0 1 0 12h-3" {s}/>',
    "RTF": '<path d="M10 7h10l4 4v16H10z M13 14h8 M13 18h8 M13 22h5" {s}/>',
    "Unit": '<path d="M7 10h20v14H7z" {s}/><circle cx="14" cy="17" r="4" {s}/><path d="M21 13h3 M21 17h3 M21 21h3" {s}/>',
    "IU": '<path d="M6 11h22v8H6z M9 22h16 M11 25h12" {s}/>',
    "Up": '<path d="M17 26V9 M10 16l7-7 7 7" {s}/>',
    "Down": '<path d="M17 8v17 M10 18l7 7 7-7" {s}/>',
    "Lokring": '<path d="M6 17h8 M20 17h8" {s}/><rect x="13" y="12" width="8" height="10" rx="2" {s}/>',
    "OK": '<path d="M9 17l5 5 11-11" {s}/>',
    "BtnStd": '<circle cx="17" cy="17" r="3" fill="{c}"/>',
    "Close": '<path d="M11 11l12 12 M23 11L11 23" {s}/>',
    "Info": '<circle cx="17" cy="17" r="10" {s}/><path d="M17 15v8" {s}/><circle cx="17" cy="11.5" r="1.3" fill="{c}"/>',
    "Language": '<circle cx="17" cy="17" r="10" {s}/><path d="M7 17h20 M17 7c-5 6-5 14 0 20 M17 7c5 6 5 14 0 20" {s}/>',
    "Manuel": '<path d="M8 9c4-1 7 0 9 2 2-2 5-3 9-2v16c-4-1-7 0-9 2-2-2-5-3-9-2z M17 11v16" {s}/>',
    "Crit": '<path d="M10 26V8 M10 9h13l-3 4 3 4H10" {s}/>',
    "Previous": '<path d="M20 9l-8 8 8 8" {s}/>',
    "Next": '<path d="M14 9l8 8-8 8" {s}/>',
    "Search": '<circle cx="15" cy="15" r="6.5" {s}/><path d="M20 20l6 6" {s}/>',
    "Exclam": '<path d="M17 6L29 27H5z" {s}/><path d="M17 13v7" {s}/><circle cx="17" cy="23.5" r="1.3" fill="{c}"/>',
}

# Button face colours per state: (top, bottom, border, glyph colour).
STATES = {
    "Idle": ("#3a4a5a", "#26313c", "#141a20", "#ffffff"),
    "Over": ("#3b7fae", "#1f5f8a", "#12405f", "#ffffff"),
    "Down": ("#1c4f72", "#2a6a96", "#0d2b40", "#e6f0f7"),
    "Dsbld": ("#9aa3ab", "#868f97", "#70787f", "#d4d8dc"),
    "Focus": ("#3a4a5a", "#26313c", "#4aa3df", "#ffffff"),
}


def button(set_name, state, w):
    top, bottom, border, colour = STATES[state]
    gid = f"g{state}"
    glyph = GLYPHS[set_name].format(s=S.format(c=colour), c=colour)
    body = (grad(gid, top, bottom)
            + f'<rect x="0.5" y="0.5" width="{w - 1}" height="33" rx="5" fill="url(#{gid})" stroke="{border}"/>'
            + glyph)
    if w > 34:
        body += f'<path d="M34 6v22" stroke="{border}" stroke-opacity="0.6"/>'
    svg(f"Image{state}_{set_name}", w, 34, body)


for name in GLYPHS:
    width = 34 if name == "Exclam" else 160
    for state in STATES:
        button(name, state, width)
# The blinking message button alternates with a brighter warning face.
pictures["ImageOver_Exclam"] = pictures["ImageOver_Exclam"].replace("#3b7fae", "#d98a1c").replace("#1f5f8a", "#b86d0c").replace("#12405f", "#7a4705")

# Section tabs, 172 x 60.
TAB = {"Idle": ("#33414f", "#ffffff"), "Over": ("#3b7fae", "#ffffff"), "Down": (LIGHT, "#1b232b"), "Dsbld": ("#5b6670", "#8d969e")}
for state, (face, edge) in TAB.items():
    svg(f"Image{state}_Tab", 172, 60,
        f'<path d="M6 4h166v52H6a4 4 0 0 1-4-4V8a4 4 0 0 1 4-4z" fill="{face}"/>'
        f'<path d="M8 55.5h164" stroke="{edge}" stroke-opacity="0.25"/>')


def nine(prefix, sep, corner, edge_colour, fill, pieces="TL TM TR ML MM MR BL BM BR", radius=None):
    """Nine-slice pieces: corners corner x corner, edges 1 px along their stretched direction."""
    r = corner if radius is None else radius
    c = corner
    names = {"TL": "TopLeft", "TM": "TopMiddle", "TR": "TopRight", "ML": "MiddleLeft", "MM": "MiddleMiddle",
             "MR": "MiddleRight", "BL": "BottomLeft", "BM": "BottomMiddle", "BR": "BottomRight"}
    # One big rounded rectangle, cut into pieces through the viewBox.
    big = 3 * c
    shape = (f'<rect x="0.5" y="0.5" width="{big - 1}" height="{big - 1}" rx="{r}" fill="{fill}" stroke="{edge_colour}"/>')
    boxes = {"TL": (0, 0, c, c), "TM": (c, 0, 1, c), "TR": (2 * c, 0, c, c),
             "ML": (0, c, c, 1), "MM": (c, c, 1, 1), "MR": (2 * c, c, c, 1),
             "BL": (0, 2 * c, c, c), "BM": (c, 2 * c, 1, c), "BR": (2 * c, 2 * c, c, c)}
    for key in pieces.split():
        x, y, w, h = boxes[key]
        pictures[f"{prefix}{sep}{names[key]}"] = (
            f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" viewBox="{x} {y} {w} {h}">'
            f"{shape}</svg>\n")


nine("ImageFrameOuter", "", 21, DARKER, DARK, "TL TM TR ML MR BL BM BR", radius=18)
nine("ImageFrameInner", "", 8, LINE, LIGHT, "TL TM TR ML MM MR", radius=6)
nine("ImageTab", "", 8, LINE, "#ffffff", "TL TM TR ML MR BL BM BR", radius=6)
nine("ImagePanel", "", 6, "#c3ccd5", "#f8fafb", radius=4)
nine("ImageFrameTechno", "", 6, "#3b4b5b", "#2f3c48", radius=4)
nine("ImageFramePopup", "", 10, DARKER, LIGHT, radius=9)


def band(names, h, top, bottom, text_line=None):
    left, middle, right = names
    g = grad("b", top, bottom)
    svg(left, 12, h, g + f'<path d="M12 0H6a6 6 0 0 0-6 6v{h - 6}h12z" fill="url(#b)"/>')
    svg(middle, 1, h, g + f'<rect width="1" height="{h}" fill="url(#b)"/>')
    svg(right, 12, h, g + f'<path d="M0 0h6a6 6 0 0 1 6 6v{h - 6}H0z" fill="url(#b)"/>')


band(("ImageTopBandLeft", "ImageTopBandMiddle", "ImageTopBandRight"), 40, "#34495c", "#243240")
band(("ImageTopTitleLeft", "ImageTopTitleMiddle", "ImageTopTitleRight"), 30, "#2c6d98", "#1d5378")
band(("ImageTitleLeft", "ImageTitleMiddle", "ImageTitleRight"), 22, "#4a5b6b", "#36444f")
band(("ImageBottomIconBar_TopLeft", "ImageBottomIconBar_TopMiddle", "ImageBottomIconBar_TopRight"), 44, "#dfe4e9", "#c9d1d8")
band(("ImagePopupBandTitleLeft", "ImagePopupBandTitleMiddle", "ImagePopupBandTitleRight"), 34, "#34495c", "#243240")
band(("ImagePopupBandBottomLeft", "ImagePopupBandBottomMiddle", "ImagePopupBandBottomRight"), 54, "#dfe4e9", "#c9d1d8")

# Decorations of the step-page backgrounds.
svg("ImageBand_BR", 330, 44,
    f'<path d="M30 44L60 0h270v44z" fill="{ACCENT}" fill-opacity="0.85"/>'
    f'<path d="M0 44L30 0h18L18 44z" fill="{ACCENT}" fill-opacity="0.45"/>')
svg("ImageWire", 420, 6, f'<rect y="2" width="420" height="2" fill="{ACCENT}" fill-opacity="0.5"/>')


def unit_drawing(w, h, accent):
    # An outdoor unit with its fan and a refrigerant line, in flat shapes.
    return (f'<rect x="{w * 0.1}" y="{h * 0.25}" width="{w * 0.55}" height="{h * 0.55}" rx="6" fill="#d7dde3" stroke="{LINE}"/>'
            f'<circle cx="{w * 0.3}" cy="{h * 0.52}" r="{h * 0.18}" fill="none" stroke="{accent}" stroke-width="4"/>'
            f'<path d="M{w * 0.3} {h * 0.36}v{h * 0.32} M{w * 0.3 - h * 0.16} {h * 0.52}h{h * 0.32}" stroke="{accent}" stroke-width="3"/>'
            f'<path d="M{w * 0.5} {h * 0.35}h{w * 0.1} M{w * 0.5} {h * 0.45}h{w * 0.1} M{w * 0.5} {h * 0.55}h{w * 0.1}" stroke="{LINE}" stroke-width="3"/>'
            f'<path d="M{w * 0.65} {h * 0.6}H{w * 0.8}V{h * 0.15}H{w * 0.95}" fill="none" stroke="{accent}" stroke-width="3"/>')


svg("ImageCharacters1", 200, 140, unit_drawing(200, 140, ACCENT))
svg("ImageCharacters2", 200, 140, unit_drawing(200, 140, "#2f8f6f"))
svg("ImageWelcome", 420, 300,
    f'<rect width="420" height="300" rx="10" fill="#ffffff" stroke="{LINE}"/>' + unit_drawing(420, 300, ACCENT))
svg("ImageLokringInside", 300, 140,
    f'<rect width="300" height="140" rx="8" fill="#ffffff" stroke="{LINE}"/>'
    f'<path d="M20 70h95 M185 70h95" stroke="#b07a3a" stroke-width="10"/>'
    f'<rect x="110" y="45" width="80" height="50" rx="8" fill="#c9d1d8" stroke="#6c7a87" stroke-width="2"/>')

# The press-fitted connection options: the two connectors of the box (44 x 22, a pipe end at
# each side) and the clickable pictures of the fitting system's note and of its maker's site.
COPPER, RING, RING_EDGE, BODY, BODY_EDGE = "#b07a3a", "#d9b25a", "#8a6a20", "#c9d1d8", "#6c7a87"
svg("ImageLokring_Connector_YT", 44, 22,
    f'<path d="M0 11h13 M31 11h13" stroke="{COPPER}" stroke-width="6"/>'
    f'<rect x="12" y="6" width="20" height="10" rx="2" fill="{BODY}" stroke="{BODY_EDGE}"/>'
    f'<rect x="8.5" y="3.5" width="5" height="15" rx="1.5" fill="{RING}" stroke="{RING_EDGE}"/>'
    f'<rect x="30.5" y="3.5" width="5" height="15" rx="1.5" fill="{RING}" stroke="{RING_EDGE}"/>')
svg("ImageLokring_Connector_YP", 44, 22,
    f'<path d="M0 11h12" stroke="{COPPER}" stroke-width="8"/><path d="M32 11h12" stroke="{COPPER}" stroke-width="4"/>'
    f'<path d="M12.5 4.5h8l11 4v5l-11 4h-8z" fill="{BODY}" stroke="{BODY_EDGE}" stroke-linejoin="round"/>'
    f'<rect x="8.5" y="2.5" width="5" height="17" rx="1.5" fill="{RING}" stroke="{RING_EDGE}"/>'
    f'<rect x="30.5" y="5.5" width="4" height="11" rx="1.5" fill="{RING}" stroke="{RING_EDGE}"/>')
svg("ImageLokring_Note", 44, 44,
    f'<path d="M8.5 3.5h20l8 8v29h-28z" fill="#ffffff" stroke="{LINE}" stroke-width="1.5" stroke-linejoin="round"/>'
    f'<path d="M28.5 3.5v8h8" fill="none" stroke="{LINE}" stroke-width="1.5" stroke-linejoin="round"/>'
    f'<path d="M13 11h11 M13 16h19 M13 21h19 M13 26h9" stroke="{LINE}" stroke-width="2" stroke-linecap="round"/>'
    f'<path d="M27 34l-3 8 4-2 2 3 2-8 M33 34l3 8-4-2-2 3-2-8" fill="{ACCENT}"/>'
    f'<circle cx="30" cy="31" r="6" fill="{ACCENT}" stroke="#ffffff" stroke-width="1.5"/>'
    f'<circle cx="30" cy="31" r="2.5" fill="none" stroke="#ffffff" stroke-width="1.2"/>')
svg("ImageLokring_Site", 44, 44,
    f'<circle cx="20" cy="20" r="15" fill="#ffffff" stroke="{ACCENT}" stroke-width="2"/>'
    f'<ellipse cx="20" cy="20" rx="6.5" ry="15" fill="none" stroke="{ACCENT}" stroke-width="1.5"/>'
    f'<path d="M20 5v30 M5 20h30 M8 12.5h24 M8 27.5h24" fill="none" stroke="{ACCENT}" stroke-width="1.5"/>'
    f'<path d="M27 26l13 5-5.5 2 4 5.5-2.5 2-4-5.5-3.5 4.5z" fill="{DARK}" stroke="#ffffff" stroke-width="1.2" '
    f'stroke-linejoin="round"/>')

# The piping menu's connection choices, 60 x 60, each picture selecting its choice: a brazed
# multikit (a branch joint, its three pipe ends brazed), the press-fitted connector and the mark
# of the fitting system.
BRAZE = "#7a5a2a"
svg("ImageMultikit", 60, 60,
    f'<path d="M4 30h22 M26 30c8 0 10-14 18-14h12 M26 30c8 0 10 14 18 14h12" fill="none" stroke="{COPPER}" '
    f'stroke-width="6" stroke-linecap="round"/>'
    f'<path d="M22 30c8 0 10-10 16-12 M22 30c8 0 10 10 16 12" fill="none" stroke="#8e5f2a" stroke-width="9" '
    f'stroke-linecap="round" opacity="0.35"/>'
    f'<rect x="15" y="24" width="5" height="12" rx="1.5" fill="{BRAZE}"/>'
    f'<rect x="42" y="10" width="5" height="12" rx="1.5" fill="{BRAZE}"/>'
    f'<rect x="42" y="38" width="5" height="12" rx="1.5" fill="{BRAZE}"/>')
svg("ImageLokring_Fitting", 60, 60,
    f'<path d="M2 30h18 M40 30h18" stroke="{COPPER}" stroke-width="8"/>'
    f'<rect x="18" y="22" width="24" height="16" rx="3" fill="{BODY}" stroke="{BODY_EDGE}" stroke-width="1.5"/>'
    f'<rect x="13.5" y="17.5" width="7" height="25" rx="2" fill="{RING}" stroke="{RING_EDGE}" stroke-width="1.5"/>'
    f'<rect x="39.5" y="17.5" width="7" height="25" rx="2" fill="{RING}" stroke="{RING_EDGE}" stroke-width="1.5"/>')
svg("ImageLokring_Mark", 60, 60,
    f'<circle cx="30" cy="30" r="26" fill="{ACCENT}"/>'
    f'<circle cx="30" cy="30" r="15" fill="none" stroke="#ffffff" stroke-width="6"/>'
    f'<path d="M4 30h13 M43 30h13" stroke="#ffffff" stroke-width="4"/>')


def logo(name, w, h, text, size, colour, mark=True):
    body = ""
    x = 0
    if mark:
        body += (f'<circle cx="{h / 2}" cy="{h / 2}" r="{h / 2 - 2}" fill="{colour}"/>'
                 f'<path d="M{h * 0.25} {h * 0.55}c{h * 0.15}-{h * 0.25} {h * 0.35}-{h * 0.25} {h * 0.5} 0" stroke="#ffffff" stroke-width="{h * 0.08}" fill="none"/>')
        x = h + 6
    body += (f'<text x="{x}" y="{h * 0.72}" font-family="{FONT}" font-weight="bold" font-size="{size}" '
             f'fill="{colour}">{text}</text>')
    svg(name, w, h, body)


logo("ImageLogo_Business", 300, 56, "Quarvelon", 38, ACCENT)
logo("ImageLogo_Short", 180, 34, "Quarvelon", 22, ACCENT)
logo("ImageLogo_Firm", 150, 34, "Veltora", 24, "#2b3a4a")
svg("ImageLogo_Maker", 40, 40, f'<rect x="2" y="2" width="36" height="36" rx="6" fill="none" stroke="{LINE}" stroke-width="3"/>'
    f'<path d="M10 28l10-16 10 16z" fill="{LINE}"/>')
svg("ImagePrintHeader_Left", 160, 50, f'<rect width="160" height="50" fill="{ACCENT}"/>'
    f'<text x="12" y="33" font-family="{FONT}" font-weight="bold" font-size="24" fill="#ffffff">Veltora</text>')
svg("ImagePrintHeader_Middle", 10, 50, f'<rect width="10" height="50" fill="{ACCENT}"/><rect y="44" width="10" height="6" fill="#164f71"/>')
svg("ImagePrintHeader_Right", 160, 50, f'<rect width="160" height="50" fill="{ACCENT}"/><rect y="44" width="160" height="6" fill="#164f71"/>'
    f'<text x="148" y="31" text-anchor="end" font-family="{FONT}" font-size="16" fill="#ffffff">Quarvelon</text>')

def whole_system(name, fans, ports, optional=0):
    # The split-system drawing's background (951 x 422 model units, laid at its origin): the
    # outdoor unit in its place (column 0, row 1: 40, 220) and the gas and liquid pipes from
    # it to each port's indoor unit above (port p in column p, row 0: its bottom at y 140).
    # The last `optional` ports, which only the larger units of the picture have, are dashed.
    casing_x, casing_y, casing_w, casing_h = 52, 258, 106, 70
    body = (f'<rect x="{casing_x}" y="{casing_y}" width="{casing_w}" height="{casing_h}" rx="3" fill="#e4e8ec" '
            f'stroke="#59636d" stroke-width="2"/>')
    r = min(casing_w / (2 * fans), casing_h / 2) - 6
    for i in range(fans):
        cx = casing_x + casing_w * (2 * i + 1) / (2 * fans)
        cy = casing_y + casing_h / 2
        body += (f'<circle cx="{cx}" cy="{cy}" r="{r}" fill="none" stroke="#59636d" stroke-width="2"/>'
                 f'<path d="M{cx - r} {cy}h{2 * r} M{cx} {cy - r}v{2 * r}" stroke="#59636d"/>')
    gas_y, liquid_y = 272, 286
    last = 130 * ports + 105
    body += (f'<path d="M{casing_x + casing_w} {gas_y}H{last - 5} M{casing_x + casing_w} {liquid_y}H{last + 5}" '
             f'stroke="#1f4fbf" stroke-width="2" fill="none"/>')
    for p in range(1, ports + 1):
        cx = 130 * p + 105
        dash = ' stroke-dasharray="6 4"' if p > ports - optional else ""
        body += (f'<path d="M{cx - 5} 142V{gas_y} M{cx + 5} 142V{liquid_y}" stroke="#1f4fbf" stroke-width="2" fill="none"{dash}/>'
                 f'<circle cx="{cx - 5}" cy="{gas_y}" r="3" fill="#1f4fbf"/><circle cx="{cx + 5}" cy="{liquid_y}" r="3" fill="#1f4fbf"/>'
                 f'<rect x="{cx + 10}" y="{gas_y - 34}" width="16" height="16" rx="2" fill="#ffffff" stroke="#59636d"/>'
                 f'<text x="{cx + 18}" y="{gas_y - 22}" font-family="{FONT}" font-size="11" text-anchor="middle" '
                 f'fill="#27323d">{p}</text>')
    svg(name, 951, 422, body)


whole_system("Image_VUQ4055", 1, 3, 1)
whole_system("Image_VUQ65", 1, 4, 1)
whole_system("Image_VUQ72", 1, 4)
whole_system("Image_VUQ90", 2, 5)
whole_system("Image_VUQ130", 2, 6)
whole_system("Image_VUN", 1, 1)
svg("ICON_BULLET", 12, 12, f'<circle cx="6" cy="6" r="4" fill="{ACCENT}"/>')

for old in os.listdir(HERE):
    if old.endswith(".svg"):
        os.remove(os.path.join(HERE, old))
for name, text in sorted(pictures.items()):
    with open(os.path.join(HERE, name + ".svg"), "w", encoding="utf-8") as f:
        f.write(text)
print(len(pictures), "pictures")
