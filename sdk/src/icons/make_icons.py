#!/usr/bin/env python3
"""Draws the SDK's built-in icons and writes them as SVG 1.1 documents to svg/.

Run by hand after changing an icon (python3, standard library only); the build
embeds the written files and needs no Python.

One visual language for all icons: flat shapes on a transparent canvas, a
light-grey line work of one stroke width with round caps and joins, and one
accent colour per family (lights warm yellow, materials blue, textures green,
geometry grey, camera and image purple, values and maths teal, editor actions
neutral with red for removal). Shapes are large and few so that the icons stay
readable at 16 pixels. Element ids of gradients are "SVGID_<n>_", counted per
document, so that pages embedding several icons can make them unique.
"""

import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "svg")

# ---- palette ------------------------------------------------------------------
GLYPH = "#D3D7DC"  # line work
SHADE = "#8A9099"  # secondary line work and shadows
DARK = "#3B4048"   # inner detail on accent fills
WHITE = "#F4F6F8"  # highlights
FAMILY = {
    "light": ("#F5B83D", "#FFE29A"),
    "material": ("#4F9BE8", "#A9D0F7"),
    "texture": ("#5CC46A", "#A8E3AF"),
    "geometry": ("#9AA3AD", "#C9CED4"),
    "camera": ("#A77BE0", "#D3BDF2"),
    "value": ("#3CC1B5", "#9DE3DC"),
    "editor": ("#C3C8CE", "#E6E9EC"),
    "remove": ("#E0584F", "#F3A29C"),
    "brand": ("#F08A3C", "#F9C49B"),
}
SW = 18  # stroke width on the 288 canvas: about one pixel at 16 px


def num(v):
    """Coordinates with at most two decimals and no trailing zeros."""
    text = ("%.2f" % v).rstrip("0").rstrip(".")
    return "0" if text in ("-0", "") else text


def stops_text(stops):
    """Gradient stops: (offset, colour) or (offset, colour, opacity)."""
    out = []
    for stop in stops:
        extra = ' stop-opacity="%s"' % num(stop[2]) if len(stop) > 2 else ""
        out.append('<stop offset="%s" stop-color="%s"%s/>' % (num(stop[0]), stop[1], extra))
    return "".join(out)


class Icon:
    """One document: a list of element strings and a gradient counter."""

    def __init__(self, name, family, size=288, height=None):
        self.name = name
        self.accent, self.light = FAMILY[family]
        self.width = size
        self.height = size if height is None else height
        self.defs = []
        self.body = []
        self.ids = 0

    # -- gradients ---------------------------------------------------------------
    def new_id(self):
        self.ids += 1
        return "SVGID_%d_" % self.ids

    def radial(self, cx, cy, r, stops):
        gid = self.new_id()
        s = stops_text(stops)
        self.defs.append('<radialGradient id="%s" cx="%s" cy="%s" r="%s" gradientUnits="userSpaceOnUse">%s</radialGradient>'
                         % (gid, num(cx), num(cy), num(r), s))
        return "url(#%s)" % gid

    def linear(self, x1, y1, x2, y2, stops):
        gid = self.new_id()
        s = stops_text(stops)
        self.defs.append('<linearGradient id="%s" x1="%s" y1="%s" x2="%s" y2="%s" gradientUnits="userSpaceOnUse">%s</linearGradient>'
                         % (gid, num(x1), num(y1), num(x2), num(y2), s))
        return "url(#%s)" % gid

    # -- primitives --------------------------------------------------------------
    def _paint(self, fill, stroke, sw, extra=""):
        a = ' fill="%s"' % (fill or "none")
        if stroke:
            a += ' stroke="%s" stroke-width="%s" stroke-linecap="round" stroke-linejoin="round"' % (stroke, num(sw))
        return a + extra

    def circle(self, cx, cy, r, fill=None, stroke=None, sw=SW, extra=""):
        self.body.append('<circle cx="%s" cy="%s" r="%s"%s/>' % (num(cx), num(cy), num(r), self._paint(fill, stroke, sw, extra)))

    def ellipse(self, cx, cy, rx, ry, fill=None, stroke=None, sw=SW, extra=""):
        self.body.append('<ellipse cx="%s" cy="%s" rx="%s" ry="%s"%s/>'
                         % (num(cx), num(cy), num(rx), num(ry), self._paint(fill, stroke, sw, extra)))

    def rect(self, x, y, w, h, rx=0, fill=None, stroke=None, sw=SW, extra=""):
        r = ' rx="%s"' % num(rx) if rx else ""
        self.body.append('<rect x="%s" y="%s" width="%s" height="%s"%s%s/>'
                         % (num(x), num(y), num(w), num(h), r, self._paint(fill, stroke, sw, extra)))

    def line(self, x1, y1, x2, y2, stroke=GLYPH, sw=SW, extra=""):
        self.body.append('<line x1="%s" y1="%s" x2="%s" y2="%s"%s/>'
                         % (num(x1), num(y1), num(x2), num(y2), self._paint(None, stroke, sw, extra)))

    def poly(self, pts, fill=None, stroke=None, sw=SW, closed=True, extra=""):
        tag = "polygon" if closed else "polyline"
        p = " ".join("%s,%s" % (num(x), num(y)) for x, y in pts)
        self.body.append('<%s points="%s"%s/>' % (tag, p, self._paint(fill, stroke, sw, extra)))

    def path(self, d, fill=None, stroke=None, sw=SW, extra=""):
        self.body.append('<path d="%s"%s/>' % (d, self._paint(fill, stroke, sw, extra)))

    def raw(self, text):
        self.body.append(text)

    # -- the document ----------------------------------------------------------
    def document(self):
        w, h = self.width, self.height
        out = ["\ufeff<?xml version=\"1.0\" encoding=\"utf-8\"?>",
               "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" \"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">",
               "<svg version=\"1.1\" xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
               "x=\"0px\" y=\"0px\" width=\"%s\" height=\"%s\" viewBox=\"0 0 %.2f %.2f\" xml:space=\"preserve\">"
               % (num(w), num(h), w, h)]
        if self.defs:
            out.append("<defs>" + "".join(self.defs) + "</defs>")
        out.extend(self.body)
        out.append("</svg>")
        return "\n".join(out) + "\n"


# ---- shared motifs ---------------------------------------------------------------

def arc_path(cx, cy, r, a0, a1):
    """An open arc from angle a0 to a1 (degrees, clockwise from +x, y down)."""
    x0, y0 = cx + r * math.cos(math.radians(a0)), cy + r * math.sin(math.radians(a0))
    x1, y1 = cx + r * math.cos(math.radians(a1)), cy + r * math.sin(math.radians(a1))
    large = 1 if (a1 - a0) % 360 > 180 else 0
    return "M%s %sA%s %s 0 %d 1 %s %s" % (num(x0), num(y0), num(r), num(r), large, num(x1), num(y1))


def rays(ic, cx, cy, r0, r1, n, start=0.0, stroke=None, sw=SW):
    for i in range(n):
        a = math.radians(start + 360.0 * i / n)
        ic.line(cx + r0 * math.cos(a), cy + r0 * math.sin(a), cx + r1 * math.cos(a), cy + r1 * math.sin(a),
                stroke=stroke or ic.accent, sw=sw)


