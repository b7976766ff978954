#!/usr/bin/env python3
"""Writes the program icon in the sizes a desktop menu asks for, from resources/icons/app.png,
and the Windows icon file with those sizes and 256 pixels (every image PNG-compressed).

Standard library only. Each output pixel is the area-weighted average of the source
pixels it covers (alpha-weighted colour), so whole-number enlargements keep the pixel
art crisp. The scalable version draws every source pixel as a square. The files are
committed; run this again after app.png changes.
"""
import os
import struct
import zlib

ICONS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "icons")
NAME = "talvane-rom-tool"
SIZES = (16, 48, 64)
ICO_SIZES = (16, 32, 48, 64, 256)


def read_png(path):
    """Returns (size, rows of RGBA tuples) of an 8-bit RGBA, non-interlaced PNG."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path}: not a PNG")
    pos, idat, header = 8, b"", None
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        kind, body = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if (depth, colour, interlace) != (8, 6, 0) or width != height:
        raise ValueError(f"{path}: expected a square 8-bit RGBA PNG")
    raw, stride, bpp = zlib.decompress(idat), width * 4, 4
    rows, prev = [], bytes(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        prev = bytes(line)
        rows.append([tuple(line[x * 4:x * 4 + 4]) for x in range(width)])
    return width, rows


def png_bytes(rows):
    size = len(rows)
    raw = b"".join(b"\x00" + bytes(v for p in row for v in p) for row in rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) +
            chunk(b"IEND", b""))


def write_png(path, rows):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(png_bytes(rows))


def write_ico(path, images):
    """An ICO file of PNG images: header, one directory entry a size, then the images."""
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    entries, data = b"", b""
    for rows in images:
        png = png_bytes(rows)
        side = len(rows) % 256  # 0 stands for 256
        entries += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(png), offset + len(data))
        data += png
    with open(path, "wb") as f:
        f.write(header + entries + data)


def resample(src, size, target):
    scale = size / target
    out = []
    for ty in range(target):
        row = []
        for tx in range(target):
            acc, weight = [0.0, 0.0, 0.0, 0.0], 0.0
            y0, y1, x0, x1 = ty * scale, (ty + 1) * scale, tx * scale, (tx + 1) * scale
            for sy in range(int(y0), min(size, int(-(-y1 // 1)))):
                wy = min(y1, sy + 1) - max(y0, sy)
                for sx in range(int(x0), min(size, int(-(-x1 // 1)))):
                    w = wy * (min(x1, sx + 1) - max(x0, sx))
                    if w <= 0:
                        continue
                    r, g, b, a = src[sy][sx]
                    acc[0] += r * a * w
                    acc[1] += g * a * w
                    acc[2] += b * a * w
                    acc[3] += a * w
                    weight += w
            alpha = acc[3] / weight
            if acc[3] == 0:
                row.append((0, 0, 0, 0))
            else:
                row.append(tuple(round(acc[i] / acc[3]) for i in range(3)) + (round(alpha),))
        out.append(row)
    return out


def write_svg(path, size, src):
    rects = []
    for y, row in enumerate(src):
        x = 0
        while x < size:
            colour = row[x]
            run = 1
            while x + run < size and row[x + run] == colour:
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
    size, src = read_png(os.path.join(ICONS, "app.png"))
    for target in SIZES:
        write_png(os.path.join(ICONS, "hicolor", f"{target}x{target}", "apps", NAME + ".png"),
                  resample(src, size, target))
    write_svg(os.path.join(ICONS, "hicolor", "scalable", "apps", NAME + ".svg"), size, src)
    write_ico(os.path.join(ICONS, NAME + ".ico"), [resample(src, size, t) for t in ICO_SIZES])


if __name__ == "__main__":
    main()
