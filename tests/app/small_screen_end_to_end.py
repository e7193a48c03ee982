"""The real zarnik on a 1024×700 screen under xfwm4: the main window, the settings, an invoice's editor,
its TORG-12 sheet and the bank-import window each fit the screen whole, with their last controls in
sight, and the editor's «Срок оплаты» and «Срок действия» rows show their texts without overlapping.
With ZARNIK_SCREENSHOTS naming a folder, a screenshot of each is left there.

/usr/bin/python3 small_screen_end_to_end.py ZARNIK
"""

import os
import shutil

from accessibility import Atspi, active, gone, named, nodes, showing, shown_named, top_levels, wait_for, window_named
from desktop_session import main
from desktop_steps import SMALL_SCREEN, box, context_command, on_small_screen, screenshot, tab_to

WIDTH, HEIGHT = SMALL_SCREEN
SCREENSHOTS = os.environ.get("ZARNIK_SCREENSHOTS")
STATEMENT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures", "bank", "statement-utf8.txt")


FAULTS = []


def on_screen(node, what):
    left, top, right, bottom = box(node)
    if not (left >= 0 and top >= 0 and right <= WIDTH and bottom <= HEIGHT):
        FAULTS.append((what, box(node)))


def fits(session, window, what, last_controls):
    """The window is on the screen whole, and so are the controls at its far end."""
    wait_for("%s active" % what, lambda: active(window))
    screenshot(session, SCREENSHOTS, what)
    on_screen(window, what)
    for role, name in last_controls:
        control = wait_for("«%s» of %s" % (name, what), lambda: shown_named(window, role, name))
        on_screen(control, "«%s» of %s" % (name, what))


def apart(first, second):
    a, b = box(first), box(second)
    return a[2] <= b[0] or b[2] <= a[0] or a[3] <= b[1] or b[3] <= a[1]


def editor_terms(editor):
    """Each stepper beside its text, and neither row over the other."""
    labels = [n for n in nodes(editor, Atspi.Role.LABEL) if showing(n) and (n.get_name() or "").startswith(
        ("Срок оплаты: ", "Действителен: "))]
    steppers = [n for n in nodes(editor, Atspi.Role.SPIN_BUTTON) if n.get_name() in ("Срок оплаты", "Срок действия")]
    assert len(labels) == 2 and len(steppers) == 2, ([n.get_name() for n in labels], [n.get_name() for n in steppers])
    shown = labels + steppers
    for i, first in enumerate(shown):
        for second in shown[i + 1:]:
            if not apart(first, second):
                FAULTS.append((first.get_name(), box(first), second.get_name(), box(second)))
        on_screen(first, first.get_name())


def run(zarnik_binary, tmp):
    statement = os.path.join(tmp, "statement.txt")
    shutil.copyfile(STATEMENT, statement)
    with on_small_screen(zarnik_binary, tmp, "small screen", FAULTS) as (session, frame):
        fits(session, frame, "main window", [(Atspi.Role.TABLE, "Счета")])

        session.key("ctrl+comma")
        settings = wait_for("the settings", lambda: window_named("Настройки — Зарник"))
        fits(session, settings, "settings", [])
        session.key("Escape")
        wait_for("the settings to close", lambda: gone(settings))

        wait_for("the main window active", lambda: active(frame))
        tab_to(session, frame, "the invoice list", lambda: named(frame, Atspi.Role.TABLE, "Счета"))
        context_command(session, frame, "Товарная накладная (ТОРГ-12)…")
        sheet = wait_for("the TORG-12 sheet", lambda: window_named("Товарная накладная ТОРГ-12"))
        fits(session, sheet, "TORG-12 sheet", [(Atspi.Role.PUSH_BUTTON, "Печать…"),
                                               (Atspi.Role.PUSH_BUTTON, "Сохранить PDF…")])
        session.key("Escape")
        wait_for("the TORG-12 sheet to close", lambda: gone(sheet))

        wait_for("the main window active", lambda: active(frame))
        session.key("Return")
        editor = wait_for("the invoice's editor", lambda: window_named("Счёт 1"))
        fits(session, editor, "editor", [])
        editor_terms(editor)
        session.key("ctrl+w")
        wait_for("the editor to close", lambda: gone(editor))

        wait_for("the main window active", lambda: active(frame))
        session.click(wait_for("«Импорт оплат»", lambda: named(frame, Atspi.Role.PUSH_BUTTON, "Импорт оплат")))
        chooser = wait_for("the file dialog", lambda: next(
            (w for w in top_levels() if w.get_role() == Atspi.Role.DIALOG), None))
        wait_for("the file dialog active", lambda: active(chooser))
        session.type(statement)
        session.key("Return")
        wait_for("the file dialog to close", lambda: gone(chooser))
        window = wait_for("the bank-import window", lambda: window_named("Импорт из банковской выписки"))
        fits(session, window, "bank import", [])
        session.key("ctrl+w")
        wait_for("the bank-import window to close", lambda: gone(window))

        wait_for("the main window active", lambda: active(frame))


if __name__ == "__main__":
    main(__file__, run)
