"""The real zarnik as a screen reader hears the main window's panes and what stays where the keys are:
F6 and Shift+F6 into the sidebar tell its current section, «Контрагенты» as well as the first, and so
does the sidebar when its window comes back from the settings; a fresh read then finds no list's cell
or section marked focused but where the keys are; after a delete from the editor and from the list's
row menu, the next row is selected (the previous one at the end) and Shift+F10 opens a row menu that is
told; each tab of the bank-import window is heard in a tab list of the name the bar has then.

/usr/bin/python3 reader_panes_end_to_end.py ZARNIK
"""

import os
import shutil

HERE = os.path.dirname(os.path.abspath(__file__))
STATEMENT = os.path.join(HERE, "..", "fixtures", "bank", "statement-utf8.txt")

from accessibility import (Atspi, GLib, active, focused, gone, named, nodes, press_until, selected, shown_menu,
                           top_levels, wait_for, window_named)
from caching_reader import active_editor, fresh, listening
from desktop_session import main
from desktop_steps import answer_file_dialog, keys_back, tab_to


def told(heard):
    return ["%s «%s»" % (h.role.value_nick, h.name) for h in heard]


def sidebar(frame):
    bar = wait_for("the sidebar", lambda: named(frame, Atspi.Role.LIST, "Разделы"))
    return bar, nodes(bar, Atspi.Role.LIST_ITEM)


def marked_focused(roots):
    """The cells and items under roots that a fresh read finds focused, as (role name, name)."""
    found = []
    for root in roots:
        for role in (Atspi.Role.TABLE_CELL, Atspi.Role.LIST_ITEM):
            for node in nodes(root, role):
                try:
                    node.clear_cache()
                    if focused(node):
                        found.append((node.get_role_name(), node.get_name()))
                except GLib.Error:
                    pass
    return found


def only_focus_marked(where, roots, expected):
    """A fresh read finds the focus mark on the expected cells and sections alone."""
    try:
        wait_for("%s: the focus marked on %s alone" % (where, expected), lambda: marked_focused(roots) == expected)
    except AssertionError:
        raise AssertionError("%s: marked focused %s" % (where, marked_focused(roots))) from None


def pick_section(session, frame, title):
    """The sidebar's section picked by the arrows from the sidebar; the sidebar keeps the focus."""
    bar, items = sidebar(frame)
    press_until(session, frame, "the sidebar", lambda: focused(bar), key="shift+Tab")
    names = [n.get_name() for n in items]
    item = items[names.index(title)]
    current = next((i for i, n in enumerate(items) if selected(n)), 0)
    press_until(session, frame, "«%s»" % title, lambda: selected(item) and focused(item),
                key="Down" if names.index(title) > current else "Up")
    return bar, item


def into_sidebar(session, frame, reader, title, table_name):
    """With the section titled so current: F6 from its list and Shift+F6 from its toolbar tell the
    section after the list; a fresh read then finds the mark on the section alone, and none on the
    list's cells; F6 back into the list leaves the section unmarked."""
    bar, item = pick_section(session, frame, title)
    table = wait_for("the list «%s»" % table_name, lambda: named(frame, Atspi.Role.TABLE, table_name))
    for key, start in (("F6", "list"), ("shift+F6", "toolbar")):
        where = "%s from the %s of «%s»" % (key, start, title)
        # From the sidebar, F6 goes to the toolbar, F6 again to the list.
        session.key("F6")
        wait_for("the toolbar of «%s»" % title, lambda: not focused(bar) and not focused(table))
        if start == "list":
            session.key("F6")
            wait_for("the list «%s» focused" % table_name, lambda: focused(table))
        reader.forget_focus()
        session.key(key)
        wait_for(where + ": the sidebar focused", lambda: focused(bar))
        heard = reader.wait_heard(where + ": the section «%s» told" % title, lambda h: h.node == item)
        others = [h for h in reader.heard()[:reader.heard().index(heard)] if h.node != bar]
        assert not others, "%s: told before the section %s" % (where, told(others))
        only_focus_marked(where, [frame], [("list item", title)])
    # Back in the list, the section keeps no focus mark.
    session.key("shift+F6")
    wait_for("Shift+F6 to the list «%s»" % table_name, lambda: focused(table))
    marks = marked_focused([bar])
    assert not marks, "the list «%s» focused, and the sidebar marked %s" % (table_name, marks)
    reader.check("F6 into the sidebar of «%s»" % title)
    return bar, item


