#pragma once

// Checks of an SVG chart as a reader sees it, run by python3 (and
// rsvg-convert for the rendering): the document parses, every text lies
// inside the picture and inside its panel, no two captions overlap, and,
// drawn with real fonts onto a canvas larger than the picture, nothing is
// drawn outside it.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <unistd.h>

namespace svg_checks {

/// True when the shell finds the command.
inline bool haveCommand(const std::string& name) {
    return std::system(("command -v " + name + " > /dev/null 2>&1").c_str()) == 0;
}

/// Runs the script with python3 on the arguments; its output, and the exit
/// status in status.
inline std::string runPython(const std::string& script, const std::string& arguments, int& status) {
    const std::string path = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                             "/talven-svg-check-" + std::to_string(::getpid()) + ".py";
    std::ofstream(path, std::ios::binary) << script;
    FILE* pipe = popen(("python3 " + path + " " + arguments + " 2>&1").c_str(), "r");
    std::string output;
    if (pipe == nullptr) {
        status = -1;
        return output;
    }
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        output += buffer;
    }
    status = pclose(pipe);
    std::remove(path.c_str());
    return output;
}

// The bound of a text's box from its font size alone: a width per character
// of the widest usual sans-serif faces (DejaVu Sans Bold's m is 1.04 em, its
// capitals up to 0.85 em, its digits and small letters 0.72 em at most),
// 0.8 em above the baseline and 0.25 em below it.
inline const char* const TEXT_BOXES = R"PY(
import re, sys, xml.etree.ElementTree as E
N = '{http://www.w3.org/2000/svg}'

def width(text, size):
    w = 0
    for c in text:
        if ord(c) >= 0x80: w += 1.2
        elif c in " !'(),-./:;I[]`fijlrt|": w += 0.45
        elif c in "%&@MWmw": w += 1.15
        elif 'A' <= c <= 'Z': w += 0.9
        else: w += 0.75
    return w * size

def boxes(root):
    """(box, text, caption id, panel id) of every text; box = x0, y0, x1, y1."""
    out = []
    def walk(e, size, caption, panel, anchor):
        size = float(e.get('font-size', size))
        anchor = e.get('text-anchor', anchor)
        cls = e.get('class')
        if e.tag == N + 'g' and cls == 'caption': caption = id(e)
        if e.tag == N + 'g' and cls == 'panel': panel = e
        if e.tag == N + 'text':
            text = e.text or ''
            x, y, w = float(e.get('x')), float(e.get('y')), width(text, size)
            x0 = x - (w / 2 if anchor == 'middle' else w if anchor == 'end' else 0)
            box = (x0, y - 0.8 * size, x0 + w, y + 0.25 * size)
            m = re.match(r'rotate\(-90 ([-\d.]+) ([-\d.]+)\)', e.get('transform', ''))
            if m:  # a quarter turn left about (cx, cy)
                cx, cy = float(m.group(1)), float(m.group(2))
                box = (cx + box[1] - cy, cy - (box[2] - cx), cx + box[3] - cy, cy - (box[0] - cx))
            out.append((box, text, caption, panel))
        for child in e:
            walk(child, size, caption, panel, anchor)
    walk(root, 16, None, None, 'start')
    return out
)PY";

/// The problems of the SVG file's layout, one a line; "" when there are none.
inline const char* const LAYOUT_CHECK = R"PY(
root = E.parse(sys.argv[1]).getroot()
W, H = float(root.get('width')), float(root.get('height'))
found = boxes(root)
problems = []
for (x0, y0, x1, y1), text, caption, panel in found:
    if x0 < 0 or y0 < 0 or x1 > W or y1 > H:
        problems.append('outside the picture: %r at %.1f %.1f %.1f %.1f' % (text, x0, y0, x1, y1))
    if panel is not None:
        f = [e for e in panel if e.get('class') == 'frame'][0]
        fx, fy = float(f.get('x')), float(f.get('y'))
        fw, fh = float(f.get('width')), float(f.get('height'))
        if x0 < fx or y0 < fy or x1 > fx + fw or y1 > fy + fh:
            problems.append('outside its panel: %r' % text)
# A caption is one block; every other text is a block of its own.
blocks = {}
for i, (box, text, caption, panel) in enumerate(found):
    key = caption if caption is not None else i
    b = blocks.get(key)
    blocks[key] = box if b is None else (min(b[0], box[0]), min(b[1], box[1]),
                                         max(b[2], box[2]), max(b[3], box[3]))
