#!/usr/bin/env python3
"""Writes the companion artwork as SVG files: every layer of the fourteen
companions, the three shared effect pictures and the two reading-nook rooms.

Each companion layer is drawn in a 100 x 100 square and stacks over the others
(base, eyes, mouth, prop, blanket, effects), so the app can swap eyes for a
blink or a pose without redrawing the rest. Paper areas (pages, cards, notes)
use the placeholder colour #FE00FE, which the app replaces with the paper
colour of the light or the dark theme while it loads a picture.

Usage: make_companion_art.py OUTPUT_FOLDER
"""
import pathlib
import sys

PAPER = "#FE00FE"
INK = "#2B1B14"
BLUSH = "#E89A8C"
PARTS = ["base", "eyes_open", "eyes_look", "eyes_pleased", "eyes_closed", "mouth_rest", "mouth_pleased",
         "prop", "blanket", "fx_star", "fx_z", "glyph"]


class Look:
    """What sets one companion apart from the others."""

    def __init__(self, fur, shade, muzzle, inner, ears, eye_y=47, eye_dx=9, mouth_y=57, nose=INK, extra="",
                 face="", behind="", book="#6F3825", book_at=(50, 82)):
        self.fur, self.shade, self.muzzle, self.inner = fur, shade, muzzle, inner
        self.ears, self.eye_y, self.eye_dx, self.mouth_y = ears, eye_y, eye_dx, mouth_y
        self.nose, self.extra, self.face, self.behind = nose, extra, face, behind
        self.book, self.book_at = book, book_at


def tri_ears(fur, inner, spread=17, height=22, top=24):
    out = []
    for side in (-1, 1):
        x = 50 + side * spread
        out.append(f'<path d="M{x - side * 9} {top + 12} L{x + side * 2} {top - height + 12} L{x + side * 11} {top + 16} Z" '
                   f'fill="{fur}"/>')
        out.append(f'<path d="M{x - side * 5} {top + 11} L{x + side * 2} {top - height + 18} L{x + side * 7} {top + 13} Z" '
                   f'fill="{inner}"/>')
    return "".join(out)


def round_ears(fur, inner, spread=19, top=28, r=8):
    out = []
    for side in (-1, 1):
        x = 50 + side * spread
        out.append(f'<circle cx="{x}" cy="{top}" r="{r}" fill="{fur}"/>')
        out.append(f'<circle cx="{x}" cy="{top}" r="{r * 0.55:.1f}" fill="{inner}"/>')
    return "".join(out)


def long_ears(fur, inner):
    out = []
    for side in (-1, 1):
        x = 50 + side * 9
        out.append(f'<ellipse cx="{x}" cy="16" rx="6.5" ry="17" fill="{fur}" transform="rotate({side * 8} {x} 30)"/>')
        out.append(f'<ellipse cx="{x}" cy="17" rx="3.2" ry="12" fill="{inner}" transform="rotate({side * 8} {x} 30)"/>')
    return "".join(out)


def floppy_ears(fur):
    out = []
    for side in (-1, 1):
        x = 50 + side * 24
        out.append(f'<ellipse cx="{x}" cy="46" rx="7" ry="15" fill="{fur}" transform="rotate({side * -12} {x} 34)"/>')
    return "".join(out)


