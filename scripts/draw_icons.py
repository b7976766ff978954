#!/usr/bin/python3
"""Draws the window icon and the toolbar images into resources/icons as PNG.

Pixels are painted on a small RGBA image of Pillow (Debian's python3-pil), which writes the
PNG files. Run from anywhere; the files are committed, so the build does not need Python.
"""
import math
import os

from PIL import Image

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "icons")

CLEAR = (0, 0, 0, 0)
BLACK = (32, 32, 32, 255)
DARK = (64, 64, 72, 255)
GREY = (150, 150, 158, 255)
LIGHT = (214, 214, 220, 255)
WHITE = (255, 255, 255, 255)
BLUE = (40, 90, 200, 255)
PALEBLUE = (150, 180, 235, 255)
GREEN = (30, 150, 60, 255)
DARKGREEN = (20, 100, 40, 255)
YELLOW = (240, 200, 70, 255)
OCHRE = (190, 140, 30, 255)
RED = (200, 40, 40, 255)


class Canvas:
    def __init__(self, size):
        self.size = size
        self.image = Image.new("RGBA", (size, size), CLEAR)

    def put(self, x, y, c):
        if 0 <= x < self.size and 0 <= y < self.size:
            self.image.putpixel((x, y), c)

    def rect(self, x0, y0, x1, y1, fill, edge=None):
        """Filled rectangle, corners inclusive, with an optional one-pixel edge."""
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                border = x in (x0, x1) or y in (y0, y1)
                self.put(x, y, edge if (edge and border) else fill)

    def line(self, x0, y0, x1, y1, c):
        steps = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(steps + 1):
            self.put(round(x0 + (x1 - x0) * i / steps), round(y0 + (y1 - y0) * i / steps), c)

    def disc(self, cx, cy, r, fill, edge=None):
        for y in range(self.size):
            for x in range(self.size):
                d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
                if d <= r:
                    self.put(x, y, edge if (edge and d > r - 1.2) else fill)

    def polygon(self, pts, c):
        ys = [p[1] for p in pts]
        for y in range(min(ys), max(ys) + 1):
            xs = []
            for (xa, ya), (xb, yb) in zip(pts, pts[1:] + pts[:1]):
                if (ya <= y < yb) or (yb <= y < ya):
                    xs.append(xa + (y - ya) * (xb - xa) / (yb - ya))
            xs.sort()
            for a, b in zip(xs[::2], xs[1::2]):
                for x in range(math.ceil(a), math.floor(b) + 1):
                    self.put(x, y, c)

    def glyph(self, x, y, rows, c):
        for dy, row in enumerate(rows):
            for dx, ch in enumerate(row):
                if ch == "#":
                    self.put(x + dx, y + dy, c)

    def save(self, name):
        self.image.save(os.path.join(OUT, name), optimize=True)


def page(c, x0=2, y0=1, x1=12, y1=14):
    """A sheet of paper with a folded corner and a few text lines."""
    c.rect(x0, y0, x1, y1, WHITE, DARK)
    for i in range(3):
        c.put(x1 - i, y0 + i, CLEAR)
    c.line(x1 - 3, y0, x1 - 3, y0 + 3, DARK)
    c.line(x1 - 3, y0 + 3, x1, y0 + 3, DARK)
    c.line(x1 - 3, y0, x1, y0 + 3, DARK)
    for y in range(y0 + 5, y1 - 1, 2):
        c.line(x0 + 2, y, x1 - 2, y, PALEBLUE)


def folder(c, open_=False):
    c.rect(1, 3, 6, 5, YELLOW, OCHRE)
    c.rect(1, 5, 14, 13, YELLOW, OCHRE)
    if open_:
        c.polygon([(3, 8), (15, 8), (13, 13), (1, 13)], (250, 225, 120, 255))
        c.line(3, 8, 15, 8, OCHRE)
        c.line(15, 8, 13, 13, OCHRE)


def arrow_right(c, x0, y, x1, col, edge):
    c.polygon([(x0, y - 2), (x1 - 4, y - 2), (x1 - 4, y - 5), (x1, y), (x1 - 4, y + 5),
               (x1 - 4, y + 2), (x0, y + 2)], col)
    c.line(x1 - 4, y - 5, x1, y, edge)
    c.line(x1, y, x1 - 4, y + 5, edge)


def app():
    c = Canvas(32)
    # ROM chip with pins on both sides and a HEX arrow across it.
    for y in range(6, 27, 3):
        c.rect(3, y, 6, y + 1, LIGHT, GREY)
        c.rect(25, y, 28, y + 1, LIGHT, GREY)
    c.rect(6, 3, 25, 28, DARK, BLACK)
    c.disc(15.5, 3.5, 2.5, CLEAR)
    c.disc(15.5, 3.5, 2.5, BLACK)
    c.disc(15.5, 3, 2, CLEAR)
    arrow_right(c, 9, 16, 23, GREEN, DARKGREEN)
    c.glyph(9, 22, ["#.#.###.#.#", "###.##...#.", "#.#.###.#.#"], WHITE)
    c.glyph(9, 8, ["###.###", "#.#.#.#", "###.###"], YELLOW)
    c.save("app.png")


def tb_source():
    c = Canvas(16)
    page(c)
    c.glyph(4, 6, ["##", "#.", ".#", "##"], RED)  # an "S" for S-record
    c.save("tb_source.png")


def tb_folder():
    c = Canvas(16)
    folder(c)
    arrow_right(c, 5, 9, 12, GREEN, DARKGREEN)
    c.save("tb_folder.png")


def tb_convert():
    c = Canvas(16)
    arrow_right(c, 1, 8, 14, GREEN, DARKGREEN)
    c.line(1, 6, 9, 6, DARKGREEN)
    c.line(1, 10, 9, 10, DARKGREEN)
    c.line(1, 6, 1, 10, DARKGREEN)
    c.save("tb_convert.png")


def tb_view():
    c = Canvas(16)
    page(c, 1, 1, 10, 13)
    c.disc(10.5, 9.5, 3.6, (220, 235, 255, 255), BLUE)
    c.line(13, 12, 15, 14, DARK)
    c.line(12, 13, 14, 15, DARK)
    c.save("tb_view.png")


def tb_help():
    c = Canvas(16)
    c.disc(8, 8, 7.5, BLUE, (20, 50, 140, 255))
    c.glyph(5, 3, [".####.", "##..##", "....##", "...##.", "..##..", "..##..", "......",
                   "..##..", "..##.."], WHITE)
    c.save("tb_help.png")


def view_open():
    c = Canvas(16)
    folder(c, open_=True)
    c.save("view_open.png")


def view_print():
    c = Canvas(16)
    c.rect(4, 1, 11, 6, WHITE, DARK)
    c.rect(1, 6, 14, 11, LIGHT, DARK)
    c.put(12, 8, GREEN)
    c.rect(4, 10, 11, 14, WHITE, DARK)
    c.line(6, 12, 9, 12, PALEBLUE)
    c.save("view_print.png")


if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    for draw in (app, tb_source, tb_folder, tb_convert, tb_view, tb_help, view_open, view_print):
        draw()
