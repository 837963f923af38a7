#!/usr/bin/env python3
"""Writes the menu screens' layout files and transitions into res/ (run by hand when the look changes; the output
is committed). One look for every menu: a dimmed backdrop, a deep blue panel with a gold rim, a heading and gold
rimmed buttons that take the focus; all on a 960 x 540 design area that fills the screen. A screen narrower than
16:9 crops the area's sides (at 4:3 only x 120 to 840 shows), so panels keep within that middle and corner items
are tied to the edges of what is shown.

Labels are measured with the game's font (the DejaVu Sans that the build stages as res/dejavusans.ttf) and the
English texts of locale_en.xml, so that every button label fits inside its button with a margin and a check box's
label takes presses exactly where its text stands.

usage: make_layouts.py <res folder>"""
import os
import re
import struct
import sys

W, H = 960, 540
HEAD = '<?xml version="1.0" encoding="utf-8"?>\n'
# Clip rectangles keep a text inside its column (x); they reach far above and below the area (y), because a clip
# rectangle maps onto the 16:9 viewport while a layout fitted to a taller screen is drawn over the whole window, so
# in y the two do not agree on every screen shape. Every clipped text is one line, so only x matters.
CLIP_Y = (-1000, 3000)


# The font file the build stages as the game's text font, and its size in res.xml.
FONT_FILE = '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf'
FONT_SIZE = 32


class FontMetrics:
    """Widths of one line of text in layout units at scale 1, as the game's font lays it out: glyphs rendered at 1.5
    times the font's size with advances rounded to whole pixels, drawn at 2/3, with the kerning table's pairs."""

    def __init__(self, path, size):
        d = open(path, 'rb').read()
        tables = {}
        for i in range(struct.unpack('>H', d[4:6])[0]):
            tag, _, offset, _ = struct.unpack('>4sIII', d[12 + 16 * i:28 + 16 * i])
            tables[tag.decode('latin-1')] = offset
        self.units = struct.unpack('>H', d[tables['head'] + 18:tables['head'] + 20])[0]
        metrics = struct.unpack('>H', d[tables['hhea'] + 34:tables['hhea'] + 36])[0]
        self.advance = [struct.unpack('>H', d[tables['hmtx'] + 4 * i:tables['hmtx'] + 4 * i + 2])[0]
                        for i in range(metrics)]
        self.glyph = self._cmap(d, tables['cmap'])
        self.kerning = self._kern(d, tables['kern']) if 'kern' in tables else {}
        self.pixels = size * 3 // 2

    @staticmethod
    def _cmap(d, at):
        """The characters up to U+017F of the Windows Unicode subtable (format 4)."""
        glyph = {}
        for i in range(struct.unpack('>H', d[at + 2:at + 4])[0]):
            platform, encoding, offset = struct.unpack('>HHI', d[at + 4 + 8 * i:at + 12 + 8 * i])
            s = at + offset
            if platform != 3 or encoding != 1 or struct.unpack('>H', d[s:s + 2])[0] != 4:
                continue
            n2 = struct.unpack('>H', d[s + 6:s + 8])[0]
            n = n2 // 2
            ends = struct.unpack('>%dH' % n, d[s + 14:s + 14 + n2])
            starts = struct.unpack('>%dH' % n, d[s + 16 + n2:s + 16 + 2 * n2])
            deltas = struct.unpack('>%dh' % n, d[s + 16 + 2 * n2:s + 16 + 3 * n2])
            ranges_at = s + 16 + 3 * n2
            ranges = struct.unpack('>%dH' % n, d[ranges_at:ranges_at + n2])
            for k in range(n):
                for c in range(starts[k], min(ends[k], 0x17f) + 1):
                    if ranges[k] == 0:
                        g = (c + deltas[k]) & 0xffff
                    else:
                        a = ranges_at + 2 * k + ranges[k] + 2 * (c - starts[k])
                        g = struct.unpack('>H', d[a:a + 2])[0]
                        g = (g + deltas[k]) & 0xffff if g else 0
                    glyph[c] = g
        return glyph

    @staticmethod
    def _kern(d, at):
        pairs = {}
        offset = at + 4
        for _ in range(struct.unpack('>H', d[at + 2:at + 4])[0]):
            _, length, coverage = struct.unpack('>HHH', d[offset:offset + 6])
            if coverage >> 8 == 0:
                for j in range(struct.unpack('>H', d[offset + 6:offset + 8])[0]):
                    left, right, value = struct.unpack('>HHh', d[offset + 14 + 6 * j:offset + 20 + 6 * j])
                    pairs[(left, right)] = value
            offset += length
        return pairs

    def width(self, text):
        pixels = 0
        previous = 0
        for ch in text:
            g = self.glyph.get(ord(ch), 0)
            pixels += round(self.advance[min(g, len(self.advance) - 1)] * self.pixels / self.units)
            if previous:
                pixels += round(self.kerning.get((previous, g), 0) * self.pixels / self.units)
            previous = g
        return pixels * 2.0 / 3.0