LOOKS = {
    "cat": Look("#E59A57", "#C97C3D", "#F6D8B8", "#F2B5A5", tri_ears("#E59A57", "#F2B5A5"),
                extra='<path d="M34 40 L39 41 M34 44 L39 44 M66 40 L61 41 M66 44 L61 44" stroke="#C97C3D" '
                      'stroke-width="1.6" stroke-linecap="round"/>'),
    "bear": Look("#9B6B43", "#7C5232", "#D9B48C", "#C99A70", round_ears("#9B6B43", "#C99A70"),
                 book="#33566E"),
    "fox": Look("#E07B39", "#B95E24", "#FBF1E6", "#3A2A22", tri_ears("#E07B39", "#3A2A22", spread=16, height=26),
                face='<path d="M26 52 Q38 50 50 62 Q62 50 74 52 Q70 70 50 72 Q30 70 26 52 Z" fill="#FBF1E6"/>',
                book="#4C6B3C"),
    "otter": Look("#8A6248", "#6E4B35", "#E4CDB4", "#6E4B35", round_ears("#8A6248", "#6E4B35", spread=21, top=32, r=5),
                  extra='<path d="M36 58 L28 56 M36 61 L28 62 M64 58 L72 56 M64 61 L72 62" stroke="#6E4B35" '
                        'stroke-width="1.2" stroke-linecap="round"/>', book="#9C3B32"),
    "rabbit": Look("#DCD5CC", "#BDB4A8", "#F4EFE9", "#F0B9B6", long_ears("#DCD5CC", "#F0B9B6"), nose="#D8837F",
                   extra='<circle cx="41" cy="47" r="6" fill="none" stroke="#5B4A3F" stroke-width="1.4"/>'
                         '<circle cx="59" cy="47" r="6" fill="none" stroke="#5B4A3F" stroke-width="1.4"/>'
                         '<path d="M47 47 L53 47" stroke="#5B4A3F" stroke-width="1.4"/>', book="#3F5A7A"),
    "dog": Look("#C89B6D", "#8F6642", "#EED9BF", "#8F6642", floppy_ears("#8F6642"), book="#B0472E"),
    "squirrel": Look("#B5651D", "#8C4A12", "#F1D2AE", "#E7A86B", tri_ears("#B5651D", "#E7A86B", spread=16, height=18),
                     behind='<path d="M72 96 Q96 76 86 50 Q80 34 70 42 Q84 56 70 80 Z" fill="#C77A33"/>',
                     book="#5C4A8A"),
    "dolphin": Look("#6FA3C7", "#4F84AA", "#D7E8F2", "#4F84AA", '<path d="M46 24 Q54 10 62 22 Z" fill="#4F84AA"/>',
                    eye_dx=11, mouth_y=60,
                    face='<ellipse cx="50" cy="60" rx="13" ry="8" fill="#D7E8F2"/>', book="#2F6B5E"),
    "hedgehog": Look("#8B6F4E", "#6A5238", "#EBD7BD", "#6A5238",
                     '<path d="M22 52 L18 40 L27 38 L24 27 L34 29 L35 18 L44 23 L50 13 L56 23 L65 18 L66 29 L76 27 '
                     'L73 38 L82 40 L78 52 Z" fill="#6A5238"/>',
                     face='<ellipse cx="50" cy="55" rx="18" ry="15" fill="#EBD7BD"/>', book="#7D3C5C"),
    "penguin": Look("#2F3640", "#1E232A", "#FBF8F2", "#1E232A", "", nose="#F0A23B", eye_dx=8,
                    face='<path d="M50 36 Q60 30 67 42 Q72 58 50 70 Q28 58 33 42 Q40 30 50 36 Z" fill="#FBF8F2"/>',
                    extra='<path d="M30 72 Q50 82 70 72 L68 80 Q50 88 32 80 Z" fill="#C8553D"/>', book="#3D6E8F"),
    "deer": Look("#B07A4B", "#8A5A32", "#EAD3B5", "#E8B79A", round_ears("#B07A4B", "#E8B79A", spread=24, top=36, r=6),
                 behind='<path d="M40 28 L34 10 M36 18 L28 14 M60 28 L66 10 M64 18 L72 14" stroke="#7A5A3C" '
                        'stroke-width="3" stroke-linecap="round" fill="none"/>',
                 extra='<circle cx="37" cy="37" r="1.6" fill="#F4E6D3"/><circle cx="63" cy="36" r="1.6" fill="#F4E6D3"/>',
                 book="#4A6A4A"),
    "mouse": Look("#A9A9B3", "#8C8C97", "#E7E5EA", "#F0B9B6", round_ears("#A9A9B3", "#F0B9B6", spread=22, top=28, r=12),
                  nose="#D8837F", book="#8A5A2B"),
    "raccoon": Look("#8C8C8C", "#5F5F5F", "#E8E6E2", "#3A3A3A", tri_ears("#8C8C8C", "#3A3A3A", spread=18, height=16),
                    face='<path d="M28 44 Q39 38 50 46 Q61 38 72 44 Q68 54 58 52 Q50 50 42 52 Q32 54 28 44 Z" '
                         'fill="#3A3A3A"/><circle cx="41" cy="47" r="4.6" fill="#E8E6E2"/>'
                         '<circle cx="59" cy="47" r="4.6" fill="#E8E6E2"/>',
                    extra='<path d="M70 80 L82 70 L86 78 L74 86 Z" fill="#E2B14C"/>'
                          '<circle cx="80" cy="76" r="3" fill="#FFE7A3"/>', book="#6D4C8F"),
    "sprout": Look("#C4704F", "#A1553A", "#D98A68", "#7FA65A", "", eye_y=70, eye_dx=8, mouth_y=78, nose="none",
                   book="#6F3825", book_at=(78, 86)),
}