def ball(ic, cx=144, cy=144, r=100, base=None, outline=True):
    """A shaded sphere: the look of a material preview."""
    base = base or ic.accent
    fill = ic.radial(cx - r * 0.35, cy - r * 0.4, r * 1.45, [(0, ic.light), (0.55, base), (1, DARK)])
    ic.circle(cx, cy, r, fill=fill, stroke=GLYPH if outline else None)


def highlight(ic, cx=144, cy=144, r=100, size=0.22):
    ic.ellipse(cx - r * 0.38, cy - r * 0.42, r * size * 1.2, r * size * 0.8, fill=WHITE,
               extra=' transform="rotate(-35 %s %s)"' % (num(cx - r * 0.38), num(cy - r * 0.42)))


def badge(ic, draw, cx=218, cy=218, r=52):
    """A round badge in the lower right that carries a second motif."""
    ic.circle(cx, cy, r, fill="#2B2F35", stroke=GLYPH, sw=12)
    draw(cx, cy, r)


def bulb(ic, cx, cy, r):
    ic.path("M%s %sC%s %s %s %s %s %sS%s %s %s %sC%s %s %s %s %s %sZ" % (
        num(cx - r * 0.45), num(cy + r * 0.95),
        num(cx - r * 0.5), num(cy + r * 0.55), num(cx - r), num(cy + r * 0.35), num(cx - r), num(cy - r * 0.2),
        num(cx - r * 0.55), num(cy - r * 1.1), num(cx), num(cy - r * 1.1),
        num(cx + r), num(cy + r * 0.35), num(cx + r * 0.5), num(cy + r * 0.55), num(cx + r * 0.45), num(cy + r * 0.95)),
        fill=ic.accent, stroke=GLYPH)
    ic.rect(cx - r * 0.45, cy + r * 1.1, r * 0.9, r * 0.35, rx=r * 0.1, fill=SHADE, stroke=GLYPH)


def layers(ic, n, y0, gap, fills):
    """Stacked slabs seen at an angle, top first."""
    for i in range(n - 1, -1, -1):
        y = y0 + i * gap
        ic.poly([(144, y - 50), (256, y), (144, y + 50), (32, y)], fill=fills[i % len(fills)], stroke=GLYPH, sw=14)


def arrow(ic, x1, y1, x2, y2, stroke=GLYPH, sw=SW, head=34):
    ic.line(x1, y1, x2, y2, stroke=stroke, sw=sw)
    a = math.atan2(y2 - y1, x2 - x1)
    for s in (-1, 1):
        b = a + math.pi + s * math.radians(32)
        ic.line(x2, y2, x2 + head * math.cos(b), y2 + head * math.sin(b), stroke=stroke, sw=sw)


def cube(ic, cx, cy, s, fills=None, stroke=GLYPH, sw=SW):
    fills = fills or (ic.light, ic.accent, SHADE)
    h = s * 0.5
    top = [(cx, cy - s), (cx + s, cy - h), (cx, cy), (cx - s, cy - h)]
    left = [(cx - s, cy - h), (cx, cy), (cx, cy + s), (cx - s, cy + h)]
    right = [(cx, cy), (cx + s, cy - h), (cx + s, cy + h), (cx, cy + s)]
    ic.poly(top, fill=fills[0], stroke=stroke, sw=sw)
    ic.poly(left, fill=fills[1], stroke=stroke, sw=sw)
    ic.poly(right, fill=fills[2], stroke=stroke, sw=sw)


def checker_grid(ic, x, y, w, n, a, b):
    c = w / n
    for i in range(n):
        for j in range(n):
            ic.rect(x + i * c, y + j * c, c, c, fill=a if (i + j) % 2 == 0 else b)
    ic.rect(x, y, w, w, rx=10, stroke=GLYPH)


def wave_path(x0, x1, y, amp, periods):
    pts = []
    steps = 48
    for k in range(steps + 1):
        t = k / steps
        pts.append((x0 + (x1 - x0) * t, y + amp * math.sin(t * periods * 2 * math.pi)))
    return "M" + " L".join("%s %s" % (num(px), num(py)) for px, py in pts)


def digit_hash(ic, cx, cy, s, stroke):
    ic.line(cx - s * 0.3, cy - s, cx - s * 0.45, cy + s, stroke=stroke)
    ic.line(cx + s * 0.45, cy - s, cx + s * 0.3, cy + s, stroke=stroke)
    ic.line(cx - s, cy - s * 0.35, cx + s, cy - s * 0.35, stroke=stroke)
    ic.line(cx - s, cy + s * 0.35, cx + s, cy + s * 0.35, stroke=stroke)


def eye(ic, cx, cy, open_=True):
    ic.path("M%s %sQ%s %s %s %sQ%s %s %s %sZ" % (num(cx - 110), num(cy), num(cx), num(cy - 100), num(cx + 110), num(cy),
                                              num(cx), num(cy + 100), num(cx - 110), num(cy)),
            fill=ic.light if open_ else None, stroke=GLYPH)
    if open_:
        ic.circle(cx, cy, 32, fill=DARK, stroke=GLYPH, sw=12)
    else:
        ic.line(cx - 110, cy + 90, cx + 110, cy - 90, stroke=FAMILY["remove"][0])


def camera_body(ic, cx, cy):
    ic.rect(cx - 110, cy - 60, 220, 140, rx=26, fill=ic.accent, stroke=GLYPH)
    ic.path("M%s %sL%s %sL%s %sL%s %sZ" % (num(cx - 46), num(cy - 60), num(cx - 30), num(cy - 92), num(cx + 30),
                                        num(cy - 92), num(cx + 46), num(cy - 60)), fill=SHADE, stroke=GLYPH)
    ic.circle(cx, cy + 10, 46, fill=DARK, stroke=GLYPH)
    ic.circle(cx - 14, cy - 4, 10, fill=WHITE)


def lens_shape(ic, cx, cy, h, w, fill):
    ic.path("M%s %sQ%s %s %s %sQ%s %s %s %sZ" % (num(cx), num(cy - h), num(cx + w), num(cy), num(cx), num(cy + h),
                                              num(cx - w), num(cy), num(cx), num(cy - h)), fill=fill, stroke=GLYPH)


def sun_disc(ic, cx, cy, r, n=8):
    rays(ic, cx, cy, r + 22, r + 54, n, start=-90)
    ic.circle(cx, cy, r, fill=ic.accent, stroke=GLYPH)


def dome(ic, fill):
    ic.path("M32 200A112 112 0 0 1 256 200Z", fill=fill, stroke=GLYPH)
    ic.line(20, 200, 268, 200)


def sheet_path(y, amp=18):
    return ("M40 %sC90 %s 130 %s 180 %sS240 %s 250 %sL250 %sC240 %s 210 %s 180 %sS90 %s 40 %sZ"
            % (num(y - 40), num(y - 40 - amp), num(y - 40 + amp), num(y - 40), num(y - 40 - amp), num(y - 40),
               num(y + 40), num(y + 40), num(y + 40 - amp), num(y + 40), num(y + 40 + amp), num(y + 40)))


# ---- the icons ------------------------------------------------------------------
ICONS = {}


def icon(name, family, size=288, height=None):
    def register(fn):
        ICONS[name] = (family, size, height, fn)
        return fn
    return register