FONT = None
LOCALE = {}


def text_width(text):
    """The width of a label's text at scale 1: a "%key" text is the English locale's."""
    if text.startswith('%') and not text.startswith('%%'):
        text = LOCALE[text[1:]]
    return FONT.width(text)


def esc(t):
    return t.replace('&', '&amp;').replace('"', '&quot;').replace('<', '&lt;')


class L:
    def __init__(self, comment):
        self.items = []
        self.anims = []
        self.vars = []
        self.dyn = {}
        self.comment = comment

    def var(self, name, value):
        self.vars.append('  <setvar id="%s" value="%s"/>' % (name, esc(value)))

    def item(self, name, body):
        # Value properties that follow a variable are given in a key of the item's animation item, which
        # re-reads them every frame; the item's rest values keep plain numbers.
        fixed = []
        for b in body:
            if '"$' in b and not b.startswith('<text') and b.startswith(('<alpha', '<partial')):
                self.dyn.setdefault(name, []).append(b)
                fixed.append(b.replace(b[b.index('"'):b.index('"', b.index('"') + 1) + 1], '"1"' if b.startswith('<alpha') else '"0,0,1,1"'))
            else:
                fixed.append(b)
        body = fixed
        self.items.append('  <item id="%s">\n%s  </item>' % (name, ''.join('    %s\n' % b for b in body)))

    def anim(self, name, body=()):
        body = list(body)
        if name in self.dyn:
            keys = [b for b in body if b.startswith('<key')]
            rest = [b for b in body if not b.startswith('<key') and not b.startswith('<interpolation')]
            if keys:
                raise SystemExit('variable-driven item %s already has keys' % name)
            body = rest + ['<key value="0">%s</key>' % ''.join(self.dyn[name])]
        # Events are handed to an animation item's sections; an item without a key has none, so its presses
        # would fire nothing.
        reacts = any(b.startswith(('<on_', '<clickable', '<click_sound', '<special_command')) for b in body)
        if reacts and not any(b.startswith(('<key', '<if')) for b in body):
            raise SystemExit('animation item %s reacts to presses but has no key' % name)
        self.anims.append('    <item value="%s">\n%s    </item>' % (name, ''.join('      %s\n' % b for b in body)))

    def text(self):
        out = [HEAD, '<!-- %s -->\n' % self.comment, '<layout>\n', '  <coords value="0,0,%d,%d"/>\n' % (W, H),
               '  <aspect_fit/>\n']
        out += [v + '\n' for v in self.vars]
        out += [i + '\n' for i in self.items]
        out.append('  <animation>\n')
        out += [a + '\n' for a in self.anims]
        out.append('  </animation>\n</layout>\n')
        return ''.join(out)


def pic(name, x, y, w, h, colour=None, alpha=None):
    b = ['<picture value="%s"/>' % name, '<position value="%g,%g,0"/>' % (x, y), '<size value="%g,%g,0"/>' % (w, h)]
    if colour:
        b.append('<color value="%s"/>' % colour)
    b.append('<alpha value="%s"/>' % (1 if alpha is None else alpha))
    return b


def label(text, x, y, w, h, colour='#fff6dc', halign='box_center', extra=()):
    return ['<font value="font"/>', '<text value="%s"/>' % esc(text), '<position value="%g,%g,0"/>' % (x, y),
            '<size value="%g,%g,0"/>' % (w, h), '<fixed_text_box/>', '<halign value="%s"/>' % halign,
            '<valign value="box_center"/>', '<color value="%s"/>' % colour] + (list(extra) or ['<alpha value="1"/>'])


def backdrop(l, fade='0.55'):
    l.item('backdrop', pic('ui_black', 0, 0, W, H, alpha=fade))
    l.anim('backdrop', ['<no_hit_test/>'])


def panel(l, x, y, w, h, heading):
    # The rim's grid draws a border beyond the picture's size; this size makes the rim span x to x + w.
    l.item('panel', pic('ui_panel', x, y, w - 24, h - 24) + ['<vertex_uv_scale value="64,64"/>', '<grid value="24,24,24,24,1"/>'])
    l.anim('panel', ['<no_hit_test/>'])
    l.item('heading', label(heading, x, y + 18, w, 48, colour='#ffd34a'))
    l.anim('heading', ['<no_hit_test/>'])


def edge(halign, valign):
    """Ties an item to an edge (or the centre) of what the screen shows of the design area: its position becomes an
    offset from there. On a narrower screen the area's sides are cropped, so corner items use this."""
    return ['<pos_halign value="%s"/>' % halign, '<pos_valign value="%s"/>' % valign]