def svg(body, view="0 0 100 100"):
    w, h = view.split()[2:]
    return (f'<svg xmlns="http://www.w3.org/2000/svg" version="1.2" baseProfile="tiny" width="{w}" height="{h}" '
            f'viewBox="{view}">{body}</svg>\n')


def head(a):
    return f'<ellipse cx="50" cy="48" rx="25" ry="23" fill="{a.fur}"/>'


def base(cid, a):
    if cid == "sprout":
        return ('<path d="M50 62 Q48 40 50 30" stroke="#5E8A3E" stroke-width="3" fill="none" stroke-linecap="round"/>'
                '<path d="M50 40 Q30 26 24 38 Q34 50 50 40 Z" fill="#7FA65A"/>'
                '<path d="M50 34 Q68 16 78 28 Q68 44 50 34 Z" fill="#8FB86A"/>'
                '<path d="M49 38 Q36 36 30 38" stroke="#5E8A3E" stroke-width="1" fill="none"/>'
                '<rect x="26" y="58" width="48" height="8" rx="3" fill="#A1553A"/>'
                '<path d="M30 64 L70 64 L65 100 L35 100 Z" fill="#C4704F"/>'
                f'<circle cx="38" cy="76" r="3.4" fill="{BLUSH}" fill-opacity="0.7"/>'
                f'<circle cx="62" cy="76" r="3.4" fill="{BLUSH}" fill-opacity="0.7"/>')
    body = f'<ellipse cx="50" cy="92" rx="30" ry="22" fill="{a.fur}"/>'
    belly = f'<ellipse cx="50" cy="94" rx="18" ry="14" fill="{a.muzzle}"/>'
    muzzle = "" if a.face else f'<ellipse cx="50" cy="57" rx="11" ry="8" fill="{a.muzzle}"/>'
    nose = "" if a.nose == "none" else f'<ellipse cx="50" cy="{a.mouth_y - 4}" rx="3" ry="2.2" fill="{a.nose}"/>'
    cheeks = (f'<circle cx="{50 - a.eye_dx - 5}" cy="{a.eye_y + 8}" r="3.4" fill="{BLUSH}" fill-opacity="0.55"/>'
              f'<circle cx="{50 + a.eye_dx + 5}" cy="{a.eye_y + 8}" r="3.4" fill="{BLUSH}" fill-opacity="0.55"/>')
    return a.behind + body + belly + a.ears + head(a) + a.face + muzzle + cheeks + nose + a.extra


def eye_points(a):
    return (50 - a.eye_dx, a.eye_y), (50 + a.eye_dx, a.eye_y)