# lights
@icon("areaLight", "light")
def _(ic):
    glow = ic.radial(144, 150, 140, [(0, ic.light), (0.6, ic.accent), (1, ic.accent, 0)])
    ic.circle(144, 150, 138, fill=glow)
    ic.rect(54, 96, 180, 108, rx=16, fill=ic.light, stroke=GLYPH)
    ic.line(84, 150, 204, 150, stroke=ic.accent, sw=14)


@icon("pointLight", "light")
def _(ic):
    rays(ic, 144, 120, 92, 124, 7, start=-180 + 22.5)
    bulb(ic, 144, 120, 72)


@icon("spotLight", "light")
def _(ic):
    beam = ic.linear(0, 70, 0, 250, [(0, ic.light, 0.95), (1, ic.accent, 0.15)])
    ic.poly([(116, 84), (172, 84), (250, 238), (38, 238)], fill=beam)
    ic.ellipse(144, 238, 108, 22, fill=ic.accent, stroke=GLYPH, sw=12)
    ic.path("M100 30H188L174 86H114Z", fill=SHADE, stroke=GLYPH)
    ic.line(120, 86, 168, 86, stroke=ic.light, sw=12)


@icon("directionalLight", "light")
def _(ic):
    for y in (70, 144, 218):
        arrow(ic, 40, y - 30, 214, y + 30, stroke=ic.accent)
    ic.line(248, 40, 248, 248, stroke=GLYPH)


@icon("light", "light")
def _(ic):
    bulb(ic, 144, 130, 86)
    ic.path(arc_path(144, 118, 44, 200, 290), stroke=WHITE, sw=14)


@icon("emitter", "light")
def _(ic):
    ic.rect(44, 150, 200, 96, rx=18, fill=ic.accent, stroke=GLYPH)
    for x in (84, 144, 204):
        ic.line(x, 126, x, 46, stroke=ic.accent)
    ic.line(44, 198, 244, 198, stroke=DARK, sw=10)


@icon("emitterProjector", "light")
def _(ic):
    ic.poly([(112, 144), (250, 60), (250, 228)], fill=ic.light, extra=' fill-opacity="0.55"')
    ic.rect(28, 104, 96, 80, rx=16, fill=ic.accent, stroke=GLYPH)
    ic.circle(124, 144, 22, fill=DARK, stroke=GLYPH, sw=12)
    ic.rect(212, 110, 36, 68, fill=WHITE, stroke=GLYPH, sw=12)


@icon("liveLights", "light")
def _(ic):
    bulb(ic, 114, 132, 66)
    ic.path(arc_path(144, 132, 112, -50, 50), stroke=ic.accent)
    ic.path(arc_path(144, 132, 80, -40, 40), stroke=ic.accent)


@icon("sun", "light")
def _(ic):
    sun_disc(ic, 144, 144, 62, 10)


@icon("skyDome", "light")
def _(ic):
    sky = ic.linear(0, 88, 0, 200, [(0, "#7FB7F0"), (1, ic.light)])
    dome(ic, sky)
    ic.circle(196, 130, 26, fill=ic.accent, stroke=GLYPH, sw=12)


@icon("imageDome", "light")
def _(ic):
    dome(ic, ic.light)
    ic.poly([(70, 200), (118, 130), (160, 200)], fill=FAMILY["texture"][0], stroke=GLYPH, sw=12)
    ic.circle(190, 140, 20, fill=ic.accent, stroke=GLYPH, sw=12)


@icon("environment", "light")
def _(ic):
    ic.circle(144, 144, 110, fill=ic.light, stroke=GLYPH)
    ic.ellipse(144, 144, 110, 40, stroke=ic.accent, sw=14)
    ic.ellipse(144, 144, 44, 110, stroke=ic.accent, sw=14)


@icon("disableDome", "light")
def _(ic):
    dome(ic, ic.light)
    ic.line(50, 250, 238, 40, stroke=FAMILY["remove"][0], sw=22)


@icon("temperature", "light")
def _(ic):
    ic.rect(116, 30, 56, 170, rx=28, fill=ic.light, stroke=GLYPH)
    ic.circle(144, 214, 44, fill=ic.accent, stroke=GLYPH)
    ic.rect(134, 100, 20, 110, fill=ic.accent)
    for y in (64, 100, 136):
        ic.line(190, y, 220, y, stroke=GLYPH, sw=12)


@icon("filterCaustics", "light")
def _(ic):
    ic.path("M36 60L144 200L252 60Z", fill=ic.light, stroke=GLYPH)
    for x in (96, 144, 192):
        ic.line(x, 40, x, 110, stroke=ic.accent, sw=14)
    ic.line(144, 200, 144, 252, stroke=ic.accent)


# materials
@icon("material", "material")
def _(ic):
    # The generic preview ball: soft sheen and a contact shadow, no hard glint.
    ic.ellipse(144, 254, 84, 16, fill=DARK, extra=' fill-opacity="0.7"')
    ball(ic, 144, 134, 96)
    sheen = ic.radial(108, 96, 52, [(0, WHITE, 0.9), (1, WHITE, 0)])
    ic.circle(108, 96, 52, fill=sheen)


@icon("lambert", "material")
def _(ic):
    ic.circle(144, 144, 100, fill=ic.accent, stroke=GLYPH)
    ic.path("M144 44A100 100 0 0 1 144 244A60 100 0 0 0 144 44Z", fill=DARK, extra=' fill-opacity="0.5"')


@icon("orenNayar", "material")
def _(ic):
    ball(ic)
    for (x, y) in ((110, 100), (170, 90), (90, 160), (150, 150), (200, 170), (130, 210), (190, 220)):
        ic.circle(x, y, 9, fill=ic.light)


@icon("plastic", "material")
def _(ic):
    # Glossy: deep body colour with a crisp white band of reflected light.
    fill = ic.radial(110, 100, 150, [(0, ic.accent), (0.6, "#2F6DB0"), (1, DARK)])
    ic.circle(144, 144, 100, fill=fill, stroke=GLYPH)
    ic.path(arc_path(144, 144, 70, 186, 264), stroke=WHITE, sw=30)
    ic.circle(196, 190, 12, fill=WHITE)


@icon("metal", "material")
def _(ic):
    steel = ic.linear(44, 44, 244, 244, [(0, WHITE), (0.35, "#9AA3AD"), (0.5, "#4A5058"), (0.7, "#C9CED4"), (1, DARK)])
    ic.circle(144, 144, 100, fill=steel, stroke=GLYPH)


@icon("conductor", "material")
def _(ic):
    ball(ic)
    ic.path("M160 50L100 156H146L124 240L196 124H150Z", fill=WHITE, stroke=DARK, sw=8)


@icon("dielectric", "material")
def _(ic):
    ic.rect(30, 150, 228, 100, rx=12, fill=ic.light, stroke=GLYPH, extra=' fill-opacity="0.8"')
    ic.line(60, 40, 144, 150, stroke=ic.accent)
    ic.line(144, 150, 186, 244, stroke=ic.accent)


@icon("glass", "material")
def _(ic):
    ic.path("M84 40H204C204 110 184 150 144 156C104 150 84 110 84 40Z", fill=ic.light, stroke=GLYPH)
    ic.path("M92 92H196C190 130 172 148 144 152C116 148 98 130 92 92Z", fill=ic.accent)
    ic.line(144, 156, 144, 232)
    ic.line(96, 244, 192, 244)


