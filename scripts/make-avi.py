#!/usr/bin/env python3
"""Writes the small AVI clips the repository keeps: the demo package's
searching animation and the seed corpus of the AVI reader's fuzz target.

    scripts/make-avi.py            (run from anywhere; paths are the repo's)

The clips are palette (8-bit) pictures, RLE8 or uncompressed, or 24-bit
uncompressed, in a RIFF 'AVI ' file with one video stream, as the
animation control reads them.
"""
import math
import os
import struct

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def chunk(fourcc, data):
    pad = b"\0" if len(data) % 2 else b""
    return fourcc + struct.pack("<I", len(data)) + data + pad


def riff_list(kind, fourcc, body):
    return kind + struct.pack("<I", len(body) + 4) + fourcc + body


def avi(width, height, frames, bits=8, compression=0, palette=(), fps=10, fourcc=b"00db"):
    avih = struct.pack("<14I", 1000000 // fps, 0, 0, 0x10, len(frames), 0, 1, 0,
                       width, height, 0, 0, 0, 0)
    strh = b"vids" + b"\0\0\0\0" + struct.pack("<IHHIIIIIIIIhhhh", 0, 0, 0, 0, 1, fps, 0,
                                               len(frames), 0, 0xFFFFFFFF, 0, 0, 0,
                                               width, height)
    bih = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, compression, 0, 0, 0,
                      len(palette), 0)
    strf = bih + b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in palette)
    strl = riff_list(b"LIST", b"strl", chunk(b"strh", strh) + chunk(b"strf", strf))
    hdrl = riff_list(b"LIST", b"hdrl", chunk(b"avih", avih) + strl)
    movi = riff_list(b"LIST", b"movi", b"".join(chunk(fourcc, f) for f in frames))
    return riff_list(b"RIFF", b"AVI ", hdrl + movi)


def rle8(rows):
    """Encodes bottom-up rows of palette indices as RLE8 runs."""
    out = bytearray()
    for row in rows:
        x = 0
        while x < len(row):
            run = 1
            while x + run < len(row) and run < 255 and row[x + run] == row[x]:
                run += 1
            out += bytes((run, row[x]))
            x += run
        out += b"\0\0"
    out += b"\0\1"
    return bytes(out)


def uncompressed8(rows, width):
    stride = (width + 3) // 4 * 4
    return b"".join(bytes(row) + b"\0" * (stride - width) for row in rows)


def searching_frames(size=48, count=12):
    """A ring of eight dots with one bright dot going round, bottom-up rows."""
    frames = []
    for step in range(count):
        pixels = [[0] * size for _ in range(size)]
        for dot in range(8):
            angle = 2 * math.pi * dot / 8
            cx = size / 2 + size * 0.34 * math.cos(angle)
            cy = size / 2 + size * 0.34 * math.sin(angle)
            colour = 2 if dot == step % 8 else 1
            for y in range(size):
                for x in range(size):
                    if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= (size * 0.08) ** 2:
                        pixels[y][x] = colour
        frames.append(pixels)
    return frames


PALETTE = [(255, 0, 255), (160, 176, 200), (0, 90, 200)]  # background, dot, bright dot


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        out.write(data)


def main():
    frames = searching_frames()
    write(os.path.join(REPO, "examples/demo-package/data/Animation/Search.avi"),
          avi(48, 48, [rle8(f) for f in frames], compression=1, palette=PALETTE, fourcc=b"00dc"))

    corpus = os.path.join(REPO, "fuzz/avi_clip/corpus")
    small = searching_frames(size=8, count=3)
    write(os.path.join(corpus, "rle8.avi"),
          avi(8, 8, [rle8(f) for f in small], compression=1, palette=PALETTE, fourcc=b"00dc"))
    write(os.path.join(corpus, "uncompressed8.avi"),
          avi(7, 8, [uncompressed8(f, 7) for f in [[r[:7] for r in s] for s in small]],
              palette=PALETTE))
    write(os.path.join(corpus, "truecolour24.avi"),
          avi(2, 2, [bytes(range(6)) + b"\0\0" + bytes(range(6, 12)) + b"\0\0"], bits=24))
    # Skip to (3, 2), five 1s, end of line, the literal 1 2 3 4, end of picture.
    rle_skip = bytes((0, 2, 3, 2, 5, 1, 0, 0, 0, 4, 1, 2, 3, 4, 0, 1))
    write(os.path.join(corpus, "rle8_escapes.avi"),
          avi(8, 8, [rle_skip, b""], compression=1, palette=PALETTE, fourcc=b"00dc"))
    whole = avi(8, 8, [rle8(f) for f in small], compression=1, palette=PALETTE, fourcc=b"00dc")
    write(os.path.join(corpus, "truncated.avi"), whole[: len(whole) - 40])


if __name__ == "__main__":
    main()
