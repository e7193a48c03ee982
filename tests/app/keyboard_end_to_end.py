"""The real zarnik worked with the keyboard alone, read through the accessibility bus as a screen reader
reads it: lists and tables let Tab go on, settings reach every section, multi-line fields take no Tab,
sheets and windows close by their keys, and what the windows show reaches the bus. Chords type nothing
into fields, every list opens its row menu by keys and does its double-click on Return, and the main
window's panes are a key apart. One story a run.

/usr/bin/python3 keyboard_end_to_end.py ZARNIK STORY   (STORY: one of STORIES)
"""

import os
import subprocess

from accessibility import (TIMEOUT, Atspi, cell_texts, focused, focused_in, gone, named, nodes, press_until, row_count,
                           selected, showing, shown_menu, shown_named, status_lines, text_of, top_levels, wait_for,
                           walk, window_named, window_showing_label)
from desktop_session import Session, main, seed_invoices

from desktop_steps import close_alert

STATEMENT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures", "bank",
                         "statement-utf8.txt")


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


def text_field(window, name):
    return shown_named(window, Atspi.Role.TEXT, name)


def chords_type_nothing(session, window, name):
    """Alt, Ctrl and Meta chords put no letter into the field; a plain key still does."""
    field = wait_for("the field «%s»" % name, lambda: text_field(window, name))
    press_until(session, window, "the field «%s»" % name, lambda: focused(field))
    before = text_of(field)
    session.key("End")
    for chord in ("alt+f", "super+f", "ctrl+alt+f", "alt+shift+g"):
        session.key(chord)
    session.type("7")
    wait_for("the plain key typed", lambda: text_of(field) == before + "7")
    assert text_of(field) == before + "7", repr(text_of(field))
    session.key("BackSpace")
    wait_for("the field as it was", lambda: text_of(field) == before)


def new_line_takes_keys(session, editor):
    """«+ Строка» puts the focus on the new line's first cell."""
    lines = wait_for("the lines", lambda: named(editor, Atspi.Role.TABLE, "Позиции"))
    rows = Atspi.Table.get_n_rows(lines)
    add = wait_for("«+ Строка»", lambda: named(editor, Atspi.Role.PUSH_BUTTON, "+ Строка"))
    press_until(session, editor, "«+ Строка»", lambda: focused(add))
    session.key("space")
    wait_for("the new line", lambda: Atspi.Table.get_n_rows(lines) == rows + 1)
    wait_for("the focus on the new line's first cell", lambda: focused(lines) and
             focused(Atspi.Table.get_accessible_at(lines, rows, 0)))


def payments_close_by_ctrl_w(session, editor):
    """The payments sheet closes with Ctrl+W, as with Escape."""
    opener = wait_for("«Отметить оплату…»", lambda: named(editor, Atspi.Role.PUSH_BUTTON, "Отметить оплату…"))
    press_until(session, editor, "«Отметить оплату…»", lambda: focused(opener))
    session.key("space")
    sheet = wait_for("the payments sheet", lambda: window_named("Оплаты — счёт"))
    session.focus_window("^Оплаты — счёт")
    wait_for("the payments sheet takes keys", lambda: focused_in(sheet))
    session.key("ctrl+w")
    wait_for("the payments sheet closed by Ctrl+W", lambda: gone(sheet))
    assert window_named("Счёт ") is not None, "Ctrl+W closed the sheet only"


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


def sidebar_section(session, frame, title):
    """The sidebar's section picked by a click; the sidebar has the focus."""
    sections = wait_for("the sidebar", lambda: named(frame, Atspi.Role.LIST, "Разделы"))
    item = wait_for("the section «%s»" % title, lambda: next(
        (n for n in nodes(sections, Atspi.Role.LIST_ITEM) if n.get_name() == title), None))
    session.click(item)
    wait_for("the section «%s» chosen" % title, lambda: focused(sections) and selected(item))
    return sections


def row_menu_by_keys(session, frame, table, entry):
    """Shift+F10 and the Menu key open the row's menu, which holds entry."""
    for key in ("shift+F10", "Menu", "shift+F10"):
        session.key(key)
        menu = wait_for("the row menu by %s in «%s»" % (key, table.get_name()), shown_menu)
        names = [n.get_name() for n in nodes(menu, Atspi.Role.MENU_ITEM)]
        assert entry in names, names
        session.key("Escape")
        wait_for("the menu to close", lambda: shown_menu() is None)
        wait_for("the keys back on «%s»" % table.get_name(), lambda: focused(table))


def panes(session, frame):
    """From the sidebar one Tab reaches the section's list and Shift+Tab goes back; F6 goes round the
    sidebar, the section's toolbar and its list, Shift+F6 the other way."""
    sections = sidebar_section(session, frame, "Счета")
    table = wait_for("the invoice list", lambda: named(frame, Atspi.Role.TABLE, "Счета"))
    session.key("Tab")
    wait_for("one Tab from the sidebar to the list", lambda: focused(table))
    session.key("shift+Tab")
    wait_for("Shift+Tab back to the sidebar", lambda: focused(sections))

    def outside():
        marks = focused_in(frame)
        return marks and not focused(sections) and not focused(table)
    session.key("F6")
    wait_for("F6 to the section's toolbar", outside)
    toolbar = focused_in(frame)
    session.key("F6")
    wait_for("F6 to the list", lambda: focused(table))
    session.key("F6")
    wait_for("F6 round to the sidebar", lambda: focused(sections))
    session.key("shift+F6")
    wait_for("Shift+F6 to the list", lambda: focused(table))
    session.key("shift+F6")
    wait_for("Shift+F6 to the toolbar", lambda: focused_in(frame) == toolbar)
    session.key("shift+F6")
    wait_for("Shift+F6 to the sidebar", lambda: focused(sections))


