"""The real zarnik on a 1024×700 screen under xfwm4: «Расходы» fits the main window, its heading on one
line, its commands, category list and search field whole inside the window, and Tab from the sidebar
reaches the search field in view. With ZARNIK_SCREENSHOTS naming a folder, a screenshot is left there.

/usr/bin/python3 expenses_small_screen_end_to_end.py ZARNIK
"""

import os

from accessibility import Atspi, active, focused, named, nodes, press_until, showing_table, shown_named, wait_for
from desktop_session import main
from desktop_steps import SMALL_SCREEN, box, on_small_screen, screenshot

WIDTH, HEIGHT = SMALL_SCREEN
SCREENSHOTS = os.environ.get("ZARNIK_SCREENSHOTS")
SEARCH = "Поиск по получателю, назначению, номеру"


def inside(inner, outer):
    a, b = box(inner), box(outer)
    return a[0] >= b[0] and a[1] >= b[1] and a[2] <= b[2] and a[3] <= b[3]


def run(zarnik_binary, tmp):
    faults = []
    with on_small_screen(zarnik_binary, tmp, "expenses small screen", faults) as (session, frame):
        wait_for("the main window active", lambda: active(frame))
        session.click(wait_for("the sidebar's «Расходы»", lambda: next(
            (n for n in nodes(frame, Atspi.Role.LIST_ITEM) if n.get_name() == "Расходы"), None)))
        wait_for("the expenses' table", lambda: showing_table(frame, "Расходы"))
        screenshot(session, SCREENSHOTS, "expenses")

        screen = (0, 0, WIDTH, HEIGHT)
        for role, name in ((Atspi.Role.PUSH_BUTTON, "+ Расход"), (Atspi.Role.PUSH_BUTTON, "Импорт из выписки…"),
                           (Atspi.Role.PUSH_BUTTON, "Удалить"), (Atspi.Role.COMBO_BOX, "Статья"),
                           (Atspi.Role.TEXT, SEARCH), (Atspi.Role.TABLE, "Расходы")):
            control = wait_for("«%s»" % name, lambda: shown_named(frame, role, name))
            left, top, right, bottom = box(control)
            if not (inside(control, frame) and left >= screen[0] and right <= screen[2] and bottom <= screen[3]):
                faults.append((name, box(control), box(frame)))
        heading = next((n for n in nodes(frame, Atspi.Role.LABEL)
                        if (n.get_name() or "").startswith("Расходы — ")), None)
        assert heading is not None
        if box(heading)[3] - box(heading)[1] > 40:
            faults.append(("the heading wraps", box(heading)))

        search = named(frame, Atspi.Role.TEXT, SEARCH)
        press_until(session, frame, "the search field", lambda: focused(search))
        if not inside(search, frame) or box(search)[2] > WIDTH:
            faults.append(("the focused search field out of view", box(search), box(frame)))


if __name__ == "__main__":
    main(__file__, run)
