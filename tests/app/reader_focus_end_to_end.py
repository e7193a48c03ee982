"""The real zarnik as a screen reader hears where the keys are: the sidebar's arrows tell only the
sections they pass, even as a section's list fills; «Сбросить» in «Счета» tells no cell of the list it
refills; Ctrl+Tab in the settings tells the new section's tab, then a field of its page, and nothing of
the page left; a restore from an archive goes from the sheet's question to «База восстановлена из
архива» without a stop on the sheet or the main window on the way; the settings left by Escape tell the
sidebar with its current section; Ctrl+Tab through the bank-import
window's tabs by the arrows leaves the reader no stale name of their tab list.

/usr/bin/python3 reader_focus_end_to_end.py ZARNIK
"""

import os
import shutil

HERE = os.path.dirname(os.path.abspath(__file__))
STATEMENT = os.path.join(HERE, "..", "fixtures", "bank", "statement-utf8.txt")

from accessibility import (Atspi, active, focused, gone, named, nodes, press_until, selected, shown_named, top_levels,
                           wait_for, window_named, window_showing_label)
from desktop_session import main
from caching_reader import listening
from desktop_steps import answer_file_dialog, archive, close_alert, desktop_opener, keys_back, tab_to


def told(heard):
    return ["%s «%s»" % (h.role.value_nick, h.name) for h in heard]


def sidebar(session, frame, reader):
    """Down through every section and Up back to the first: only the sections passed are told. A step
    is told after the section before it was shown, so what a section told comes in before the next."""
    bar = wait_for("the sidebar", lambda: named(frame, Atspi.Role.LIST, "Разделы"))
    press_until(session, frame, "the sidebar", lambda: focused(bar), key="shift+Tab")
    items = nodes(bar, Atspi.Role.LIST_ITEM)
    assert "Контрагенты" in [n.get_name() for n in items], [n.get_name() for n in items]
    reader.forget_focus()
    for key, end in (("Down", items[-1]), ("Up", items[1]), ("Up", None)):
        while end is None or not focused(end):
            before = next((n for n in items if focused(n)), None)
            session.key(key)
            reader.wait_heard("a section after «%s» told" % before.get_name(),
                              lambda h: h.node in items and h.node != before and focused(h.node))
            if end is None:
                break
    others = [h for h in reader.heard() if h.node not in items]
    assert not others, "the sidebar's arrows told also %s" % told(others)
    reader.check("the sidebar walked")


def settings_left(session, frame, reader):
    """From the sidebar, the settings opened and left by Escape: the list is told again with its current
    section, as Tab into it tells it."""
    bar = named(frame, Atspi.Role.LIST, "Разделы")
    press_until(session, frame, "the sidebar", lambda: focused(bar), key="shift+Tab")
    current = wait_for("the sidebar's current section", lambda: next(
        (n for n in nodes(bar, Atspi.Role.LIST_ITEM) if focused(n)), None))
    session.key("ctrl+comma")
    window = wait_for("the settings", lambda: window_named("Настройки — Зарник"))
    wait_for("the settings active", lambda: active(window))
    reader.forget_focus()
    session.key("Escape")
    wait_for("the settings to close", lambda: gone(window))
    wait_for("the main window active again", lambda: active(frame))
    reader.wait_heard("the sidebar's section «%s» told" % current.get_name(), lambda h: h.node == current)
    reader.check("the settings left")


def reset_filters(session, frame, reader):
    """Space on «Сбросить» refills the list; Shift+Tab then tells the filter before it, and nothing of
    the list came between."""
    reset = tab_to(session, frame, "«Сбросить»", lambda: shown_named(frame, Atspi.Role.PUSH_BUTTON, "Сбросить"))
    reader.forget_focus()
    session.key("space")
    session.key("shift+Tab")
    reader.wait_heard("the control before «Сбросить»", lambda h: h.node != reset)
    cells = [h for h in reader.heard() if h.role in (Atspi.Role.TABLE_CELL, Atspi.Role.TABLE)]
    assert not cells, "«Сбросить» told %s" % told(cells)


def settings_sections(session, reader):
    """From a field of «Общие», Ctrl+Tab: the tab «Организация» is told, then its page's first control,
    and nothing of «Общие»."""
    session.key("ctrl+comma")
    window = wait_for("the settings", lambda: window_named("Настройки — Зарник"))
    wait_for("the settings active", lambda: active(window))
    theme = tab_to(session, window, "«Тема оформления»",
                   lambda: shown_named(window, Atspi.Role.COMBO_BOX, "Тема оформления"))
    reader.forget_focus()
    session.key("ctrl+Tab")
    tab = wait_for("«Организация» chosen", lambda: next(
        (n for n in nodes(window, Atspi.Role.PAGE_TAB) if n.get_name() == "Организация" and selected(n)), None))
    first = reader.wait_heard("a control of «Организация» told", lambda h: h.role != Atspi.Role.PAGE_TAB)
    heard = reader.heard()
    assert heard and heard[0].node == tab, "Ctrl+Tab told first %s" % told(heard)
    assert all(h.node in (tab, first.node) for h in heard[:heard.index(first) + 1]), \
        "Ctrl+Tab told %s" % told(heard)
    assert theme not in [h.node for h in heard], told(heard)
    wait_for("the told control focused", lambda: focused(first.node))
    reader.check("the settings' sections")
    session.key("Escape")