def settings_left(session, frame, reader, item):
    """With the sidebar focused on a section that is not the first, the settings opened and left by
    Escape: the section is told again, not the first one."""
    bar, _ = sidebar(frame)
    press_until(session, frame, "the sidebar", lambda: focused(bar), key="shift+Tab")
    wait_for("«%s» current" % item.get_name(), lambda: focused(item))
    session.key("ctrl+comma")
    window = wait_for("the settings", lambda: window_named("Настройки — Зарник"))
    wait_for("the settings active", lambda: active(window))
    reader.forget_focus()
    session.key("Escape")
    wait_for("the settings to close", lambda: gone(window))
    wait_for("the main window active again", lambda: active(frame))
    reader.wait_heard("the sidebar's section «%s» told" % item.get_name(), lambda h: h.node == item)
    firsts = [h for h in reader.heard() if h.role == Atspi.Role.LIST_ITEM and h.node != item]
    assert not firsts, "the settings left told also %s" % told(firsts)
    reader.check("the settings left")


def invoice_list(session, frame):
    return tab_to(session, frame, "the invoice list", lambda: named(frame, Atspi.Role.TABLE, "Счета"))


def numbers(table):
    return [Atspi.Table.get_accessible_at(table, row, 0).get_name() for row in range(Atspi.Table.get_n_rows(table))]


def selected_numbers(table):
    return [Atspi.Table.get_accessible_at(table, row, 0).get_name() for row in range(Atspi.Table.get_n_rows(table))
            if Atspi.Table.is_row_selected(table, row)]


def row_menu_told(session, frame, table, reader, after):
    """Shift+F10 opens the row menu with its entries usable, and a reader hears its current entry."""
    reader.forget_focus()
    session.key("shift+F10")
    menu = wait_for(after + ": the row menu", shown_menu)
    heard = reader.wait_heard(after + ": the row menu's entry told", lambda h: h.role == Atspi.Role.MENU_ITEM)
    assert heard.name, "%s: the row menu told %s" % (after, told(reader.heard()))
    usable = [n.get_name() for n in nodes(menu, Atspi.Role.MENU_ITEM)
              if n.get_state_set().contains(Atspi.StateType.ENABLED)]
    assert "Удалить счёт" in usable, "%s: the row menu's usable entries: %s" % (after, usable)
    session.key("Escape")
    wait_for(after + ": the row menu closed", lambda: shown_menu() is None and gone(menu))
    wait_for(after + ": the list focused again", lambda: focused(table))


def delete_question(session, after):
    question = wait_for(after + ": the delete question", lambda: next(
        (w for w in top_levels() if any((n.get_name() or "").startswith("Удалить счёт ") and n.get_name() != "Удалить счёт"
                                        for n in nodes(w, Atspi.Role.LABEL))), None))
    wait_for(after + ": the delete question active", lambda: active(question))
    press_until(session, question, "«Удалить»", lambda: focused(named(question, Atspi.Role.PUSH_BUTTON, "Удалить")))
    session.key("space")
    wait_for(after + ": the question to close", lambda: gone(question))


