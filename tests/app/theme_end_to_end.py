"""The real zarnik: a theme chosen in settings repaints every open window at once, both ways.

/usr/bin/python3 theme_end_to_end.py ZARNIK (ZARNIK_SCREENSHOT=PREFIX also keeps the screenshots)

The main window, an invoice editor and settings are open while the theme goes dark -> light -> dark; each
time the screen is read back (ImageMagick's import as PPM) and sampled inside each window: the background
of the lists and tables, and a sidebar entry and the list's totals, whose text must stand out from it.
"""

import json
import os
import subprocess

from accessibility import TIMEOUT, Atspi, active, named, nodes, showing, text_of, wait_for, window_named
from desktop_session import Session, main, seed_invoices

SCREENSHOT = os.environ.get("ZARNIK_SCREENSHOT")


class Screen:
    """One screenshot of the whole display, as rows of (r, g, b)."""

    def __init__(self, display):
        ppm = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"], check=True, timeout=TIMEOUT,
                             stdout=subprocess.PIPE, env=dict(os.environ, DISPLAY=display)).stdout
        fields = []
        offset = 0
        while len(fields) < 4:
            while ppm[offset:offset + 1].isspace():
                offset += 1
            if ppm[offset:offset + 1] == b"#":
                offset = ppm.index(b"\n", offset)
                continue
            end = offset
            while not ppm[end:end + 1].isspace():
                end += 1
            fields.append(ppm[offset:end])
            offset = end
        assert fields[0] == b"P6" and fields[3] == b"255", fields
        self.width, self.height = int(fields[1]), int(fields[2])
        self.pixels = ppm[offset + 1:]
        self.raw = ppm

    def lightness(self, x, y):
        i = (y * self.width + x) * 3
        r, g, b = self.pixels[i], self.pixels[i + 1], self.pixels[i + 2]
        return (max(r, g, b) + min(r, g, b)) // 2

    def area(self, box, inset=3):
        """The lightness of every pixel inside the box, `inset` pixels in from its edges."""
        return [self.lightness(x, y)
                for y in range(max(box.y + inset, 0), min(box.y + box.height - inset, self.height))
                for x in range(max(box.x + inset, 0), min(box.x + box.width - inset, self.width))]

    def save(self, path):
        with open(path, "wb") as out:
            out.write(self.raw)


def extents(node):
    return node.get_extents(Atspi.CoordType.SCREEN)


def background(screen, box):
    """The most common lightness in the box: the colour the widget is filled with."""
    values = screen.area(box)
    return max(set(values), key=values.count)


class Box:
    def __init__(self, x, y, width, height):
        self.x, self.y, self.width, self.height = x, y, width, height


def empty_part(box):
    """The lower left part of a table, below its few rows."""
    quarter = box.height // 4
    return Box(box.x, box.y + box.height - quarter, box.width // 3, quarter)


def check(screen, dark, probes):
    """Each probe's background is dark (below 100) or light (above 160); a text probe's darkest or lightest
    pixel stands out from that background by at least 90."""
    wrong = []
    for name, box, is_text in probes:
        values = screen.area(box, inset=1 if is_text else 3)
        if not values:
            wrong.append(name + ": off screen")
            continue
        fill = background(screen, box)
        if (fill >= 100) if dark else (fill <= 160):
            wrong.append("%s: background %d" % (name, fill))
        if is_text:
            ink = max(values) if dark else min(values)
            if abs(ink - fill) < 90:
                wrong.append("%s: text %d on %d" % (name, ink, fill))
    return wrong


def probes_of(main_window, editor, settings):
    """The places to look at, or None while one of them is not on the bus (a window repainting
    for its new theme may rebuild its nodes)."""
    sidebar_entry = next((n for n in nodes(main_window, Atspi.Role.LIST_ITEM) if n.get_name() == "Контрагенты"),
                         None)
    totals = next((n for n in nodes(main_window, Atspi.Role.LABEL) if n.get_description() == "Количество счетов"),
                  None)
    invoices = next((n for n in nodes(main_window, Atspi.Role.TABLE) if n.get_name() == "Счета"), None)
    lines = next((n for n in nodes(editor, Atspi.Role.TABLE) if showing(n)), None)
    if None in (sidebar_entry, totals, invoices, lines):
        return None
    return [
        ("the invoice list", empty_part(extents(invoices)), False),
        ("the sidebar entry «Контрагенты»", extents(sidebar_entry), True),
        ("the invoice count", extents(totals), True),
        ("the editor's lines", empty_part(extents(lines)), False),
        # Right of the theme's hint, above the archiving controls.
        ("the settings window", Box(extents(settings).x + 600, extents(settings).y + 150, 200, 30), False),
    ]


def choose_theme(session, settings, title):
    popup = wait_for("the theme pop-up", lambda: named(settings, Atspi.Role.COMBO_BOX, "Тема оформления"))
    session.focus_window("^Настройки — Зарник$")
    session.click(popup)
    item = wait_for("the item " + title, lambda: next(
        (n for n in nodes(popup, Atspi.Role.LIST_ITEM) + nodes(popup, Atspi.Role.MENU_ITEM)
         if n.get_name() == title and showing(n)), None))
    session.click(item)
    wait_for("the pop-up to show " + title, lambda: text_of(popup) == title)


def run(zarnik_binary, tmp):
    data_dir = os.path.join(tmp, "data")
    seed_invoices(zarnik_binary, data_dir, tmp, ("17",))
    path = os.path.join(data_dir, "data.json")
    with open(path, encoding="utf-8") as f:
        data = json.load(f)
    data["settings"]["theme"] = "Тёмная"
    with open(path, "w", encoding="utf-8") as f:
        json.dump(data, f, ensure_ascii=False)

    with Session(zarnik_binary) as session:
        zarnik = session.launch(data_dir, "--editor", "17")
        editor = wait_for("the editor of invoice 17", lambda: window_named("Счёт 17"))
        main_window = wait_for("the main window", lambda: window_named("Зарник"))
        # The main window at the top left with its list's totals, the editor beside it, settings below.
        main_id = str(session.window_id("^Зарник$"))
        session.xdotool("windowsize", main_id, "1000", "520")
        session.xdotool("windowmove", main_id, "0", "0")
        session.xdotool("windowmove", str(session.window_id("^Счёт 17")), "700", "0")
        session.focus_window("^Зарник")
        wait_for("the main window to be active", lambda: active(main_window))
        session.key("ctrl+comma")
        settings = wait_for("the settings window", lambda: window_named("Настройки — Зарник"))
        session.xdotool("windowmove", str(session.window_id("^Настройки — Зарник$")), "300", "600")

        wrong = []
        for step, (title, dark) in enumerate([(None, True), ("Светлая", False), ("Тёмная", True)]):
            if title:
                choose_theme(session, settings, title)
            last = []

            def repainted():
                screen = Screen(session.display)
                probes = probes_of(main_window, editor, settings)
                last[:] = [screen, check(screen, dark, probes) if probes else ["a place to look at is not on the bus"]]
                return not last[1]
            try:
                wait_for("every window %s" % ("dark" if dark else "light"), repainted)
            except AssertionError:
                wrong.append("%s: %s" % (title or "at start", last[1]))
            if SCREENSHOT:
                last[0].save("%s-%d.ppm" % (SCREENSHOT, step))
        assert not wrong, wrong

        session.focus_window("^Зарник")
        session.key("ctrl+q")
        assert zarnik.wait(timeout=TIMEOUT) == 0
    print("theme end-to-end: ok")


if __name__ == "__main__":
    main(__file__, run)