def eyes(a, kind):
    out = []
    for x, y in eye_points(a):
        if kind == "open":
            out.append(f'<circle cx="{x}" cy="{y}" r="2.8" fill="{INK}"/><circle cx="{x + 1}" cy="{y - 1}" r="0.9" '
                       f'fill="#FFFFFF"/>')
        elif kind == "look":
            out.append(f'<circle cx="{x + 1.2}" cy="{y + 1.6}" r="2.8" fill="{INK}"/>'
                       f'<circle cx="{x + 2}" cy="{y + 0.8}" r="0.9" fill="#FFFFFF"/>')
        elif kind == "pleased":
            out.append(f'<path d="M{x - 3.2} {y + 1.2} Q{x} {y - 3.4} {x + 3.2} {y + 1.2}" stroke="{INK}" '
                       f'stroke-width="1.8" fill="none" stroke-linecap="round"/>')
        else:
            out.append(f'<path d="M{x - 3.2} {y} Q{x} {y + 2.8} {x + 3.2} {y}" stroke="{INK}" stroke-width="1.8" '
                       f'fill="none" stroke-linecap="round"/>')
    return "".join(out)


def mouth(a, pleased):
    y = a.mouth_y
    if pleased:
        return (f'<path d="M45 {y - 1} Q50 {y + 6} 55 {y - 1} Z" fill="{INK}"/>'
                f'<path d="M47.5 {y + 2.2} Q50 {y + 4.4} 52.5 {y + 2.2} Z" fill="#D8837F"/>')
    return (f'<path d="M46 {y} Q48 {y + 2} 50 {y} Q52 {y + 2} 54 {y}" stroke="{INK}" stroke-width="1.4" fill="none" '
            f'stroke-linecap="round"/>')


def prop(a):
    cx, cy = a.book_at
    if a.book_at != (50, 82):
        # A small closed book leaning beside the companion.
        return (f'<rect x="{cx - 7}" y="{cy - 12}" width="14" height="20" rx="1.5" fill="{a.book}" '
                f'transform="rotate(-12 {cx} {cy})"/>'
                f'<rect x="{cx - 5}" y="{cy - 10}" width="3" height="16" fill="{PAPER}" transform="rotate(-12 {cx} {cy})"/>')
    paws = "" if a.fur == "" else (f'<circle cx="{cx - 19}" cy="{cy - 2}" r="5" fill="{a.fur}"/>'
                                   f'<circle cx="{cx + 19}" cy="{cy - 2}" r="5" fill="{a.fur}"/>')
    return (f'<path d="M{cx - 22} {cy - 8} L{cx} {cy - 5} L{cx + 22} {cy - 8} L{cx + 22} {cy + 10} L{cx} {cy + 13} '
            f'L{cx - 22} {cy + 10} Z" fill="{a.book}"/>'
            f'<path d="M{cx - 20} {cy - 9} L{cx - 1} {cy - 6} L{cx - 1} {cy + 10} L{cx - 20} {cy + 7} Z" fill="{PAPER}"/>'
            f'<path d="M{cx + 20} {cy - 9} L{cx + 1} {cy - 6} L{cx + 1} {cy + 10} L{cx + 20} {cy + 7} Z" fill="{PAPER}"/>'
            f'<path d="M{cx - 17} {cy - 4} L{cx - 4} {cy - 2} M{cx - 17} {cy} L{cx - 4} {cy + 2} '
            f'M{cx + 17} {cy - 4} L{cx + 4} {cy - 2} M{cx + 17} {cy} L{cx + 4} {cy + 2}" stroke="#B9AFA3" '
            f'stroke-width="0.9"/>' + paws)


def blanket():
    stripes = "".join(f'<path d="M{x} 76 L{x - 6} 100" stroke="#E9C9B5" stroke-width="2.2" stroke-opacity="0.8"/>'
                      for x in range(18, 96, 12))
    return ('<path d="M8 80 Q50 68 92 80 L96 100 L4 100 Z" fill="#B85C4B"/>' + stripes +
            '<path d="M8 80 Q50 68 92 80" stroke="#8E4336" stroke-width="2" fill="none"/>')


def star_path(cx, cy, r):
    i = r * 0.38
    return (f'M{cx} {cy - r} L{cx + i} {cy - i} L{cx + r} {cy} L{cx + i} {cy + i} L{cx} {cy + r} '
            f'L{cx - i} {cy + i} L{cx - r} {cy} L{cx - i} {cy - i} Z')


