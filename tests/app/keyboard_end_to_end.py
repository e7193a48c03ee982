"""The real zarnik worked with the keyboard alone, read through the accessibility bus as a screen reader
reads it: lists and tables let Tab go on, settings reach every section, multi-line fields take no Tab,
sheets and windows close by their keys, and what the windows show reaches the bus.

/usr/bin/python3 keyboard_end_to_end.py ZARNIK
"""

import os

from atspi_session import (TIMEOUT, Atspi, Session, focused, focused_in, gone, main, named, nodes,
                           press_until, seed_invoices, selected, shown_menu, showing, status_lines, text_of,
                           top_levels, wait_for, walk, window_named, window_showing_label)


def table_focused(frame, name):
    return next((n for n in nodes(frame, Atspi.Role.TABLE) if n.get_name() == name and focused(n)), None)


def selected_rows(table):
    return Atspi.Table.get_n_selected_rows(table)


def lists(session, frame):
    """Tab reaches the invoice list and leaves it again; the first row is then selected, Shift+F10 shows
    its context menu on the bus and Return opens the invoice, as a window."""
    table = press_until(session, frame, "the invoice list", lambda: table_focused(frame, "Счета"))
    assert selected_rows(table) == 1, "tabbing in selects the current row"

    session.key("Tab")
    wait_for("the focus out of the list", lambda: not focused(table) and focused_in(frame))
    session.key("shift+Tab")
    wait_for("the focus back on the list", lambda: focused(table))

    session.key("shift+F10")
    menu = wait_for("the list's context menu", shown_menu)
    entries = [n for n in nodes(menu, Atspi.Role.MENU_ITEM) if n.get_name()]
    assert any(n.get_name() == "Открыть" and n.get_state_set().contains(Atspi.StateType.ENABLED)
               for n in entries), [n.get_name() for n in entries]
    session.key("Escape")
    wait_for("the menu to close", lambda: shown_menu() is None)

    session.key("Return")
    editor = wait_for("the invoice's editor", lambda: window_named("Счёт "))
    assert editor.get_role() == Atspi.Role.FRAME, editor.get_role_name()
    return editor


def editor_fields(session, editor):
    """The date picker's calendar is on the bus; the fine print takes no Tab."""
    date = wait_for("the date field", lambda: named(editor, Atspi.Role.SPIN_BUTTON, "Дата")
                    or next((n for n in nodes(editor, Atspi.Role.TEXT) if n.get_name() == "Дата"), None))
    session.click(date)
    wait_for("the calendar", calendar_shown)
    session.key("Escape")
    wait_for("the calendar to close", lambda: not calendar_shown())
    # Without a window manager the editor gets the keys back only when given them.
    session.focus_window("^Счёт ")

    fine_print = wait_for("the fine print", lambda: next(
        (n for n in nodes(editor, Atspi.Role.TEXT) if n.get_name() == "Текст на документе"), None))
    multi_line_takes_no_tab(session, editor, fine_print)


def calendar_shown():
    """The date picker's calendar, found by walking down from the application as a screen reader does."""
    return any(n.get_name() == "Календарь" and showing(n) for w in top_levels() if w.get_name() != "Зарник"
               for n in walk(w))


def multi_line_takes_no_tab(session, window, field):
    press_until(session, window, "the multi-line field " + field.get_name(), lambda: focused(field))
    before = text_of(field)
    session.key("ctrl+End")
    session.type("x")
    wait_for("the typed letter", lambda: text_of(field) == before + "x")
    session.key("Tab")
    wait_for("the focus past the field", lambda: not focused(field) and focused_in(window))
    assert text_of(field) == before + "x", repr(text_of(field))
    session.key("shift+Tab")
    wait_for("the focus back in the field", lambda: focused(field))
    session.key("BackSpace")
    wait_for("the letter removed", lambda: text_of(field) == before)


def section_button(window, title):
    return named(window, Atspi.Role.PAGE_TAB, title)


def settings(session):
    """Settings by keyboard: Tab onto the section bar, the arrows and Ctrl+PgDown to every section, the
    e-mail template's body takes no Tab, sliders read as their value, an alert is titled «Зарник», Escape
    closes the window."""
    session.key("ctrl+comma")
    window = wait_for("the settings", lambda: window_named("Настройки — Зарник"))
    first = wait_for("the section «Общие»", lambda: section_button(window, "Общие"))
    press_until(session, window, "the section bar", lambda: focused(first))
    for title in ["Организация", "Печать и подпись", "Документы", "Email"]:
        session.key("Right")
        button = wait_for("the section " + title, lambda: section_button(window, title))
        wait_for(title + " shown", lambda: selected(button) and focused(button))
    session.key("ctrl+Next")
    wait_for("round to «Общие»", lambda: selected(first))

    # Automatic archiving's «Выполнить сейчас» answers with an alert titled with the program's name.
    run_now = wait_for("«Выполнить сейчас»", lambda: named(window, Atspi.Role.PUSH_BUTTON, "Выполнить сейчас"))
    press_until(session, window, "«Выполнить сейчас»", lambda: focused(run_now))
    session.key("space")
    alert = wait_for("the archive alert", lambda: window_showing_label("Автоархив создан"))
    assert alert.get_name() == "Зарник", alert.get_name()
    session.key("Escape")
    wait_for("the alert to close", lambda: gone(alert))
    session.focus_window("^Настройки")

    for _ in range(3):
        session.key("ctrl+Prior")
    placement = wait_for("the section «Печать и подпись»", lambda: section_button(window, "Печать и подпись"))
    wait_for("«Печать и подпись» shown", lambda: selected(placement))
    sliders = wait_for("the placement sliders", lambda: [n for n in nodes(window, Atspi.Role.SLIDER) if showing(n)])
    shown_labels = {n.get_name() for n in nodes(window, Atspi.Role.LABEL)}
    for slider in sliders:
        assert slider.get_name() in shown_labels, slider.get_name()

    session.key("ctrl+Next")
    session.key("ctrl+Next")
    email = wait_for("the section «Email»", lambda: section_button(window, "Email"))
    wait_for("«Email» shown", lambda: selected(email))
    body = wait_for("the template's body", lambda: next(
        (n for n in nodes(window, Atspi.Role.TEXT) if n.get_name() == "Тело письма" and showing(n)), None))
    multi_line_takes_no_tab(session, window, body)

    session.key("Escape")
    wait_for("the settings to close", lambda: gone(window))