def balances(session, frame):
    """«Взаиморасчёты»: the row menu by keys, and Return opens the counterparty's invoices as a
    double-click does."""
    sections = sidebar_section(session, frame, "Взаиморасчёты")
    table = wait_for("the settlements", lambda: named(frame, Atspi.Role.TABLE, "Взаиморасчёты"))
    wait_for("the settlements' rows", lambda: row_count(table) >= 1)
    session.key("Tab")
    wait_for("the settlements' list", lambda: focused(table))
    names = [cell_texts(table, row)[0] for row in range(row_count(table))]
    row = names.index("ООО Ромашка")
    while not focused(Atspi.Table.get_accessible_at(table, row, 0)):
        session.key("Down")
        wait_for("the next row", lambda: focused(table))
    row_menu_by_keys(session, frame, table, "Открыть счета контрагента")
    session.key("Return")
    invoices = wait_for("the section «Счета» shown", lambda: next(
        (n for n in nodes(sections, Atspi.Role.LIST_ITEM) if n.get_name() == "Счета" and selected(n)), None))
    assert invoices is not None
    wait_for("the invoice list shown", lambda: any(
        n.get_name() == "Счета" and showing(n) for n in nodes(frame, Atspi.Role.TABLE)))


def expenses(session, frame):
    """«Расходы»: the row menu by keys."""
    sidebar_section(session, frame, "Расходы")
    table = wait_for("the expenses", lambda: named(frame, Atspi.Role.TABLE, "Расходы"))
    wait_for("the expenses' rows", lambda: row_count(table) >= 1)
    session.key("Tab")
    wait_for("the expenses' list", lambda: focused(table))
    row_menu_by_keys(session, frame, table, "Удалить расход")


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
    body = wait_for("the template's body", lambda: shown_named(window, Atspi.Role.TEXT, "Тело письма"))
    multi_line_takes_no_tab(session, window, body)

    session.key("ctrl+Prior")
    documents = wait_for("the section «Документы»", lambda: section_button(window, "Документы"))
    wait_for("«Документы» shown", lambda: selected(documents))
    chords_type_nothing(session, window, "Префикс номера")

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


def editor(session, frame, _tmp):
    editor = lists(session, frame)
    chords_type_nothing(session, editor, "Номер")
    new_line_takes_keys(session, editor)
    payments_close_by_ctrl_w(session, editor)
    session.focus_window("^Счёт ")
    editor_fields(session, editor)
    session.key("ctrl+w")
    # The new line is a change: the editor asks whether to keep it.
    close_alert(session, "Сохранить изменения?")
    wait_for("the editor to close", lambda: gone(editor))


def garbage_statement(session, frame, tmp):
    statement = os.path.join(tmp, "garbage.txt")
    with open(statement, "w", encoding="utf-8") as out:
        out.write("not a statement\n")
    bank_import(session, frame, statement)


STORIES = {
    "editor": editor,
    "settings": lambda session, frame, _: settings(session),
    "help": lambda session, frame, _: help_window(session, frame),
    "bank_import": garbage_statement,
    "panes": lambda session, frame, _: panes(session, frame),
    "balances": lambda session, frame, _: balances(session, frame),
    "expenses": lambda session, frame, _: expenses(session, frame),
}


def run(zarnik_binary, tmp, story):
    tell = STORIES[story]
    data_dir = os.path.join(tmp, "data")
    seed_invoices(zarnik_binary, data_dir, tmp, ("17", "18"))
    # Our organisation holds the statement's account, so its payments out become expenses.
    card = os.path.join(tmp, "card.txt")
    with open(card, "w", encoding="utf-8") as out:
        out.write("ООО Зарник\nИНН: 7707083893\nР/с: 40702810900000000001\n")
    env = dict(os.environ, ZARNIK_DATA_DIR=data_dir, ZARNIK_DEFAULTS_DOMAIN="zarnik-e2e")
    for command in (["--import-org", card], ["--import-expenses", "--all", STATEMENT]):
        subprocess.run([zarnik_binary, *command], check=True, timeout=TIMEOUT, stdout=subprocess.DEVNULL, env=env)
    with Session(zarnik_binary) as session:
        zarnik = session.launch(data_dir)
        frame = wait_for("the main window", lambda: window_named("Зарник"))
        session.focus_window("^Зарник$")
        wait_for("the main window to take keys", lambda: frame.get_state_set().contains(Atspi.StateType.ACTIVE))

        tell(session, frame, tmp)

        session.focus_window("^Зарник$")
        session.key("ctrl+q")
        assert zarnik.wait(timeout=TIMEOUT) == 0
    print("keyboard end-to-end, %s: ok" % story)


if __name__ == "__main__":
    main(__file__, run)