def fade_while(var, rest=''):
    """Sections that fade an item out over a quarter of a second while the variable is 1 and back in when it is not:
    the unconditional section holds the item's rest values (`rest`, more values of its key) at full alpha."""
    if not var:
        return []
    return ['<side_key value="0.25"/>', '<key value="0">%s<alpha value="1"/></key>' % rest,
            '<if id="%s" value="1"><side_key value="0.25"/><key value="0"><alpha value="0"/></key></if>' % var]


def focus_glow(l, name, cx, cy, w, h, at=(), hidden_while=None):
    """The focus highlight of one control: an item that names itself as its focus item is drawn only where the
    keyboard focus is, at the focused item's placed position, so it is centred on the control's centre."""
    l.item(name + '_glow', pic('ui_focus', cx, cy, w + 16, h + 16) + ['<anchor value="%g,%g,0"/>' % ((w + 16) / 2, (h + 16) / 2)] + list(at))
    l.anim(name + '_glow', ['<no_hit_test/>', '<can_focus value="0"/>', '<focus_item value="%s_glow"/>' % name] +
           fade_while(hidden_while))


def button(l, name, text, x, y, events, w=256, h=64, at=(), command=None, hidden_while=None, chosen=None):
    """A gold-rimmed button with its label; it takes the focus (glow) and reports its click. `at` ties it to an
    edge (see edge()); `command` is the special command ("cancel": Escape) that presses it; `hidden_while` names a
    variable that fades the button, its label and its glow out while it is 1; `chosen` (variable, value) makes it
    one of a set of choices: while the variable holds the value the button is filled gold with a dark label, a look
    of its own that the focus glow around a button cannot be taken for. The button stands on its centre, so that
    moving the focus up and down measures from centre to centre."""
    at = list(at)
    cx, cy = x + w / 2, y + h / 2
    focus_glow(l, name, cx, cy, w, h, at, hidden_while)
    l.item(name, pic('ui_button', cx, cy, w, h) + ['<anchor value="%g,%g,0"/>' % (w / 2, h / 2)] + at)
    chosen_keys = []
    if chosen:
        var, value = chosen
        l.item(name + '_chosen', pic('ui_button_on', cx, cy, w, h) + ['<anchor value="%g,%g,0"/>' % (w / 2, h / 2)] + at)
        chosen_keys = ['<key value="0"><color value="#fff6dc"/></key>',
                       '<if id="%s" value="%s"><key value="0"><color value="#1a2440"/></key></if>' % (var, value)]
    # Small buttons get a smaller label; every label keeps a margin of 0.3 times the button's height on each side
    # (clear of the round ends and the rim), shrinking below its size where the text is too wide for that.
    pad = h * 0.3
    scale = min(0.75 if h <= 48 or w < 160 else 1.0, (w - 2 * pad) / text_width(text))
    lw, lh = (w - 2 * pad) / scale, h * 0.5 / scale
    # A smaller label is centred on its measured (unscaled) line height, which puts it a little high: move it down.
    extra = ['<scale value="%g"/>' % scale, '<alpha value="1"/>']
    if scale != 1.0:
        extra.append('<text_offset value="0,4,0"/>')
    l.item(name + '_label', label(text, x + pad, y + h * 0.25, lw, lh, extra=extra) + at)
    ev = ['<on_click id="%s" value="%s"/>' % (k, esc(v)) for k, v in events]
    cmd = ['<special_command value="%s"/>' % command] if command else []
    keys = fade_while(hidden_while, '<scale value="1"/>') or ['<key value="0"><scale value="1"/></key>']
    l.anim(name, ['<can_focus value="1"/>', '<clickable/>', '<focus_item value="%s_glow"/>' % name,
                  '<click_sound value="coin"/>'] + cmd + ev + keys)
    # Animation items draw in their order: the filled face goes over the button and under its label.
    if chosen:
        l.anim(name + '_chosen', ['<no_hit_test/>', '<can_focus value="0"/>', '<key value="0"><alpha value="0"/></key>',
                                  '<if id="%s" value="%s"><key value="0"><alpha value="1"/></key></if>' % chosen])
    l.anim(name + '_label', ['<no_hit_test/>', '<can_focus value="0"/>'] + fade_while(hidden_while) + chosen_keys)