@icon("water", "material")
def _(ic):
    ic.path("M144 34C184 100 226 140 226 186A82 82 0 0 1 62 186C62 140 104 100 144 34Z", fill=ic.accent, stroke=GLYPH)
    ic.path(arc_path(144, 186, 50, 100, 170), stroke=WHITE, sw=14)


@icon("ceramic", "material")
def _(ic):
    ic.path("M104 40H184V70C236 100 236 206 184 246H104C52 206 52 100 104 70Z", fill=ic.accent, stroke=GLYPH)
    ic.line(80, 150, 208, 150, stroke=WHITE, sw=14)


@icon("carPaint", "material")
def _(ic):
    ic.path("M28 186V150L70 142L108 96H196L238 142L262 150V186Z", fill=ic.accent, stroke=GLYPH)
    ic.path("M124 110H186L210 140H112Z", fill=ic.light)
    ic.circle(86, 192, 28, fill=DARK, stroke=GLYPH)
    ic.circle(206, 192, 28, fill=DARK, stroke=GLYPH)


@icon("flakes", "material")
def _(ic):
    ball(ic)
    for (x, y, s) in ((112, 96, 20), (178, 128, 16), (120, 184, 14), (190, 200, 12), (82, 146, 10)):
        ic.poly([(x, y - s), (x + s * 0.6, y), (x, y + s), (x - s * 0.6, y)], fill=WHITE)


@icon("sheet", "material")
def _(ic):
    ic.path(sheet_path(144), fill=ic.accent, stroke=GLYPH)


@icon("complexSheet", "material")
def _(ic):
    ic.path(sheet_path(116), fill=ic.light, stroke=GLYPH)
    ic.path(sheet_path(176), fill=ic.accent, stroke=GLYPH)


@icon("layer", "material")
def _(ic):
    layers(ic, 3, 100, 44, [ic.light, ic.accent, DARK])


@icon("complexLayer", "material")
def _(ic):
    # The layer stack, smaller, with the settings badge the complex material wears.
    fills = [ic.light, ic.accent, DARK]
    for i in range(2, -1, -1):
        y = 80 + i * 38
        ic.poly([(120, y - 42), (214, y), (120, y + 42), (26, y)], fill=fills[i], stroke=GLYPH, sw=14)
    badge(ic, lambda x, y, r: (ic.circle(x, y, r * 0.38, stroke=ic.light, sw=12),
                               rays(ic, x, y, r * 0.45, r * 0.7, 6, stroke=ic.light, sw=12)))


@icon("layeredConductor", "material")
def _(ic):
    steel = ic.linear(32, 0, 256, 0, [(0, WHITE), (0.45, "#9AA3AD"), (0.6, "#4A5058"), (1, "#C9CED4")])
    layers(ic, 2, 110, 52, [ic.light, steel])


@icon("layeredDielectric", "material")
def _(ic):
    layers(ic, 2, 110, 52, [ic.light, ic.accent])
    ic.line(110, 30, 144, 110, stroke=WHITE, sw=12)
    ic.line(144, 110, 164, 170, stroke=WHITE, sw=12)


@icon("stackMaterial", "material")
def _(ic):
    for i, y in enumerate((210, 160, 110)):
        ic.ellipse(144, y, 100, 34, fill=(DARK, ic.accent, ic.light)[i], stroke=GLYPH)
    ic.ellipse(144, 70, 100, 34, fill=WHITE, stroke=GLYPH)


@icon("blendMaterial", "material")
def _(ic):
    ic.circle(110, 144, 80, fill=ic.accent, stroke=GLYPH)
    ic.circle(178, 144, 80, fill=ic.light, stroke=GLYPH, extra=' fill-opacity="0.85"')


@icon("complexMaterial", "material")
def _(ic):
    ball(ic, 130, 130, 90)
    badge(ic, lambda x, y, r: (ic.circle(x, y, r * 0.38, stroke=ic.light, sw=12),
                               rays(ic, x, y, r * 0.45, r * 0.7, 6, stroke=ic.light, sw=12)))


@icon("complexIor", "material")
def _(ic):
    ic.poly([(144, 40), (250, 230), (38, 230)], fill=ic.light, stroke=GLYPH)
    ic.line(20, 150, 116, 130, stroke=WHITE)
    ic.line(116, 130, 180, 150, stroke=ic.accent)
    ic.line(180, 150, 270, 200, stroke=ic.accent)


@icon("nullMaterial", "material")
def _(ic):
    ic.circle(144, 144, 100, stroke=GLYPH, extra=' stroke-dasharray="30 26"')
    ic.line(74, 214, 214, 74, stroke=ic.accent)


@icon("pbr", "material")
def _(ic):
    for i, (x, y) in enumerate(((30, 30), (100, 30), (30, 100))):
        ic.rect(x, y, 62, 62, rx=10, fill=(FAMILY["texture"][0], ic.light, SHADE)[i], stroke=GLYPH, sw=10)
    ball(ic, 174, 174, 90)
    highlight(ic, 174, 174, 90)


@icon("principled", "material")
def _(ic):
    ball(ic, 130, 130, 90)
    badge(ic, lambda x, y, r: [ic.line(x - r * 0.5, y + d, x + r * 0.5, y + d, stroke=ic.light, sw=10)
                               for d in (-r * 0.35, 0, r * 0.35)])


@icon("quickMaterial", "material")
def _(ic):
    ball(ic, 130, 130, 90)
    badge(ic, lambda x, y, r: ic.path("M%s %sL%s %sH%sL%s %sL%s %sH%sZ" % (
        num(x + 8), num(y - r * 0.7), num(x - r * 0.4), num(y + 6), num(x - 2), num(x - 10), num(y + r * 0.7),
        num(x + r * 0.4), num(y - 6), num(x + 2)), fill=FAMILY["light"][0]))


@icon("scattering", "material")
def _(ic):
    ic.circle(144, 144, 104, fill=ic.light, stroke=GLYPH, extra=' fill-opacity="0.6"')
    for (x1, y1, x2, y2) in ((144, 144, 84, 90), (144, 144, 210, 110), (144, 144, 110, 214), (144, 144, 204, 196)):
        arrow(ic, x1, y1, x2, y2, stroke=ic.accent, sw=14, head=24)
    ic.circle(144, 144, 14, fill=DARK)


@icon("subsurface", "material")
def _(ic):
    inner = ic.radial(144, 170, 110, [(0, WHITE), (0.5, ic.light), (1, ic.accent)])
    ic.rect(30, 110, 228, 140, rx=18, fill=inner, stroke=GLYPH)
    ic.path("M70 40L100 110C120 180 168 180 188 110L218 40", stroke=DARK, sw=14)


@icon("thinFilm", "material")
def _(ic):
    film = ic.linear(60, 60, 228, 228, [(0, ic.light), (0.5, "#C8A6F0"), (1, FAMILY["texture"][1])])
    ic.circle(144, 144, 104, fill=film, stroke=GLYPH)
    ic.path(arc_path(144, 144, 72, 200, 260), stroke=WHITE, sw=14)