def fx_star():
    return (f'<path d="{star_path(80, 20, 9)}" fill="#F2C14E"/>'
            f'<path d="{star_path(90, 36, 4.5)}" fill="#F6D57E"/>'
            f'<path d="{star_path(68, 10, 3.5)}" fill="#F6D57E"/>')


def z_path(x, y, s):
    return f'M{x} {y} L{x + s} {y} L{x} {y + s} L{x + s} {y + s}'


def fx_z():
    return (f'<path d="{z_path(70, 18, 9)}" stroke="#7A8CA8" stroke-width="2.4" fill="none" stroke-linejoin="round" '
            f'stroke-linecap="round"/>'
            f'<path d="{z_path(83, 8, 6)}" stroke="#9AA9C0" stroke-width="2" fill="none" stroke-linejoin="round" '
            f'stroke-linecap="round"/>')


def glyph(cid, a):
    """The figure reduced to its head and eyes, scaled up to read at small sizes."""
    if cid == "sprout":
        inner = ('<path d="M50 56 Q49 40 50 32" stroke="#5E8A3E" stroke-width="4" fill="none"/>'
                 '<path d="M50 42 Q28 26 22 40 Q34 54 50 42 Z" fill="#7FA65A"/>'
                 '<path d="M50 36 Q70 16 80 30 Q70 48 50 36 Z" fill="#8FB86A"/>'
                 '<path d="M28 56 L72 56 L66 92 L34 92 Z" fill="#C4704F"/>'
                 f'<circle cx="42" cy="70" r="3" fill="{INK}"/><circle cx="58" cy="70" r="3" fill="{INK}"/>')
        return inner
    dots = "".join(f'<circle cx="{x}" cy="{y}" r="3.2" fill="{INK}"/>' for x, y in eye_points(a))
    nose = "" if a.nose == "none" else f'<ellipse cx="50" cy="{a.mouth_y - 4}" rx="3.2" ry="2.4" fill="{a.nose}"/>'
    muzzle = "" if a.face else f'<ellipse cx="50" cy="57" rx="11" ry="8" fill="{a.muzzle}"/>'
    return (f'<g transform="translate(50 54) scale(1.25) translate(-50 -50)">{a.behind}{a.ears}{head(a)}{a.face}'
            f'{muzzle}{dots}{nose}</g>')


def shared_fx():
    bookmark = ('<path d="M76 0 L88 0 L88 34 L82 28 L76 34 Z" fill="#C0392B"/>'
                '<path d="M78 0 L86 0 L86 4 L78 4 Z" fill="#A93226"/>')
    card = (f'<g transform="rotate(-10 22 24)"><rect x="8" y="8" width="28" height="34" rx="3" fill="{PAPER}" '
            f'stroke="#B9AFA3" stroke-width="1"/>'
            '<circle cx="22" cy="20" r="5" fill="#8A6F5A"/><path d="M13 34 Q22 24 31 34 Z" fill="#8A6F5A"/></g>')
    strip = (f'<rect x="14" y="4" width="60" height="16" rx="2" fill="{PAPER}" stroke="#B9AFA3" stroke-width="1" '
             f'transform="rotate(-4 44 12)"/>'
             '<path d="M20 9 L22 9 L21 13 Z M24 9 L26 9 L25 13 Z" fill="#6F3825"/>'
             '<path d="M30 11 L66 8 M30 15 L58 13" stroke="#9A8F82" stroke-width="1.4" stroke-linecap="round"/>')
    return {"bookmark": bookmark, "card": card, "strip": strip}