def check(l, name, text, x, y, state, events, label_w=360, label_left=False):
    """A check box: the box takes the presses (its label too) and the focus; the tick over it follows the state. The
    label stands right of the box, or left of it (ending 16 before the box) with `label_left`. The box's presses
    reach over the gap and the label's text, and no further: the rest of the label's column is blank panel."""
    cx, cy = x + 24, y + 24
    focus_glow(l, name, cx, cy, 48, 48)
    reach = 16 + text_width(text) + 4
    if reach > label_w + 16:
        raise SystemExit('the label of check box %s is wider than its column' % name)
    reach = '-%g,0,0,0' % reach if label_left else '0,0,%g,0' % reach
    l.item(name + '_off', pic('ui_check_off', cx, cy, 48, 48) + ['<anchor value="24,24,0"/>', '<hit_area_offset value="%s"/>' % reach])
    l.item(name + '_on', pic('ui_check_on', cx, cy, 48, 48, alpha='$' + state) + ['<anchor value="24,24,0"/>'])
    if label_left:
        # "right" ends the text at the item's position.
        l.item(name + '_label', label(text, x - 16, y + 6, label_w, 36, halign='right'))
    else:
        l.item(name + '_label', label(text, x + 64, y + 6, label_w, 36, halign='left'))
    l.anim(name + '_off', ['<can_focus value="1"/>', '<clickable/>', '<focus_item value="%s_glow"/>' % name,
                           '<click_sound value="coin"/>'] +
           ['<on_click id="%s" value="%s"/>' % (k, esc(v)) for k, v in events] + ['<key value="0"><scale value="1"/></key>'])
    l.anim(name + '_on', ['<no_hit_test/>', '<can_focus value="0"/>'])
    l.anim(name + '_label', ['<no_hit_test/>', '<can_focus value="0"/>'])


def stepper(l, name, text, x, y, var, step):
    """A value from 0 to 1 as a filled bar with minus and plus buttons; returns the two buttons' makers, so that the
    caller chooses their place in the item order (which is the order the focus cycles in)."""
    l.item(name + '_label', label(text, x, y + 12, 150, 36, halign='left'))
    l.anim(name + '_label', ['<no_hit_test/>'])
    l.item(name + '_track', pic('ui_slider', x + 264, y + 12, 256, 24, colour='#203060'))
    l.item(name + '_fill', pic('ui_fill', x + 264, y + 12, 256, 24, colour='#ffd34a'))
    l.anim(name + '_track', ['<no_hit_test/>'])
    # The fill's width is the value times the track's, computed every frame.
    l.var(var + '_w', '0')
    l.anim(name + '_fill', ['<no_hit_test/>', '<key value="0"><size value="$%s_w,24,0"/></key>' % var])
    l.anim(name + '_driver', ['<no_hit_test/>', '<can_focus value="0"/>',
                              '<key value="0"><setvar id="%s_w" value="$%s"/>'
                              '<modvar id="%s_w" value="&gt;0"/><modvar id="%s_w" value="&lt;1"/>'
                              '<modvar id="%s_w" value="*256"/></key>' % (var, var, var, var, var)])
    minus = lambda: button(l, name + '_minus', '-', x + 160, y, [(var, '-%g' % step), (var, '>0')], w=96, h=48)
    plus = lambda: button(l, name + '_plus', '+', x + 528, y, [(var, '+%g' % step), (var, '<1')], w=96, h=48)
    return minus, plus


def unlock_popup(l):
    l.var('showunlock', '0')
    l.var('unlockdesc', '')
    l.item('unlock', pic('ui_panel', 280, 470, 352, 12, alpha='$showunlock') + ['<vertex_uv_scale value="64,64"/>', '<grid value="24,24,24,24,1"/>'])
    l.item('unlock_medal', pic('ui_medal', 292, 474, 52, 52, alpha='$showunlock'))
    l.item('unlock_text', label('$unlockdesc', 350, 476, 330, 48, halign='left', extra=['<alpha value="$showunlock"/>']))
    for n in ('unlock', 'unlock_medal', 'unlock_text'):
        l.anim(n, ['<no_hit_test/>'])
    # The popup shows for four seconds, then hides itself.
    l.anim('unlock_timer', ['<if id="showunlock" value="1">', '<key value="0"/>', '<key value="4"/>', '<key value="0"><setvar id="showunlock" value="0"/></key>',
                            '</if>'])


def fade(duration, start, end, comment, extra_first=''):
    l = L(comment)
    l.item('fade', pic('ui_black', -20, -20, W + 40, H + 40, alpha=str(start)))
    l.anim('fade', ['<no_hit_test/>', '<key value="0"><alpha value="%g"/></key>' % start,
                    '<key value="%g"><alpha value="%g"/></key>' % (duration, end),
                    '<key value="0"><setvar id="finished" value="1"/></key>'])
    return l


def roll(down, comment):
    """The in-game blind: rolls down to cover the screen, or up to reveal it."""
    l = L(comment)
    # Wide enough that its rounded corners stay beyond the sides of a 16:9 screen; its rim draws past the size.
    y0, y1 = (-580, 0) if down else (0, -580)
    l.item('blind', pic('ui_panel', -10, y0, W + 20, H) + ['<vertex_uv_scale value="64,64"/>', '<grid value="24,24,24,24,1"/>', '<color value="#3b6fa8"/>'])
    l.anim('blind', ['<no_hit_test/>', '<key value="0"><position value="-10,%d,0"/></key>' % y0,
                     '<interpolation value="sin"/>', '<key value="0.5"><position value="-10,%d,0"/></key>' % y1,
                     '<key value="0.1"><setvar id="finished" value="1"/></key>'])
    return l