def deletes(session, frame, reader):
    """The list's selected row deleted from its editor, then from the row menu, then the last row:
    each time the row after it is selected (the one before at the end), and the row menu is told."""
    table = invoice_list(session, frame)
    session.key("Home")
    before = numbers(table)
    assert len(before) == 4, before
    wait_for("the first row selected", lambda: selected_numbers(table) == before[:1])

    session.key("Return")
    editor = active_editor("the first invoice's editor")
    tab_to(session, editor, "«Удалить счёт»", lambda: named(editor, Atspi.Role.PUSH_BUTTON, "Удалить счёт"))
    session.key("space")
    delete_question(session, "«Удалить счёт» in the editor")
    wait_for("the editor to close", lambda: gone(editor))
    keys_back(frame, table, "the editor's delete")
    wait_for("the editor's delete: the next row selected",
             lambda: numbers(table) == before[1:] and selected_numbers(table) == before[1:2])
    row_menu_told(session, frame, table, reader, "after the editor's delete")

    session.key("shift+F10")
    wait_for("the row menu", shown_menu)
    session.type("у")
    delete_question(session, "«Удалить счёт» in the row menu")
    keys_back(frame, table, "the row menu's delete")
    wait_for("the row menu's delete: the next row selected",
             lambda: numbers(table) == before[2:] and selected_numbers(table) == before[2:3])
    row_menu_told(session, frame, table, reader, "after the row menu's delete")

    session.key("End")
    wait_for("the last row selected", lambda: selected_numbers(table) == before[-1:])
    session.key("shift+F10")
    wait_for("the row menu", shown_menu)
    session.type("у")
    delete_question(session, "«Удалить счёт» of the last row")
    keys_back(frame, table, "the last row's delete")
    wait_for("the last row's delete: the row before selected",
             lambda: numbers(table) == before[2:3] and selected_numbers(table) == before[2:3])
    row_menu_told(session, frame, table, reader, "after the last row's delete")
    reader.check("the deletes")


def import_tabs(session, frame, reader, tmp):
    """Right through the bank-import window's tabs and Left back: each tab is heard in a tab list whose
    name, as the reader has it then, is the bar's name as the program gives it, never another tab's."""
    statement = os.path.join(tmp, "statement.txt")
    shutil.copyfile(STATEMENT, statement)
    button = tab_to(session, frame, "«Импорт оплат»", lambda: named(frame, Atspi.Role.PUSH_BUTTON, "Импорт оплат"))
    answer_file_dialog(session, "space", statement, "the statement")
    window = wait_for("the bank-import window", lambda: window_named("Импорт из банковской выписки"))
    wait_for("the bank-import window active", lambda: active(window))
    bar = wait_for("the tab bar", lambda: next(iter(nodes(window, Atspi.Role.PAGE_TAB_LIST)), None))
    press_until(session, window, "the tab bar", lambda: focused(bar))
    tabs = nodes(bar, Atspi.Role.PAGE_TAB)
    titles = [t.get_name() for t in tabs]
    assert len(tabs) > 2, titles
    steps = [("Right", i) for i in range(1, len(tabs))] + [("Left", i) for i in range(len(tabs) - 2, -1, -1)]
    for key, step in steps:
        reader.forget_focus()
        session.key(key)
        heard = reader.wait_heard("the tab «%s» told" % titles[step], lambda h: h.node == tabs[step])
        name = fresh(bar)[0]
        where = "%s to «%s»" % (key, titles[step])
        assert heard.within == name, "%s: heard in the tab list «%s», the bar is «%s»" % (where, heard.within, name)
        assert heard.within not in [t for i, t in enumerate(titles) if i != step], \
            "%s: heard in the tab list «%s»" % (where, heard.within)
    reader.check("the import window's tabs")
    session.key("ctrl+w")
    wait_for("the bank-import window to close", lambda: gone(window))
    keys_back(frame, button, "the bank-import window's end")


def run(zarnik_binary, tmp):
    with listening(zarnik_binary, tmp, ["7", "8", "9", "10"]) as (session, frame, reader):
        for title, table in (("Счета", "Счета"), ("Контрагенты", "Контрагенты")):
            bar, item = into_sidebar(session, frame, reader, title, table)
        settings_left(session, frame, reader, item)
        pick_section(session, frame, "Счета")
        deletes(session, frame, reader)
        import_tabs(session, frame, reader, tmp)
    print("reader panes end-to-end: ok")


if __name__ == "__main__":
    main(__file__, run)