@icon("uber", "material")
def _(ic):
    ball(ic)
    star = [(144 + (40 if k % 2 == 0 else 17) * math.cos(math.radians(-90 + 36 * k)),
             144 + (40 if k % 2 == 0 else 17) * math.sin(math.radians(-90 + 36 * k))) for k in range(10)]
    ic.poly(star, fill=WHITE)


@icon("urethane", "material")
def _(ic):
    ic.circle(144, 144, 118, fill=ic.light, stroke=GLYPH, sw=10, extra=' fill-opacity="0.5"')
    ball(ic, 144, 144, 86)
    highlight(ic, 144, 144, 110, 0.18)


@icon("polypropylene", "material")
def _(ic):
    ic.path("M120 30H168V62C206 80 212 110 212 140V236C212 248 202 256 190 256H98C86 256 76 248 76 236V140C76 110 82 80 120 62Z",
            fill=ic.light, stroke=GLYPH)
    ic.rect(76, 150, 136, 60, fill=ic.accent)


@icon("volumetricMaterial", "material")
def _(ic):
    ic.path("M70 210A50 50 0 0 1 72 112A66 66 0 0 1 196 96A56 56 0 0 1 216 210Z", fill=ic.light, stroke=GLYPH)
    for (x, y) in ((110, 170), (150, 140), (180, 180), (130, 200)):
        ic.circle(x, y, 10, fill=ic.accent)


# textures
@icon("texture", "texture")
def _(ic):
    ic.rect(36, 36, 216, 216, rx=22, fill=ic.light, stroke=GLYPH)
    ic.poly([(60, 226), (130, 120), (180, 190), (206, 160), (236, 226)], fill=ic.accent)
    ic.circle(196, 92, 22, fill=FAMILY["light"][0])


@icon("fileTexture", "texture")
def _(ic):
    ic.path("M60 28H178L232 82V260H60Z", fill=ic.light, stroke=GLYPH)
    ic.path("M178 28V82H232", stroke=GLYPH)
    ic.poly([(84, 232), (124, 160), (156, 206), (176, 180), (208, 232)], fill=ic.accent)


@icon("checker", "texture")
def _(ic):
    checker_grid(ic, 40, 40, 208, 4, ic.accent, ic.light)


@icon("grid", "texture")
def _(ic):
    ic.rect(40, 40, 208, 208, rx=10, fill=ic.light, stroke=GLYPH)
    for k in (92, 144, 196):
        ic.line(k, 40, k, 248, stroke=ic.accent, sw=12)
        ic.line(40, k, 248, k, stroke=ic.accent, sw=12)


@icon("noise", "texture")
def _(ic):
    ic.rect(36, 36, 216, 216, rx=22, fill=ic.light, stroke=GLYPH)
    for (x, y, r) in ((80, 80, 16), (150, 70, 10), (210, 96, 20), (100, 150, 22), (176, 160, 14), (70, 214, 12),
                      (140, 214, 18), (214, 212, 10), (226, 150, 8)):
        ic.circle(x, y, r, fill=ic.accent)


@icon("voronoi", "texture")
def _(ic):
    ic.rect(36, 36, 216, 216, rx=22, fill=ic.light, stroke=GLYPH)
    ic.poly([(36, 130), (110, 110), (150, 36)], closed=False, stroke=ic.accent, sw=14)
    ic.poly([(110, 110), (140, 190), (252, 160)], closed=False, stroke=ic.accent, sw=14)
    ic.poly([(140, 190), (100, 252)], closed=False, stroke=ic.accent, sw=14)
    ic.poly([(252, 160), (200, 90), (150, 36)], closed=False, stroke=ic.accent, sw=14)
    ic.line(200, 90, 110, 110, stroke=ic.accent, sw=14)


@icon("colorRamp", "texture")
def _(ic):
    ramp = ic.linear(36, 0, 252, 0, [(0, DARK), (0.5, ic.accent), (1, WHITE)])
    ic.rect(36, 90, 216, 80, rx=14, fill=ramp, stroke=GLYPH)
    for x in (60, 144, 228):
        ic.poly([(x, 190), (x + 18, 222), (x - 18, 222)], fill=GLYPH)


@icon("bumpMap", "texture")
def _(ic):
    ic.path("M30 210C60 210 70 110 110 110S150 200 180 200S220 130 258 130V250H30Z", fill=ic.accent, stroke=GLYPH)


@icon("normalMap", "texture")
def _(ic):
    ic.path("M30 200C80 200 100 140 144 140S210 200 258 200", stroke=GLYPH)
    for (x, y, a) in ((60, 196, -70), (144, 140, -90), (228, 196, -110)):
        arrow(ic, x, y, x + 80 * math.cos(math.radians(a)), y + 80 * math.sin(math.radians(a)), stroke=ic.accent,
              sw=14, head=24)


@icon("thicknessMap", "texture")
def _(ic):
    ic.path("M30 120C90 80 200 80 258 120V190C200 230 90 230 30 190Z", fill=ic.light, stroke=GLYPH)
    arrow(ic, 144, 160, 144, 96, stroke=DARK, sw=12, head=20)
    arrow(ic, 144, 160, 144, 224, stroke=DARK, sw=12, head=20)


@icon("scratches", "texture")
def _(ic):
    ic.rect(36, 36, 216, 216, rx=22, fill=ic.light, stroke=GLYPH)
    for (x1, y1, x2, y2) in ((70, 90, 200, 70), (60, 150, 226, 120), (90, 210, 220, 180), (120, 110, 180, 230)):
        ic.line(x1, y1, x2, y2, stroke=ic.accent, sw=10)


@icon("texform", "texture")
def _(ic):
    ic.rect(40, 60, 150, 150, rx=10, stroke=SHADE, extra=' stroke-dasharray="20 16"')
    ic.poly([(110, 100), (250, 80), (230, 230), (96, 246)], fill=ic.light, stroke=GLYPH)
    ic.path(arc_path(120, 120, 70, 180, 265), stroke=ic.accent, sw=14)


@icon("triplanar", "texture")
def _(ic):
    cube(ic, 144, 150, 104, fills=(ic.light, ic.accent, "#3E9A4B"))
    ic.line(144, 46, 144, 8, stroke=GLYPH, sw=12)


@icon("bevel", "texture")
def _(ic):
    ic.path("M40 250V120Q40 40 120 40H250", stroke=ic.accent, sw=28)
    ic.path("M40 250V40H250", stroke=SHADE, sw=10, extra=' stroke-dasharray="16 14"')


@icon("grass", "texture")
def _(ic):
    for (x, h, lean) in ((70, 150, -20), (110, 200, -8), (150, 170, 6), (190, 210, 14), (228, 140, 24)):
        ic.path("M%s 250Q%s %s %s %s" % (num(x - 10), num(x), num(250 - h * 0.6), num(x + lean), num(250 - h)),
                stroke=ic.accent, sw=16)
    ic.line(30, 252, 258, 252)


# geometry
@icon("geometry", "geometry")
def _(ic):
    cube(ic, 120, 150, 80)
    ic.circle(208, 96, 46, fill=ic.light, stroke=GLYPH)


@icon("cube", "geometry")
def _(ic):
    cube(ic, 144, 150, 104)