keys = list(blocks)
for i in range(len(keys)):
    for j in range(i + 1, len(keys)):
        a, b = blocks[keys[i]], blocks[keys[j]]
        if a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3]:
            problems.append('overlap: %r and %r' % (a, b))
print('\n'.join(problems), end='')
)PY";

/// Renders the picture onto a canvas MARGIN larger on every side (to the PNG
/// file given) and prints the problems: ink outside the picture, or a
/// picture with next to no ink.
inline const char* const RENDER_CHECK = R"PY(
import struct, subprocess, zlib
M, Z = 60, 0.5  # the margin in picture units; the wide canvas drawn at half size
svg, png = sys.argv[1], sys.argv[2]
root = E.parse(svg).getroot()
W, H = float(root.get('width')), float(root.get('height'))
root.set('width', str(W + 2 * M)); root.set('height', str(H + 2 * M))
root.set('viewBox', '%g %g %g %g' % (-M, -M, W + 2 * M, H + 2 * M))
E.register_namespace('', N[1:-1])
E.ElementTree(root).write(png + '.wide.svg', encoding='UTF-8', xml_declaration=True)
subprocess.run(['rsvg-convert', '-z', str(Z), '-o', png + '.wide.png', png + '.wide.svg'],
               check=True)
subprocess.run(['rsvg-convert', '-o', png, svg], check=True)

def pixels(path):
    data = open(path, 'rb').read()
    at, idat = 8, b''
    while at < len(data):
        n, kind = struct.unpack('>I', data[at:at + 4])[0], data[at + 4:at + 8]
        chunk = data[at + 8:at + 8 + n]
        at += 12 + n
        if kind == b'IHDR': w, h, depth, colour = struct.unpack('>IIBB', chunk[:10])
        if kind == b'IDAT': idat += chunk
    assert depth == 8 and colour == 6, 'not 8-bit RGBA'
    raw, stride, rows, prev, p = zlib.decompress(idat), w * 4, [], bytearray(w * 4), 0
    for y in range(h):
        f, line = raw[p], bytearray(raw[p + 1:p + 1 + stride])
        p += 1 + stride
        for x in range(stride):
            a = line[x - 4] if x >= 4 else 0
            b, c = prev[x], (prev[x - 4] if x >= 4 else 0)
            if f == 1: line[x] = (line[x] + a) & 255
            elif f == 2: line[x] = (line[x] + b) & 255
            elif f == 3: line[x] = (line[x] + (a + b) // 2) & 255
            elif f == 4:
                pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        prev = line
    return w, h, rows

def ink(row, x):  # neither transparent nor white
    r, g, b, a = row[4 * x:4 * x + 4]
    return a > 0 and min(r, g, b) < 250

w, h, rows = pixels(png + '.wide.png')
left, top, right, bottom = int(M * Z), int(M * Z), int((M + W) * Z), int((M + H) * Z)
outside = sum(1 for y in range(h) for x in range(w)
              if ink(rows[y], x) and not (left <= x < right and top <= y < bottom))
inside = sum(1 for y in range(top, bottom) for x in range(left, right) if ink(rows[y], x))
problems = []
if outside: problems.append('%d pixels drawn outside the picture' % outside)
if inside < 0.02 * (right - left) * (bottom - top): problems.append('next to nothing drawn: %d pixels' % inside)
print('\n'.join(problems), end='')
)PY";

/// The layout problems of the SVG file ("" for none; the script's error
/// when it fails, a document that does not parse included).
inline std::string layoutProblems(const std::string& svgPath) {
    int status = 0;
    const std::string out =
        runPython(std::string(TEXT_BOXES) + LAYOUT_CHECK, "'" + svgPath + "'", status);
    return status == 0 ? out : "the check failed: " + out;
}

/// Renders the SVG file to pngPath and says what is wrong with the picture.
inline std::string renderingProblems(const std::string& svgPath, const std::string& pngPath) {
    int status = 0;
    const std::string out = runPython(std::string(TEXT_BOXES) + RENDER_CHECK,
                                      "'" + svgPath + "' '" + pngPath + "'", status);
    return status == 0 ? out : "the check failed: " + out;
}

}  // namespace svg_checks