def nook(dark):
    """A room 320 x 180: the keepsake shelf's plank along the top right (the
    app stands the finished books on it), a window, a lamp and a rug. The left
    third stays quiet for the companion."""
    wall = "#3A302B" if dark else "#EADCCB"
    wall_low = "#2E2622" if dark else "#DCC8B2"
    floor = "#241D1A" if dark else "#C9A98A"
    sky = "#1C2A44" if dark else "#BFD9E8"
    wood = "#5A4738" if dark else "#8A6A4E"
    rug = "#5C3A36" if dark else "#B86F5A"
    if dark:
        view = ('<circle cx="222" cy="78" r="8" fill="#F4E9C8"/><circle cx="226" cy="75" r="7" fill="#1C2A44"/>'
                '<circle cx="190" cy="74" r="1.2" fill="#F4E9C8"/><circle cx="200" cy="98" r="1" fill="#F4E9C8"/>'
                '<circle cx="230" cy="100" r="0.9" fill="#F4E9C8"/>')
    else:
        view = ('<circle cx="220" cy="80" r="9" fill="#FCE7A8"/>'
                '<path d="M182 100 Q196 92 208 98 Q222 90 236 98 L236 108 L182 108 Z" fill="#FFFFFF" '
                'fill-opacity="0.7"/>')
    return svg(
        f'<rect width="320" height="180" fill="{wall}"/>'
        f'<rect y="124" width="320" height="56" fill="{floor}"/>'
        f'<rect y="118" width="320" height="8" fill="{wall_low}"/>'
        f'<rect x="146" y="49" width="174" height="5" rx="1" fill="{wood}"/>'
        f'<path d="M160 54 L166 62 M300 54 L294 62" stroke="{wood}" stroke-width="3" stroke-linecap="round"/>'
        f'<rect x="176" y="62" width="64" height="50" rx="4" fill="{wood}"/>'
        f'<rect x="181" y="67" width="54" height="40" rx="2" fill="{sky}"/>{view}'
        f'<path d="M208 67 L208 107 M181 87 L235 87" stroke="{wood}" stroke-width="3"/>'
        f'<rect x="26" y="64" width="26" height="20" rx="2" fill="{PAPER}" stroke="{wood}" stroke-width="2"/>'
        '<path d="M31 71 L47 71 M31 76 L43 76" stroke="#9A8F82" stroke-width="1.4" stroke-linecap="round"/>'
        f'<ellipse cx="112" cy="162" rx="100" ry="13" fill="{rug}"/>'
        f'<ellipse cx="112" cy="162" rx="86" ry="9" fill="none" stroke="#E9C9B5" stroke-opacity="0.5" '
        'stroke-width="1.5"/>'
        f'<rect x="274" y="80" width="3" height="68" fill="{wood}"/>'
        f'<path d="M262 80 L289 80 L283 64 L268 64 Z" fill="#E9C9B5"/>'
        f'<circle cx="275" cy="86" r="18" fill="#FFE7A3" fill-opacity="{0.35 if dark else 0.18}"/>'
        f'<ellipse cx="275" cy="149" rx="12" ry="3" fill="{wood}"/>',
        view="0 0 320 180")


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    root = pathlib.Path(sys.argv[1])
    parts_dir = root / "parts"
    fx_dir = root / "fx"
    parts_dir.mkdir(parents=True, exist_ok=True)
    fx_dir.mkdir(parents=True, exist_ok=True)
    for cid, a in LOOKS.items():
        layers = {
            "base": base(cid, a),
            "eyes_open": eyes(a, "open"),
            "eyes_look": eyes(a, "look"),
            "eyes_pleased": eyes(a, "pleased"),
            "eyes_closed": eyes(a, "closed"),
            "mouth_rest": mouth(a, False),
            "mouth_pleased": mouth(a, True),
            "prop": prop(a),
            "blanket": blanket(),
            "fx_star": fx_star(),
            "fx_z": fx_z(),
            "glyph": glyph(cid, a),
        }
        assert list(layers) == PARTS
        for part, body in layers.items():
            (parts_dir / f"{cid}_{part}.svg").write_text(svg(body))
    for name, body in shared_fx().items():
        (fx_dir / f"{name}.svg").write_text(svg(body))
    (root / "nook_light.svg").write_text(nook(False))
    (root / "nook_dark.svg").write_text(nook(True))


if __name__ == "__main__":
    main()
