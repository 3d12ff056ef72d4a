#!/usr/bin/env python3
"""Draws the rotary switch dials as SVG files beside this script.

Each dial is drawn on a 70 x 70 box (the logical size the switch drawing stretches it into);
the file's own width and height are the pixel size it is rendered at. The pointer is drawn by
the program over the empty centre. Run again after changing a dial; the SVG files are
committed and compiled into the program as Qt resources under ":/dipswitch/".
"""
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))
FONT = "Liberation Sans, DejaVu Sans, sans-serif"
LABELS16 = "0123456789ABCDEF"


def dial(positions, ring_in, ring_out, text_radius, font_size):
    parts = ['<rect width="70" height="70" fill="#ffffff"/>',
             f'<circle cx="35" cy="35" r="{(ring_in + ring_out) / 2}" fill="none" stroke="#c8c8c8" '
             f'stroke-width="{ring_out - ring_in}"/>',
             f'<circle cx="35" cy="35" r="{ring_out}" fill="none" stroke="#808080" stroke-width="0.8"/>',
             f'<circle cx="35" cy="35" r="{ring_in}" fill="none" stroke="#808080" stroke-width="0.6"/>']
    for v in range(positions):
        a = math.radians(360.0 / positions * v)  # clockwise from the top
        x = 35 + text_radius * math.sin(a)
        y = 35 - text_radius * math.cos(a)
        parts.append(f'<text x="{x:.2f}" y="{y:.2f}" font-family="{FONT}" font-size="{font_size}" '
                     f'text-anchor="middle" dominant-baseline="central" fill="#404040">{LABELS16[v]}</text>')
    return "".join(parts)


def write(name, w, h, body):
    with open(os.path.join(HERE, name + ".svg"), "w", encoding="utf-8") as f:
        f.write(f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" viewBox="0 0 70 70">'
                f"{body}</svg>\n")


# The sixteen-position dial leaves radius 20 for the pointer, the ten-position dial 13.
SIXTEEN = dial(16, 21, 34, 27.5, 7)
TEN = dial(10, 14, 34, 25, 8)
write("TAA_DIPSWITCH_ROTARY_SCREEN", 70, 70, SIXTEEN)
write("TAA_DIPSWITCH_ROTARY10_SCREEN", 70, 70, TEN)
write("TAA_PPDIPSWITCH_ROTARY_SCREEN", 70, 70, SIXTEEN)
write("TAA_PPDIPSWITCH_ROTARY10_SCREEN", 70, 70, TEN)
write("TAA_PPDIPSWITCH_ROTARY_PRINTER", 437, 437, SIXTEEN)
write("TAA_PPDIPSWITCH_ROTARY10_PRINTER", 454, 455, TEN)
