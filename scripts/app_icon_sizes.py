#!/usr/bin/python3
"""Writes the program icon in the sizes a desktop menu asks for, from resources/icons/app.png,
and the Windows icon file with those sizes and 256 pixels (every image PNG-compressed).

Pillow (Debian's python3-pil) reads, scales and writes the images. Each output pixel is the
area-weighted average of the source pixels it covers (box filter, alpha-weighted colour), so
whole-number enlargements keep the pixel art crisp. The scalable version draws every source
pixel as a square. The files are committed; run this again after app.png changes.
"""
import math
import os

from PIL import Image

ICONS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "icons")
NAME = "talvane-rom-tool"
SIZES = (16, 48, 64)
ICO_SIZES = (16, 32, 48, 64, 256)


def scaled(src, target):
    # Blown up by whole pixels to a common multiple of both sizes, then averaged down by
    # whole blocks: the exact area average, also for 32 to 48.
    common = math.lcm(src.width, target)
    big = src.resize((common, common), Image.Resampling.NEAREST)
    return big.resize((target, target), Image.Resampling.BOX)


def write_svg(path, src):
    size = src.width
    rects = []
    for y in range(size):
        x = 0
        while x < size:
            colour = src.getpixel((x, y))
            run = 1
            while x + run < size and src.getpixel((x + run, y)) == colour:
                run += 1
            r, g, b, a = colour
            if a:
                opacity = "" if a == 255 else f' fill-opacity="{a / 255:.3f}"'
                rects.append(f'<rect x="{x}" y="{y}" width="{run}" height="1" '
                             f'fill="#{r:02x}{g:02x}{b:02x}"{opacity}/>')
            x += run
    svg = (f'<svg xmlns="http://www.w3.org/2000/svg" width="{size}" height="{size}" '
           f'viewBox="0 0 {size} {size}" shape-rendering="crispEdges">\n' +
           "\n".join(rects) + "\n</svg>\n")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="ascii") as f:
        f.write(svg)


def main():
    src = Image.open(os.path.join(ICONS, "app.png")).convert("RGBA")
    for target in SIZES:
        path = os.path.join(ICONS, "hicolor", f"{target}x{target}", "apps", NAME + ".png")
        os.makedirs(os.path.dirname(path), exist_ok=True)
        scaled(src, target).save(path, optimize=True)
    write_svg(os.path.join(ICONS, "hicolor", "scalable", "apps", NAME + ".svg"), src)
    # Every size given as its own image, so that Pillow scales none of them again.
    images = [scaled(src, t) for t in ICO_SIZES]
    images[-1].save(os.path.join(ICONS, NAME + ".ico"), format="ICO",
                    sizes=[(t, t) for t in ICO_SIZES], append_images=images[:-1])


if __name__ == "__main__":
    main()
