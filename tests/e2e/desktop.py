"""A desktop for end-to-end tests: a virtual X server (Xvfb), real input events sent to a window
on it (xdotool, through the X server's test extension, as a keyboard and a mouse would), and
what the window shows (xwd), with the few image readers a test needs to compare pictures."""

import os
import shutil
import struct
import subprocess
import tempfile
import zlib

TOOLS = {"Xvfb": "xvfb", "xdotool": "xdotool", "xwd": "x11-apps"}


def missing_tools():
    """The Debian packages to install for the tools that are not on the PATH."""
    return sorted({package for tool, package in TOOLS.items() if shutil.which(tool) is None})


class VirtualDisplay:
    """An Xvfb server on a display number of its own choosing, so parallel tests never meet."""

    def __init__(self, width=1024, height=768):
        read, write = os.pipe()
        self.proc = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", f"{width}x{height}x24",
                                      "-nolisten", "tcp", "-noreset"],
                                     pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as f:
            number = f.readline().strip()
        if not number:
            self.proc.kill()
            raise RuntimeError("Xvfb did not start")
        self.name = ":" + number
        self.env = dict(os.environ, DISPLAY=self.name)

    def close(self):
        self.proc.terminate()
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()

    def xdotool(self, *args):
        done = subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True, timeout=60)
        if done.returncode != 0:
            raise AssertionError(f"xdotool {' '.join(args)}: {done.stderr.strip()}")
        return done.stdout.strip()

    def window_of(self, pid):
        """The X window id of the process's window, waiting until it is mapped."""
        return self.xdotool("search", "--sync", "--onlyvisible", "--pid", str(pid)).split()[0]

    def capture(self, window):
        """The window's picture, as the X server has it: (width, height, rows of RGB bytes)."""
        with tempfile.NamedTemporaryFile(suffix=".xwd") as f:
            subprocess.run(["xwd", "-id", window, "-silent", "-out", f.name], env=self.env, check=True, timeout=60)
            return read_xwd(f.name)


def read_xwd(path):
    with open(path, "rb") as f:
        data = f.read()
    fields = struct.unpack(">25I", data[:100])
    header_size, width, height, byte_order, bits, line = fields[0], fields[4], fields[5], fields[7], fields[11], fields[12]
    masks, colours = fields[14:17], fields[19]
    if bits != 32:
        raise ValueError(f"{path}: {bits} bits per pixel, only 32 are read")
    shifts = [(m & -m).bit_length() - 1 for m in masks]
    order = "little" if byte_order == 0 else "big"
    pixels = data[header_size + 12 * colours:]
    rows = []
    for y in range(height):
        row = bytearray()
        for x in range(width):
            v = int.from_bytes(pixels[y * line + 4 * x:y * line + 4 * x + 4], order)
            row += bytes((v >> s) & 255 for s in shifts)
        rows.append(bytes(row))
    return width, height, rows


def read_png(path):
    """An 8-bit RGB or RGBA PNG, as the game writes them: (width, height, rows of RGB bytes)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path} is not a PNG")
    pos, packed = 8, b""
    while pos < len(data):
        size, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + size]
        pos += 12 + size
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or interlace or colour not in (2, 6):
                raise ValueError(f"{path}: only 8-bit, non-interlaced RGB or RGBA is read")
            step = 4 if colour == 6 else 3
        elif kind == b"IDAT":
            packed += body
    raw = zlib.decompress(packed)
    stride = width * step
    previous = bytearray(stride)
    rows = []
    for y in range(height):
        at = y * (stride + 1)
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        for i in range(stride):
            left = line[i - step] if i >= step else 0
            up, corner = previous[i], previous[i - step] if i >= step else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        previous = line
        rows.append(bytes(b for i, b in enumerate(line) if i % step < 3) if step == 4 else bytes(line))
    return width, height, rows


def mean_difference(a, b, every=2):
    """The mean difference of two pictures of one size, in 0..255 per channel, over every
    `every`-th pixel of every `every`-th row."""
    (wa, ha, ra), (wb, hb, rb) = a, b
    if (wa, ha) != (wb, hb):
        raise AssertionError(f"pictures of {wa}x{ha} and {wb}x{hb}")
    total = count = 0
    for y in range(0, ha, every):
        row_a, row_b = ra[y], rb[y]
        for i in range(0, 3 * wa, 3 * every):
            total += abs(row_a[i] - row_b[i]) + abs(row_a[i + 1] - row_b[i + 1]) + abs(row_a[i + 2] - row_b[i + 2])
            count += 3
    return total / count


def colours(picture, every=4):
    """How many different colours a picture has (on a grid): a blank or unpainted window has one."""
    _, h, rows = picture
    return len({rows[y][i:i + 3] for y in range(0, h, every) for i in range(0, len(rows[y]), 3 * every)})