@icon("sphere", "geometry")
def _(ic):
    # Shaded like the cube and cylinder, with an equator and meridian for shape.
    side = ic.linear(44, 0, 244, 0, [(0, ic.light), (0.5, ic.accent), (1, DARK)])
    ic.circle(144, 144, 100, fill=side)
    ic.ellipse(144, 144, 100, 34, stroke=DARK, sw=10)
    ic.ellipse(144, 144, 40, 100, stroke=DARK, sw=10)
    ic.circle(144, 144, 100, stroke=GLYPH)


@icon("cylinder", "geometry")
def _(ic):
    side = ic.linear(64, 0, 224, 0, [(0, ic.light), (0.5, ic.accent), (1, DARK)])
    ic.path("M64 70V218A80 28 0 0 0 224 218V70Z", fill=side, stroke=GLYPH)
    ic.ellipse(144, 70, 80, 28, fill=ic.light, stroke=GLYPH)


@icon("disk", "geometry")
def _(ic):
    ic.ellipse(144, 150, 116, 60, fill=ic.accent, stroke=GLYPH)


@icon("plane", "geometry")
def _(ic):
    ic.poly([(70, 80), (262, 80), (218, 208), (26, 208)], fill=ic.accent, stroke=GLYPH)


@icon("groundPlane", "geometry")
def _(ic):
    ic.poly([(70, 150), (262, 150), (218, 236), (26, 236)], fill=ic.accent, stroke=GLYPH)
    ball(ic, 144, 110, 48, base=ic.light)


@icon("grassPlane", "geometry")
def _(ic):
    ic.poly([(70, 170), (262, 170), (218, 244), (26, 244)], fill=ic.accent, stroke=GLYPH)
    for (x, lean) in ((96, -14), (144, 0), (192, 14)):
        ic.path("M%s 190Q%s 130 %s 60" % (num(x), num(x), num(x + lean)), stroke=FAMILY["texture"][0], sw=16)


@icon("clipPlane", "geometry")
def _(ic):
    ic.path("M144 44A100 100 0 0 0 144 244Z", fill=ic.accent, stroke=GLYPH)
    ic.line(160, 26, 160, 262, stroke=FAMILY["remove"][0], sw=16)
    ic.path("M176 44A100 100 0 0 1 176 244", stroke=SHADE, sw=12, extra=' stroke-dasharray="18 16"')


@icon("mesh", "geometry")
def _(ic):
    # A triangulated patch seen at an angle.
    top = [(92, 70), (150, 70), (208, 70), (266, 70)]
    bottom = [(22, 218), (100, 218), (178, 218), (256, 218)]
    ic.poly([top[0], top[3], bottom[3], bottom[0]], fill=ic.accent, stroke=GLYPH)
    for k in (1, 2):
        ic.line(top[k][0], top[k][1], bottom[k][0], bottom[k][1], stroke=GLYPH, sw=12)
    for k in range(3):
        ic.line(top[k + 1][0], top[k + 1][1], bottom[k][0], bottom[k][1], stroke=GLYPH, sw=12)
    ic.line(57, 144, 261, 144, stroke=GLYPH, sw=12)


@icon("polygon", "geometry")
def _(ic):
    ic.poly([(144, 34), (254, 114), (212, 244), (76, 244), (34, 114)], fill=ic.accent, stroke=GLYPH)
    for (x, y) in ((144, 34), (254, 114), (212, 244), (76, 244), (34, 114)):
        ic.circle(x, y, 14, fill=WHITE)


@icon("subdivision", "geometry")
def _(ic):
    ic.rect(48, 48, 192, 192, stroke=SHADE, sw=12, extra=' stroke-dasharray="18 14"')
    ic.rect(64, 64, 160, 160, rx=70, fill=ic.accent, stroke=GLYPH)


@icon("instancer", "geometry")
def _(ic):
    for (x, y) in ((92, 92), (196, 92), (92, 196), (196, 196)):
        cube(ic, x, y + 6, 42, sw=10)


@icon("xform", "geometry")
def _(ic):
    for (x2, y2) in ((144, 30), (258, 144), (144, 258), (30, 144)):
        arrow(ic, 144, 144, x2, y2, stroke=ic.light, sw=16, head=28)
    ic.circle(144, 144, 24, fill=ic.accent, stroke=GLYPH, sw=12)


@icon("location", "geometry")
def _(ic):
    ic.path("M144 256C110 200 64 150 64 110A80 80 0 0 1 224 110C224 150 178 200 144 256Z", fill=ic.accent, stroke=GLYPH)
    ic.circle(144, 110, 28, fill=DARK)


@icon("path", "geometry")
def _(ic):
    ic.path("M50 230C50 150 130 200 144 144S230 120 238 58", stroke=ic.light, sw=16, extra=' stroke-dasharray="24 18"')
    ic.circle(50, 230, 22, fill=ic.accent, stroke=GLYPH, sw=12)
    ic.circle(238, 58, 22, fill=ic.accent, stroke=GLYPH, sw=12)


# camera, lens and image
@icon("camera", "camera")
def _(ic):
    camera_body(ic, 144, 150)


@icon("lens", "camera")
def _(ic):
    # Parallel rays brought to one focus.
    for y in (92, 144, 196):
        ic.line(20, y, 130, y, stroke=ic.accent, sw=12)
        ic.line(158, y, 262, 144, stroke=ic.accent, sw=12)
    lens_shape(ic, 144, 144, 118, 44, ic.light)
    ic.circle(262, 144, 10, fill=WHITE)


@icon("lensFilter", "camera")
def _(ic):
    ic.circle(144, 144, 108, fill=ic.light, stroke=GLYPH)
    ic.circle(144, 144, 74, fill=ic.accent, stroke=GLYPH, sw=12)
    ic.path(arc_path(144, 144, 50, 190, 260), stroke=WHITE, sw=14)


@icon("sensor", "camera")
def _(ic):
    ic.rect(60, 60, 168, 168, rx=14, fill=ic.accent, stroke=GLYPH)
    ic.rect(100, 100, 88, 88, rx=6, fill=DARK)
    for k in (96, 144, 192):
        for (x1, y1, x2, y2) in ((k, 60, k, 30), (k, 228, k, 258), (60, k, 30, k), (228, k, 258, k)):
            ic.line(x1, y1, x2, y2, stroke=GLYPH, sw=12)


@icon("tonemapping", "camera")
def _(ic):
    ic.rect(36, 36, 216, 216, rx=20, fill=ic.light, stroke=GLYPH)
    ic.path("M60 228C120 228 110 72 228 60", stroke=ic.accent, sw=20)


@icon("postEffect", "camera")
def _(ic):
    ic.rect(36, 60, 216, 168, rx=20, fill=ic.light, stroke=GLYPH)
    glare = ic.radial(144, 144, 80, [(0, WHITE), (0.4, ic.accent), (1, ic.accent, 0)])
    ic.circle(144, 144, 80, fill=glare)
    rays(ic, 144, 144, 30, 76, 4, start=45, stroke=WHITE, sw=10)


@icon("renderPass", "camera")
def _(ic):
    for i, c in enumerate((DARK, ic.accent, ic.light)):
        o = i * 38
        ic.rect(40 + o, 40 + o, 150, 150, rx=14, fill=c, stroke=GLYPH)