def help_window(session, frame):
    """Help by keyboard: the sidebar's button opens it, Tab reaches its section bar, the arrows and
    Ctrl+Tab choose pages, Escape closes it."""
    button = wait_for("«Помощь»", lambda: named(frame, Atspi.Role.PUSH_BUTTON, "Помощь"))
    press_until(session, frame, "«Помощь»", lambda: focused(button))
    session.key("space")
    window = wait_for("the help window", lambda: window_named("Помощь — Зарник"))
    assert window.get_role() == Atspi.Role.FRAME, window.get_role_name()
    session.focus_window("^Помощь")
    first = wait_for("the page «Начало»", lambda: section_button(window, "Начало"))
    press_until(session, window, "the help's section bar", lambda: focused(first))
    session.key("Right")
    invoices = wait_for("the page «Счета»", lambda: section_button(window, "Счета"))
    wait_for("«Счета» shown", lambda: selected(invoices) and focused(invoices))
    session.key("ctrl+Tab")
    payments = wait_for("the page «Оплаты»", lambda: section_button(window, "Оплаты"))
    wait_for("«Оплаты» shown", lambda: selected(payments))
    session.key("Escape")
    wait_for("the help to close", lambda: gone(window))


def current(tab):
    """Qt marks the current tab of a tab bar with the focus state, whether or not the bar has the focus."""
    return focused(tab)


def bank_import(session, frame, statement):
    """The bank-import window opened from the sidebar by keys: its summary and status lines are read by
    their text, Ctrl+Tab chooses the tabs from inside the table, Tab leaves it, Ctrl+W closes the window."""
    button = wait_for("«Импорт оплат»", lambda: named(frame, Atspi.Role.PUSH_BUTTON, "Импорт оплат"))
    press_until(session, frame, "«Импорт оплат»", lambda: focused(button))
    session.key("space")
    chooser = wait_for("the file dialog", lambda: next(
        (w for w in top_levels() if w.get_role() == Atspi.Role.DIALOG), None))
    session.type(statement)
    session.key("Return")
    wait_for("the file dialog to close", lambda: gone(chooser))

    window = wait_for("the bank-import window", lambda: window_named("Импорт из банковской выписки"))
    lines = lambda: [n.get_name() or "" for n in status_lines(window) if showing(n)]
    summary = wait_for("the summary read by its text",
                       lambda: next((t for t in lines() if t.startswith("ОШИБКИ: ")), None))
    assert summary in [n.get_name() for n in status_lines(window)]

    table = wait_for("the statement's table", lambda: next(
        (n for n in nodes(window, Atspi.Role.TABLE) if n.get_name() == "Строки выписки"), None))
    press_until(session, window, "the statement's table", lambda: focused(table))
    tabs = {n.get_name(): n for n in nodes(window, Atspi.Role.PAGE_TAB)}
    assert current(tabs["Поступления"])
    session.key("ctrl+Tab")
    wait_for("the tab «Расходы»", lambda: current(tabs["Расходы"]) and not current(tabs["Поступления"]))
    session.key("ctrl+shift+Tab")
    wait_for("the tab «Поступления» again", lambda: current(tabs["Поступления"]) and not current(tabs["Расходы"]))
    assert focused(table), "the tabs changed from inside the table"
    session.key("Tab")
    wait_for("the focus out of the table", lambda: not focused(table) and focused_in(window))

    session.key("ctrl+w")
    wait_for("the bank-import window to close", lambda: gone(window))


def run(zarnik_binary, tmp):
    data_dir = os.path.join(tmp, "data")
    seed_invoices(zarnik_binary, data_dir, tmp, ("17", "18"))
    with Session(zarnik_binary) as session:
        zarnik = session.launch(data_dir)
        frame = wait_for("the main window", lambda: window_named("Зарник"))
        session.focus_window("^Зарник$")
        wait_for("the main window to take keys", lambda: frame.get_state_set().contains(Atspi.StateType.ACTIVE))

        editor = lists(session, frame)
        editor_fields(session, editor)
        session.key("ctrl+w")
        wait_for("the editor to close", lambda: gone(editor))

        session.focus_window("^Зарник$")
        settings(session)

        session.focus_window("^Зарник$")
        help_window(session, frame)

        session.focus_window("^Зарник$")
        statement = os.path.join(tmp, "garbage.txt")
        with open(statement, "w", encoding="utf-8") as out:
            out.write("not a statement\n")
        bank_import(session, frame, statement)

        session.focus_window("^Зарник$")
        session.key("ctrl+q")
        assert zarnik.wait(timeout=TIMEOUT) == 0
    print("keyboard end-to-end: ok")


if __name__ == "__main__":
    main(__file__, run)