def main(folder):
    global FONT
    FONT = FontMetrics(FONT_FILE, FONT_SIZE)
    with open(os.path.join(folder, 'locale_en.xml'), encoding='utf-8') as f:
        LOCALE.update(re.findall(r'<(\w+) value="([^"]*)"', f.read()))
    files = {}
    files['layout_enter_intro.xml'] = fade(0.8, 1, 0, 'The intro fades in from black.')
    files['layout_enter_fade.xml'] = fade(0.5, 1, 0, 'A screen fades in from black.')
    files['layout_enter_sub.xml'] = fade(0.25, 0.35, 0, 'A menu opens over its parent: a short dimming.')
    files['layout_exit_sub.xml'] = fade(0.25, 0, 0, 'A menu closes: the panel fades with this timer.')
    files['layout_exit_sub_fast.xml'] = fade(0.12, 0, 0, 'A menu closes at once.')
    files['layout_exit_rollo_ingame.xml'] = roll(True, 'The blind rolls down over the game (a new run is prepared).')
    files['layout_enter_rollo_ingame.xml'] = roll(False, 'The blind rolls up and shows the game again.')

    l = L('The intro: a picture and the name; it ends by itself after a few seconds; a press, Enter or Escape '
          'skips it.')
    l.var('finished', '0')
    l.item('art', pic('ui_intro', 0, 0, W, H))
    # The texts keep to the middle that every screen shape shows (x 120 to 840).
    l.item('name', label('%title_name', 120, 40, W - 240, 80, colour='#fff6dc'))
    l.item('press', label('%intro_press', 120, 460, W - 240, 40, colour='#ffd34a'))
    # The picture answers Escape (a command only: the screen itself takes presses anywhere), the hint Enter
    # ("okay" when nothing has the focus) and presses; nothing shows a focus here.
    l.anim('art', ['<no_hit_test/>', '<can_focus value="0"/>', '<clickable/>', '<special_command value="cancel"/>',
                   '<on_click id="finished" value="1"/>', '<key value="0"/>'])
    l.anim('name', ['<no_hit_test/>', '<can_focus value="0"/>', '<key value="0"><alpha value="0"/></key>',
                    '<key value="1"><alpha value="1"/></key>'])
    l.anim('press', ['<can_focus value="0"/>', '<clickable/>', '<special_command value="okay"/>',
                     '<on_click id="finished" value="1"/>', '<key value="0"/>'])
    l.anim('timer', ['<key value="0"/>', '<key value="3.5"/>', '<key value="0"><setvar id="finished" value="1"/></key>'])
    files['layout_intro.xml'] = l

    l = L('The title: the main buttons stand in a row along the top, Quit at the top right; the voxel text scrolls below.')
    for v in ('play_click', 'options_click', 'hiscore_click', 'achievements_click', 'exit_click'):
        l.var(v, '0')
    # Set by the screen while a panel (options, scores, medals, the welcome) stands over the title: the row fades
    # out, so that no panel of any size on any screen shape cuts a button and leaves part of it beside its edge.
    l.var('panel_open', '0')
    # The voxel text scrolls through the lower two thirds; the buttons stand above it in one row along the top edge
    # of whatever the screen shows, Quit in the top right corner. All of them stand at one height and far enough
    # apart that none counts as above or below another, so the wheel steps through them in item order, both ways.
    for i, (name, text, var) in enumerate((('play', '%menu_play', 'play_click'), ('options', '%menu_options', 'options_click'),
                                           ('hiscore', '%menu_hiscores', 'hiscore_click'),
                                           ('achievements', '%menu_achievements', 'achievements_click'))):
        button(l, name, text, 16 + i * 140, 18, [(var, '1')], w=124, h=40, at=edge('left', 'top'),
               hidden_while='panel_open')
    # Escape on the title closes the program, as this button does.
    button(l, 'exit', '%menu_exit', -128, 16, [('exit_click', '1')], w=112, h=44, at=edge('right', 'top'),
           command='cancel', hidden_while='panel_open')
    unlock_popup(l)
    files['layout_title.xml'] = l

    def options(ingame):
        l = L('The options%s.' % (' during a run: resume, back to the menu' if ingame else ' of the title'))
        for v in ('back_click', 'menu_click', 'facebook_click', 'fullscreen_click', 'useonlinescores_click'):
            l.var(v, '0')
        for v, d in (('music', '1'), ('sound', '1'), ('difficulty', '1'), ('quality', '1.1'),
                     ('fullscreen_state', '1'), ('facebook_state', '0'), ('useonlinescores_state', '0')):
            l.var(v, d)
        l.var('dif0', '0')
        backdrop(l)
        panel(l, 130, 24, 700, 492, '%options_title')
        # Two columns of controls, as the wheel walks them: on the left the minus buttons, the check boxes and Back
        # (Main menu during a run) at the bottom; on the right the plus buttons, the difficulties one below the
        # other and, during a run, Resume. The wheel walks down a column; the bottom of a column has nothing below
        # it, so the focus goes on in item order to the top of the other column (going up, the tops likewise).
        # The minus and plus buttons are wide enough that the focus measures to the centre of the one below.
        steppers = [stepper(l, 'music', '%options_music', 170, 90, 'music', 0.1),
                    stepper(l, 'sound', '%options_sound', 170, 146, 'sound', 0.1),
                    stepper(l, 'quality', '%options_quality', 170, 202, 'quality', 0.25)]
        l.item('dif_label', label('%options_difficulty', 170, 270, 150, 36, halign='left'))
        l.anim('dif_label', ['<no_hit_test/>'])

        def difficulties():
            for i, name in enumerate(('easy', 'normal', 'hard')):
                by = 258 + i * 56
                # As wide as the Scores' tabs, so that "Normal" keeps its margin; centred where the minus buttons
                # above are, so that the wheel goes straight up and down the column. The chosen one is filled.
                button(l, 'dif%d' % i, '%%dif_%s' % name, 320, by, [('difficulty', str(i))], w=116, h=48,
                       chosen=('difficulty', i))

        def checks():
            # The boxes stand below the plus buttons, their labels on their left; a box's left edge lies below the
            # centre of the control above it, and the second box far enough below the first, so that the focus
            # finds each from the one above.
            check(l, 'fullscreen', '%options_fullscreen', 746, 258, 'fullscreen_state',
                  [('fullscreen_state', '!$fullscreen_state'), ('fullscreen_click', '1')], label_w=260, label_left=True)
            check(l, 'online', '%options_online', 746, 334, 'useonlinescores_state',
                  [('useonlinescores_state', '!$useonlinescores_state'), ('useonlinescores_click', '1')],
                  label_w=260, label_left=True)

        # The screen opens with the first control in item order focused: Resume during a run, Back on the title, so
        # that Enter closes the options and changes nothing. The item order goes on from there around both columns.
        if ingame:
            button(l, 'back', '%menu_resume', 538, 440, [('back_click', '1')], command='cancel')
            for minus, _ in steppers:
                minus()
            difficulties()
            button(l, 'menu', '%menu_to_title', 170, 440, [('menu_click', '1')])
            for _, plus in steppers:
                plus()
            checks()
        else:
            button(l, 'back', '%menu_back', 170, 440, [('back_click', '1')], command='cancel')
            for _, plus in steppers:
                plus()
            checks()
            for minus, _ in steppers:
                minus()
            difficulties()
        return l

    files['layout_options.xml'] = options(False)
    files['layout_options_ingame.xml'] = options(True)

    l = L('The high scores of one difficulty: local or online, ten rows.')
    for v in ('back_click', 'showcenter_click'):
        l.var(v, '0')
    l.var('blackfade', '0.55')
    l.var('dif_state', '1')
    l.var('online_state', '0')
    l.item('backdrop', pic('ui_black', 0, 0, W, H, alpha='$blackfade'))
    l.anim('backdrop', ['<no_hit_test/>'])
    l.item('backdrop2', pic('ui_black', 0, 0, W, H, alpha='0.55'))
    l.anim('backdrop2', ['<no_hit_test/>'])
    panel(l, 130, 12, 700, 516, '%hiscores_title')
    # The controls stand in one column on the right, in the order the wheel walks them: Back (first, so it has the
    # focus when the table opens), the difficulties, the online list.
    button(l, 'back', '%menu_back', 694, 456, [('back_click', '1')], w=116, h=48, command='cancel')
    for i, name in enumerate(('easy', 'normal', 'hard')):
        by = 82 + i * 56
        # The shown table's button is filled.
        button(l, 'tab%d' % i, '%%dif_%s' % name, 694, by, [('dif_state', str(i))], w=116, h=44, chosen=('dif_state', i))
    # Three columns: the rank ends at x 200, the name runs from 210 to 528 and the score ends at 678. The screen
    # cuts a long name to its column; the name and the score are clipped to their columns as well, on one line.
    # The rows draw at scale 0.8 (sizes are given unscaled), so that a line fits its 30 units.
    rs = 0.8
    small = ['<scale value="%g"/>' % rs, '<alpha value="1"/>']
    for r in range(10):
        y = 82 + r * 30
        # "right" ends the text at the item's position.
        l.item('rank%d_text' % r, label('$rank%d' % r, 200, y, 50 / rs, 30 / rs, halign='right', extra=small))
        l.item('name%d_text' % r, label('$name%d' % r, 210, y, 318 / rs, 30 / rs, halign='left', extra=small) +
               ['<scissor value="210,%s,318,%s"/>' % CLIP_Y])
        l.item('score%d_text' % r, label('$score%d' % r, 678, y, 140 / rs, 30 / rs, halign='right', colour='#ffd34a',
                                         extra=small) + ['<scissor value="538,%s,140,%s"/>' % CLIP_Y])
        for n in ('rank', 'name', 'score'):
            l.anim('%s%d_text' % (n, r), ['<no_hit_test/>', '<can_focus value="0"/>'])
            l.var('%s%d' % (n, r), '')
    # Set by the screen below the table when the player's best on the shown table is not among its rows; one line
    # across the rank and name columns, clear of the online box's label on its right.
    l.var('best_line', '')
    l.item('best_line_text', label('$best_line', 160, 396, 380 / rs, 30 / rs, halign='left', colour='#ffd34a',
                                   extra=small) + ['<scissor value="160,%s,380,%s"/>' % CLIP_Y])
    l.anim('best_line_text', ['<no_hit_test/>', '<can_focus value="0"/>'])
    # Below the table, the box under the difficulties (its label on its left), Back below it.
    check(l, 'online', '%hiscores_online', 762, 394, 'online_state', [('online_state', '!$online_state')], label_w=300,
          label_left=True)
    # Set by the screen over the empty online list when no score service is set up.
    l.var('online_note', '')
    # One line at 0.6 across the table's columns (x 150 to 680).
    l.item('online_note_text', label('$online_note', 150, 112, 530 / 0.6, 30 / 0.6, colour='#ffd34a',
                                     extra=['<scale value="0.6"/>', '<alpha value="1"/>']))
    l.anim('online_note_text', ['<no_hit_test/>', '<can_focus value="0"/>'])
    files['layout_highscores.xml'] = l

    l = L('The achievements: twenty medals, bright when reached and dimmed when not, each with how to earn it.')
    for v in ('back_click', 'showcenter_click'):
        l.var(v, '0')
    l.var('unlocked', '')
    backdrop(l)
    panel(l, 130, 8, 700, 524, '%achievements_title')
    names = ['Play5Times', 'Play25Times', 'Collect100Coins', 'Collect1000Coins', 'Collect10000Coins',
             'CollectAllCoinsIn500Meters', 'CollectAllCoinsIn1000Meters', 'Collect25Flowers', 'Collect50Flowers',
             'Fly500Meters', 'Fly5000Meters', 'Fly1000MetersWithoutCoin', 'Fly1000MetersWithoutFlower',
             'Grow50Times', 'Get9999Points', 'Get99999Points', 'Get999999Points', 'Get9999999Points',
             'Get99999999Points', 'Get199999999Points']
    # Two columns of ten rows, in id order down the left column and on down the right one: each row the medal, its
    # name and below the name how to earn it (the text the run's panel of next goals uses), each on one line. The
    # medal and its name are dimmed until it is reached; the description stays readable.
    for i, n in enumerate(names):
        x = 152 + (i // 10) * 340
        y = 76 + (i % 10) * 37
        l.var('won%d' % i, '0.3')
        # A one-line text at a scale below 1 draws above the middle of its box: the medal stands level with the
        # two lines as they are drawn.
        l.item('medal%d' % i, pic('ui_medal', x, y - 17, 34, 34, alpha='$won%d' % i))
        l.item('medal%d_name' % i, label('%%aid_%s' % n, x + 42, y - 1, 280 / 0.44, 20 / 0.44, halign='left',
                                         extra=['<scale value="0.44"/>', '<alpha value="$won%d"/>' % i]))
        l.item('medal%d_desc' % i, label('%%aid_desc_%s' % n, x + 42, y + 18, 280 / 0.36, 18 / 0.36, halign='left',
                                         colour='#b8c8ec', extra=['<scale value="0.36"/>', '<alpha value="1"/>']))
        if max(text_width('%aid_' + n) * 0.44, text_width('%aid_desc_' + n) * 0.36) > 280:
            raise SystemExit('the texts of medal %s are wider than its row' % n)
        for part in ('', '_name', '_desc'):
            l.anim('medal%d%s' % (i, part), ['<no_hit_test/>'])
    l.item('unlocked_text', label('$unlocked', 160, 456, 380, 36, halign='left', colour='#ffd34a'))
    l.anim('unlocked_text', ['<no_hit_test/>'])
    button(l, 'back', '%menu_back', 584, 444, [('back_click', '1')], w=220, h=56, command='cancel')
    files['layout_achievements.xml'] = l

    l = L('Game over: the run\'s score and what to do next.')
    for v in ('back_click', 'hiscores_click', 'play_click', 'facebook_click'):
        l.var(v, '0')
    l.var('score', '0')
    # The player's best on the run's difficulty (this run included), and 1 when this run set it.
    l.var('best', '0')
    l.var('new_best', '0')
    backdrop(l, '0.45')
    panel(l, 250, 40, 460, 460, '%gameover_title')
    # The run's score on the left, the best on the right, "New best!" below them when the run beat the best.
    for n, key, x in (('score', '%gameover_score', 266), ('best', '%gameover_best', 482)):
        l.item(n + '_label', label(key, x, 108, 212, 36))
        l.item(n + '_text', label('$' + n, x, 144, 212, 56, colour='#ffd34a'))
        l.anim(n + '_label', ['<no_hit_test/>'])
        l.anim(n + '_text', ['<no_hit_test/>'])
    l.item('new_best_text', label('%gameover_new_best', 250, 202, 460, 40, colour='#7be05a'))
    l.anim('new_best_text', ['<no_hit_test/>', '<key value="0"><alpha value="$new_best"/></key>'])
    button(l, 'play', '%gameover_again', 352, 256, [('play_click', '1')])
    button(l, 'hiscores', '%menu_hiscores', 352, 336, [('hiscores_click', '1')])
    button(l, 'back', '%menu_to_title', 352, 416, [('back_click', '1')], command='cancel')
    files['layout_gameover.xml'] = l

    l = L('The welcome on the first title of a run of the program: online scores can be switched on here.')
    for v in ('back_click', 'usefb_click', 'useonlinescores_click'):
        l.var(v, '0')
    l.var('useonlinescores_state', '0')
    l.var('usefb_state', '0')
    backdrop(l)
    panel(l, 180, 70, 600, 400, '%welcome_title')
    l.item('welcome_text', label('%welcome_text', 220, 136, 520, 120))
    l.anim('welcome_text', ['<no_hit_test/>'])
    # Start comes first, so it has the focus when the welcome opens: Enter starts.
    button(l, 'back', '%welcome_start', 352, 380, [('back_click', '1')], command='cancel')
    check(l, 'online', '%options_online', 240, 280, 'useonlinescores_state',
          [('useonlinescores_state', '!$useonlinescores_state'), ('useonlinescores_click', '1')])
    files['layout_welcome.xml'] = l

    l = L('The login for online scores: a player name and a mail address.')
    l.var('back_click', '0')
    l.var('username', '')
    l.var('email', '')
    backdrop(l)
    panel(l, 180, 70, 600, 400, '%login_title')
    for i, (v, key) in enumerate((('username', '%login_name'), ('email', '%login_mail'))):
        y = 150 + i * 100
        l.item(v + '_label', label(key, 220, y, 520, 36, halign='left'))
        l.anim(v + '_label', ['<no_hit_test/>'])
        l.item(v + '_box', pic('ui_slider', 220, y + 40, 520, 48, colour='#ffffff'))
        l.anim(v + '_box', ['<no_hit_test/>'])
        # One line that keeps its end (the caret) in view while it is edited and is clipped to the straight part of
        # its box: the box's round ends (as wide as half its height) stay clear of the text. The whole box takes
        # presses, round ends and rim included.
        l.item(v + '_field', label('$' + v, 244, y + 48, 472, 36, halign='keep_end') +
               ['<scissor value="244,%s,472,%s"/>' % CLIP_Y, '<hit_area_offset value="-24,-8,24,4"/>'])
        l.anim(v + '_field', ['<can_focus value="1"/>', '<editable value="64"/>', '<clickable/>',
                              '<focus_item value="%s_glow"/>' % v, '<key value="0"/>'])
        # The glow frames the box; it is drawn at the field's placed position (its top left).
        l.item(v + '_glow', pic('ui_focus', 244, y + 48, 536, 64) + ['<anchor value="32,16,0"/>'])
        l.anim(v + '_glow', ['<no_hit_test/>', '<can_focus value="0"/>', '<focus_item value="%s_glow"/>' % v])
    button(l, 'back', '%menu_done', 352, 380, [('back_click', '1')], command='cancel')
    # Set by the screen: the line that says online scores need a score service, empty when one is set up.
    l.var('online_note', '')
    # One line at 0.6 between the mail box and Done, inside the panel's rim.
    l.item('online_note_text', label('$online_note', 200, 358, 560 / 0.6, 22 / 0.6, colour='#ffd34a',
                                     extra=['<scale value="0.6"/>', '<alpha value="1"/>']))
    l.anim('online_note_text', ['<no_hit_test/>', '<can_focus value="0"/>'])
    files['layout_login.xml'] = l

    for name, layout in files.items():
        with open(os.path.join(folder, name), 'w') as f:
            f.write(layout.text())


if __name__ == '__main__':
    main(sys.argv[1] if len(sys.argv) > 1 else 'res')