@icon("renderFlags", "camera")
def _(ic):
    ic.line(70, 40, 70, 256)
    ic.path("M70 48H226L196 98L226 148H70Z", fill=ic.accent, stroke=GLYPH)


@icon("region", "camera")
def _(ic):
    ic.rect(30, 50, 228, 188, rx=14, fill=ic.light, stroke=GLYPH)
    ic.rect(96, 96, 120, 96, fill=ic.accent, stroke=DARK, sw=10, extra=' stroke-dasharray="16 12"')


@icon("settings", "camera")
def _(ic):
    teeth = []
    for k in range(16):
        r = 112 if (k // 2) % 2 == 0 else 84
        a = math.radians(k * 22.5 + 11.25)
        teeth.append((144 + r * math.cos(a), 144 + r * math.sin(a)))
    ic.poly(teeth, fill=ic.accent, stroke=GLYPH)
    ic.circle(144, 144, 34, fill=DARK, stroke=GLYPH)


# values and maths
@icon("maths", "value")
def _(ic):
    ic.rect(36, 36, 216, 216, rx=24, fill=DARK, stroke=GLYPH)
    ic.line(144, 36, 144, 252, stroke=GLYPH, sw=10)
    ic.line(36, 144, 252, 144, stroke=GLYPH, sw=10)
    ic.line(68, 90, 112, 90, stroke=ic.accent)
    ic.line(90, 68, 90, 112, stroke=ic.accent)
    ic.line(176, 90, 220, 90, stroke=ic.accent)
    ic.line(178, 176, 218, 216, stroke=ic.accent)
    ic.line(218, 176, 178, 216, stroke=ic.accent)
    ic.line(68, 186, 112, 186, stroke=ic.accent)
    ic.line(68, 206, 112, 206, stroke=ic.accent)


@icon("number", "value")
def _(ic):
    digit_hash(ic, 144, 144, 96, ic.accent)


@icon("percent", "value")
def _(ic):
    ic.circle(88, 88, 40, stroke=ic.accent)
    ic.circle(200, 200, 40, stroke=ic.accent)
    ic.line(220, 60, 68, 228, stroke=GLYPH)


@icon("string", "value")
def _(ic):
    ic.rect(30, 70, 228, 148, rx=24, stroke=GLYPH)
    ic.line(92, 110, 92, 180, stroke=ic.accent)
    ic.line(64, 110, 120, 110, stroke=ic.accent)
    ic.line(156, 144, 222, 144, stroke=ic.accent)
    ic.line(156, 180, 200, 180, stroke=ic.accent)


@icon("color", "value")
def _(ic):
    for (x, y, c) in ((112, 112, "#E0584F"), (176, 112, "#5CC46A"), (144, 170, "#4F9BE8")):
        ic.circle(x, y, 68, fill=c, stroke=GLYPH, extra=' fill-opacity="0.85"')


@icon("colorBlend", "value")
def _(ic):
    ic.circle(104, 144, 76, fill="#E0584F", stroke=GLYPH)
    ic.circle(184, 144, 76, fill="#4F9BE8", stroke=GLYPH, extra=' fill-opacity="0.75"')


@icon("randomColor", "value")
def _(ic):
    ic.rect(40, 40, 208, 208, rx=40, fill=WHITE, stroke=GLYPH)
    for (x, y, c) in ((96, 96, "#E0584F"), (192, 96, "#5CC46A"), (144, 144, "#F5B83D"), (96, 192, "#4F9BE8"),
                      (192, 192, "#A77BE0")):
        ic.circle(x, y, 20, fill=c)


@icon("randomNumber", "value")
def _(ic):
    ic.rect(40, 40, 208, 208, rx=40, fill=ic.accent, stroke=GLYPH)
    for (x, y) in ((92, 92), (196, 92), (144, 144), (92, 196), (196, 196)):
        ic.circle(x, y, 20, fill=WHITE)


@icon("rampInOut", "value")
def _(ic):
    # A smooth step plotted on axes, filled beneath so the S shape carries at small sizes.
    ic.path("M40 232C140 232 148 60 248 60V248H40Z", fill=ic.light, extra=' fill-opacity="0.45"')
    ic.line(40, 248, 248, 248, stroke=SHADE, sw=12)
    ic.line(40, 248, 40, 40, stroke=SHADE, sw=12)
    ic.path("M40 232C140 232 148 60 248 60", stroke=ic.accent, sw=24)


@icon("rgbXform", "value")
def _(ic):
    for i, c in enumerate(("#E0584F", "#5CC46A", "#4F9BE8")):
        y = 70 + i * 74
        ic.rect(36, y - 22, 120, 44, rx=12, fill=c)
        arrow(ic, 176, y, 252, y, stroke=GLYPH, sw=14, head=22)


@icon("scalarToVector", "value")
def _(ic):
    ic.circle(70, 144, 34, fill=ic.accent, stroke=GLYPH)
    for y in (60, 144, 228):
        ic.line(104, 144, 200, y, stroke=GLYPH, sw=12)
        ic.rect(200, y - 24, 48, 48, rx=10, fill=ic.light, stroke=GLYPH, sw=12)


@icon("vectorToScalar", "value")
def _(ic):
    for y in (60, 144, 228):
        ic.rect(40, y - 24, 48, 48, rx=10, fill=ic.light, stroke=GLYPH, sw=12)
        ic.line(88, y, 184, 144, stroke=GLYPH, sw=12)
    ic.circle(218, 144, 34, fill=ic.accent, stroke=GLYPH)


@icon("dir", "value")
def _(ic):
    ic.circle(144, 144, 110, stroke=SHADE, sw=12)
    arrow(ic, 100, 188, 210, 78, stroke=ic.accent, sw=20, head=44)


@icon("dateTime", "value")
def _(ic):
    ic.rect(36, 52, 216, 200, rx=20, fill=WHITE, stroke=GLYPH)
    ic.rect(36, 52, 216, 56, rx=20, fill=ic.accent)
    for (x, y) in ((84, 150), (144, 150), (204, 150), (84, 206), (144, 206)):
        ic.rect(x - 18, y - 16, 36, 32, rx=6, fill=SHADE)
    ic.line(90, 30, 90, 76)
    ic.line(198, 30, 198, 76)


@icon("timeSpan", "value")
def _(ic):
    ic.path("M70 36H218M70 252H218M84 36C84 110 204 110 204 144S84 178 84 252M204 36C204 110 84 110 84 144S204 178 204 252",
            stroke=GLYPH)
    ic.path("M110 232C130 200 158 200 178 232Z", fill=ic.accent)
    ic.path("M114 84H174C164 104 124 104 114 84Z", fill=ic.accent)


@icon("spd", "value")
def _(ic):
    # Power per wavelength: bars coloured from violet to red.
    colours = ("#7A4FE0", "#4F9BE8", "#3CC1B5", "#5CC46A", "#F5D23D", "#F08A3C", "#E0584F")
    heights = (70, 150, 190, 120, 160, 100, 130)
    for i, (c, h) in enumerate(zip(colours, heights)):
        ic.rect(44 + i * 30, 240 - h, 24, h, rx=4, fill=c)
    ic.line(32, 248, 256, 248, stroke=GLYPH, sw=12)


@icon("spectrum", "value")
def _(ic):
    bands = ic.linear(36, 0, 252, 0, [(0, "#7A4FE0"), (0.2, "#4F9BE8"), (0.4, "#5CC46A"), (0.6, "#F5D23D"),
                                      (0.8, "#F08A3C"), (1, "#E0584F")])
    ic.rect(36, 86, 216, 116, rx=16, fill=bands, stroke=GLYPH)


# editor actions and states
def close_cross(ic, plate, cross, ring=GLYPH):
    ic.circle(112, 112, 92, fill=plate, stroke=ring, sw=14)
    ic.line(76, 76, 148, 148, stroke=cross, sw=22)
    ic.line(148, 76, 76, 148, stroke=cross, sw=22)


@icon("closeNormal", "editor", 224)
def _(ic):
    close_cross(ic, "#4A5058", GLYPH)


@icon("closeHovered", "remove", 224)
def _(ic):
    close_cross(ic, ic.accent, WHITE, WHITE)


@icon("closePressed", "remove", 224)
def _(ic):
    close_cross(ic, "#A8332C", ic.light, ic.light)


@icon("closeDisabled", "editor", 224)
def _(ic):
    close_cross(ic, "#33373D", "#6A7079", "#6A7079")


@icon("remove", "remove", 224)
def _(ic):
    ic.rect(56, 64, 112, 136, rx=14, fill=ic.accent, stroke=GLYPH, sw=14)
    ic.line(36, 56, 188, 56, stroke=GLYPH, sw=16)
    ic.line(90, 30, 134, 30, stroke=GLYPH, sw=16)
    for x in (88, 112, 136):
        ic.line(x, 96, x, 170, stroke=WHITE, sw=12)


@icon("copy", "editor")
def _(ic):
    ic.rect(40, 40, 150, 170, rx=18, fill=SHADE, stroke=GLYPH)
    ic.rect(100, 80, 150, 170, rx=18, fill=ic.light, stroke=GLYPH)


@icon("export", "editor")
def _(ic):
    ic.path("M120 60H60V240H228V180", stroke=GLYPH)
    arrow(ic, 120, 168, 236, 52, stroke=FAMILY["value"][0], sw=20, head=46)


@icon("import", "editor")
def _(ic):
    ic.path("M168 60H228V240H60V180", stroke=GLYPH)
    arrow(ic, 236, 52, 120, 168, stroke=FAMILY["value"][0], sw=20, head=46)


@icon("cloneOne", "editor")
def _(ic):
    ic.rect(36, 84, 120, 120, rx=18, fill=SHADE, stroke=GLYPH)
    arrow(ic, 170, 144, 240, 144, stroke=FAMILY["value"][0], sw=16, head=26)


@icon("cloneAll", "editor")
def _(ic):
    for (x, y) in ((36, 52), (60, 92), (84, 132)):
        ic.rect(x, y, 100, 100, rx=16, fill=SHADE, stroke=GLYPH, sw=12)
    arrow(ic, 200, 144, 258, 144, stroke=FAMILY["value"][0], sw=16, head=26)


@icon("inherit", "editor")
def _(ic):
    ic.rect(92, 30, 104, 72, rx=16, fill=ic.light, stroke=GLYPH)
    ic.rect(30, 186, 104, 72, rx=16, fill=SHADE, stroke=GLYPH)
    ic.rect(154, 186, 104, 72, rx=16, fill=SHADE, stroke=GLYPH)
    ic.path("M144 102V144M82 186V144H206V186", stroke=GLYPH, sw=14)


@icon("visible", "editor")
def _(ic):
    eye(ic, 144, 144, True)


@icon("hidden", "editor")
def _(ic):
    eye(ic, 144, 144, False)


@icon("misc", "editor")
def _(ic):
    for x in (72, 144, 216):
        ic.circle(x, 144, 26, fill=ic.light, stroke=GLYPH, sw=12)


@icon("missing", "editor")
def _(ic):
    ic.rect(40, 40, 208, 208, rx=24, stroke=SHADE, extra=' stroke-dasharray="26 20"')
    ic.path("M108 116A36 36 0 1 1 158 150C148 156 144 164 144 178", stroke=FAMILY["light"][0], sw=22)
    ic.circle(144, 214, 13, fill=FAMILY["light"][0])


@icon("nodeHelp", "editor")
def _(ic):
    ic.circle(144, 144, 112, fill=FAMILY["material"][0], stroke=GLYPH)
    ic.path("M108 114A36 36 0 1 1 158 148C148 154 144 162 144 176", stroke=WHITE, sw=22)
    ic.circle(144, 212, 13, fill=WHITE)


@icon("tovra", "brand", 34, 50)
def _(ic):
    # A flame-like mark over a base bar: light passing through.
    ic.path("M17 3C25 13 30 20 30 28A13 13 0 0 1 4 28C4 20 9 13 17 3Z", fill=ic.accent)
    ic.path("M17 18C21 23 23 27 23 30A6 6 0 0 1 11 30C11 27 13 23 17 18Z", fill=ic.light)
    ic.rect(4, 44, 26, 4, rx=2, fill=SHADE)


# ---- the keys in the order the registry lists them --------------------------------------
KEYS = """areaLight tovra bevel blendMaterial bumpMap camera carPaint ceramic checker clipPlane cloneAll cloneOne
closeDisabled closeHovered closeNormal closePressed color colorBlend colorRamp complexIor complexLayer
complexMaterial complexSheet conductor copy cube cylinder dateTime dielectric dir directionalLight disableDome disk
emitter emitterProjector environment export fileTexture filterCaustics flakes geometry glass grass grassPlane grid
groundPlane hidden imageDome import inherit instancer lambert layer layeredConductor layeredDielectric lens lensFilter
light liveLights location material maths mesh metal misc missing nodeHelp noise normalMap nullMaterial number
orenNayar path pbr percent plane plastic pointLight polygon polypropylene postEffect principled quickMaterial
rampInOut randomColor randomNumber region remove renderFlags renderPass rgbXform scalarToVector scattering scratches
sensor settings sheet skyDome spd spectrum sphere spotLight stackMaterial string subdivision subsurface sun
temperature texform texture thicknessMap thinFilm timeSpan tonemapping triplanar uber urethane vectorToScalar
visible volumetricMaterial voronoi water xform""".split()


def main():
    missing = [k for k in KEYS if k not in ICONS]
    extra = [k for k in ICONS if k not in KEYS]
    if missing or extra or len(KEYS) != 123:
        sys.exit("icon set mismatch: missing %s, extra %s" % (missing, extra))
    os.makedirs(OUT, exist_ok=True)
    for name in KEYS:
        family, size, height, draw = ICONS[name]
        ic = Icon(name, family, size, height)
        draw(ic)
        with open(os.path.join(OUT, name + ".svg"), "w", encoding="utf-8", newline="\n") as f:
            f.write(ic.document())
    # The list the build embeds, in registry order.
    with open(os.path.join(HERE, "icons.cmake"), "w", encoding="utf-8", newline="\n") as f:
        f.write("# Written by make_icons.py: the built-in icons in registry order.\n")
        f.write("set(TOVRA_SVG_ICONS\n")
        for name in KEYS:
            f.write("  %s\n" % name)
        f.write(")\n")
    print("wrote %d icons to %s" % (len(KEYS), OUT))


if __name__ == "__main__":
    main()