def restore(session, frame, reader, tmp):
    """«Восстановить из архива…» with the archive just made: once «Восстановить» is pressed, the reader
    hears the question's button, then only the alert that says it is done; the alert gives the keys to
    the main window."""
    archive(session, frame, tmp)
    folder = os.path.join(tmp, "archives")
    # Typed by keys: a name without Cyrillic letters, which xdotool types slowly and may drop under load.
    made = os.path.join(tmp, "restore.zip")
    shutil.copyfile(os.path.join(folder, next(name for name in os.listdir(folder) if name.endswith(".zip"))), made)
    button = named(frame, Atspi.Role.PUSH_BUTTON, "Архивация БД")
    session.key("space")
    sheet = wait_for("the archive sheet", lambda: next(
        (w for w in top_levels() if named(w, Atspi.Role.PUSH_BUTTON, "Восстановить из архива…")), None))
    wait_for("the archive sheet active", lambda: active(sheet))
    tab_to(session, sheet, "«Восстановить из архива…»",
           lambda: named(sheet, Atspi.Role.PUSH_BUTTON, "Восстановить из архива…"))
    answer_file_dialog(session, "space", made, "the archive to restore")
    question = wait_for("the question", lambda: window_showing_label("Восстановить базу из архива?"))
    wait_for("the question active", lambda: active(question))
    press_until(session, question, "«Восстановить»", lambda: focused(named(question, Atspi.Role.PUSH_BUTTON,
                                                                            "Восстановить")))
    reader.forget_focus()
    session.key("space")
    done = wait_for("«База восстановлена из архива»", lambda: window_showing_label("База восстановлена из архива"))
    wait_for("the alert active", lambda: active(done))
    reader.wait_heard("the alert's button", lambda h: h.window == (done.get_role_name(), done.get_name()))
    on_the_way = [h for h in reader.heard() if h.window != (done.get_role_name(), done.get_name())]
    assert not on_the_way, "the restore told on the way %s" % [(h.window, repr(h)) for h in on_the_way]
    close_alert(session, "База восстановлена из архива")
    keys_back(frame, button, "«База восстановлена из архива»")
    reader.check("the restore's end")


def import_tabs(session, frame, reader, tmp):
    """A statement opened by keys, Tab to the bank-import window's tab bar, then Right through every tab
    and Left back to the first: after each, what the reader keeps of the tabs and of their tab list
    reads as the program shows it."""
    statement = os.path.join(tmp, "statement.txt")
    shutil.copyfile(STATEMENT, statement)
    button = tab_to(session, frame, "«Импорт оплат»", lambda: named(frame, Atspi.Role.PUSH_BUTTON, "Импорт оплат"))
    answer_file_dialog(session, "space", statement, "the statement")
    window = wait_for("the bank-import window", lambda: window_named("Импорт из банковской выписки"))
    wait_for("the bank-import window active", lambda: active(window))
    bar = wait_for("the tab bar", lambda: next(iter(nodes(window, Atspi.Role.PAGE_TAB_LIST)), None))
    press_until(session, window, "the tab bar", lambda: focused(bar))
    tabs = nodes(bar, Atspi.Role.PAGE_TAB)
    assert len(tabs) > 2, [t.get_name() for t in tabs]
    # Qt marks the current tab focused, whether or not the bar has the focus.
    steps = [("Right", i) for i in range(1, len(tabs))] + [("Left", i) for i in range(len(tabs) - 2, -1, -1)]
    for key, step in steps:
        session.key(key)
        wait_for("the tab «%s»" % tabs[step].get_name(), lambda: focused(tabs[step]))
        reader.check("%s to «%s»" % (key, tabs[step].get_name()))
    session.key("ctrl+w")
    wait_for("the bank-import window to close", lambda: gone(window))
    keys_back(frame, button, "the bank-import window's end")


def run(zarnik_binary, tmp):
    desktop_opener(tmp)
    with listening(zarnik_binary, tmp, ["7", "8"]) as (session, frame, reader):
        sidebar(session, frame, reader)
        settings_left(session, frame, reader)
        reset_filters(session, frame, reader)
        settings_sections(session, reader)
        restore(session, frame, reader, tmp)
        import_tabs(session, frame, reader, tmp)
    print("reader focus end-to-end: ok")


if __name__ == "__main__":
    main(__file__, run)
