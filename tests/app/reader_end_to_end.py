"""The real zarnik as a screen reader hears it: fields and lists named by their labels with their values
as values, settings and help sections as page tabs, status lines that announce their changes and say
their errors, values shown only as drawings, and the sales chart point by point from the keyboard.

/usr/bin/python3 reader_end_to_end.py ZARNIK
"""

import os
import subprocess

from atspi_session import (TIMEOUT, Atspi, GLib, Session, focused, focused_in, gone, main, named, nodes,
                           press_until, seed_invoices, selected, showing, status_lines, text_of,
                           wait_for, walk, window_named)

SCREENSHOT = os.environ.get("ZARNIK_SCREENSHOT")


class Heard:
    """The events a screen reader listens to, as the bus delivers them."""

    def __init__(self, *kinds):
        self.events = []
        self._listener = Atspi.EventListener.new(self._take)
        for kind in kinds:
            self._listener.register(kind)

    def _take(self, event):
        try:
            self.events.append((event.type, event.source.get_name(), event.source.get_role()))
        except GLib.Error:
            pass

    def forget(self):
        """Only what comes after counts."""
        self.pump()
        self.events.clear()

    def pump(self):
        context = GLib.MainContext.default()
        while context.pending():
            context.iteration(False)

    def wait(self, what, probe):
        def heard():
            self.pump()
            return next((e for e in self.events if probe(*e)), None)
        return wait_for(what, heard)


def labelled(frame, role, name):
    return wait_for("the %s «%s»" % (role.value_nick, name), lambda: next(
        (n for n in nodes(frame, role) if n.get_name() == name and showing(n)), None))


def list_footer(frame):
    """The list's totals are named by what they show; what they are is their description."""
    count = wait_for("the invoice count", lambda: next(
        (n for n in nodes(frame, Atspi.Role.LABEL) if n.get_description() == "Количество счетов"), None))
    total = wait_for("the invoice sum", lambda: next(
        (n for n in nodes(frame, Atspi.Role.LABEL) if n.get_description() == "Сумма счетов"), None))
    assert count.get_name() == "3 счета", count.get_name()
    assert total.get_name() == "3,00 ₽", total.get_name()


def settings(session, heard):
    session.key("ctrl+comma")
    window = wait_for("the settings", lambda: window_named("Настройки — Зарник"))
    session.focus_window("^Настройки — Зарник$")
    strip = wait_for("the section bar", lambda: next(iter(nodes(window, Atspi.Role.PAGE_TAB_LIST)), None))
    tabs = [strip.get_child_at_index(i) for i in range(strip.get_child_count())]
    assert [t.get_role() for t in tabs] == [Atspi.Role.PAGE_TAB] * 5, [t.get_role_name() for t in tabs]
    assert [t.get_name() for t in tabs] == ["Общие", "Организация", "Печать и подпись", "Документы", "Email"]
    assert [t.get_index_in_parent() for t in tabs] == list(range(5))
    assert [selected(t) for t in tabs] == [True, False, False, False, False]

    # A drop-down list is named by its label; its value is its text.
    theme = labelled(window, Atspi.Role.COMBO_BOX, "Тема оформления")
    assert text_of(theme) == "Системная", text_of(theme)

    session.click(tabs[4])
    wait_for("«Email» chosen", lambda: selected(tabs[4]) and not selected(tabs[0]))
    heard.wait("«Email» announced as chosen", lambda kind, name, role: kind.startswith("object:state-changed:selected")
               and name == "Email" and role == Atspi.Role.PAGE_TAB)
    security = labelled(window, Atspi.Role.COMBO_BOX, "Шифрование")
    entries = [n.get_name() for n in nodes(security, Atspi.Role.LIST_ITEM)]
    assert text_of(security) in entries and text_of(security) != "Шифрование", (text_of(security), entries)

    # The connection test's line is a status bar; an error turns it into an alert said to be an error,
    # and its text reaches the reader as it changes.
    test = labelled(window, Atspi.Role.PUSH_BUTTON, "Проверить подключение")
    session.click(test)
    alert = wait_for("the test's error", lambda: next(
        (n for n in nodes(window, Atspi.Role.ALERT) if n.get_name() and showing(n)), None))
    assert alert.get_description() == "Результат проверки, ошибка", alert.get_description()
    heard.wait("the error announced", lambda kind, name, role: kind.startswith(
        "object:property-change:accessible-name") and role == Atspi.Role.ALERT and name == alert.get_name())

    # The three overlays' buttons are told apart.
    session.click(tabs[2])
    wait_for("«Печать и подпись» chosen", lambda: selected(tabs[2]))
    for what in ("логотипа", "печати", "подписи"):
        labelled(window, Atspi.Role.PUSH_BUTTON, "Загрузить изображение " + what)
        labelled(window, Atspi.Role.PUSH_BUTTON, "Убрать изображение " + what)

    session.key("Escape")
    wait_for("the settings to close", lambda: gone(window))


def catalogue(session, frame, sections):
    session.click(sections["Номенклатура"])
    for name in ("Наименование товара/услуги", "Единица измерения", "Цена"):
        labelled(frame, Atspi.Role.TEXT, name)
    assert not any(n.get_name() in ("шт", "0.00", "0,00") for n in nodes(frame, Atspi.Role.TEXT) if showing(n))


def chart(session, frame, sections):
    """The chart takes the focus; the arrows go from point to point, each read as its text, and Return
    shows the point's invoice in the list."""
    session.click(sections["Динамика продаж"])
    view = labelled(frame, Atspi.Role.CHART, "Динамика продаж")
    points = wait_for("the chart's points", lambda: [view.get_child_at_index(i) for i in range(view.get_child_count())])
    spoken = [p.get_name() for p in points]
    assert spoken == ["№%d, 05.03.2025, 1,00 ₽, не оплачен" % n for n in (1, 2, 3)], spoken
    assert all(p.get_role() == Atspi.Role.LIST_ITEM for p in points)
    if SCREENSHOT:
        subprocess.run(["import", "-window", "root", SCREENSHOT], check=True, timeout=TIMEOUT,
                       env=dict(os.environ, DISPLAY=session.display))

    press_until(session, frame, "the chart", lambda: focused(view))
    session.key("Right")
    wait_for("the first point focused", lambda: focused(points[0]))
    session.key("Right")
    wait_for("the second point focused", lambda: focused(points[1]) and not focused(points[0]))
    info = wait_for("the info line", lambda: next(
        (n for n in nodes(frame, Atspi.Role.LABEL) if (n.get_name() or "").startswith("№2 от ")), None))
    assert "ООО Ромашка" in info.get_name(), info.get_name()
    session.key("Return")
    table = wait_for("the invoice list", lambda: next(
        (n for n in nodes(frame, Atspi.Role.TABLE) if n.get_name() == "Счета" and showing(n)), None))
    wait_for("invoice 2 selected", lambda: selected_number(table) == "2")


def selected_number(table):
    rows = Atspi.Table.get_selected_rows(table)
    if len(rows) != 1:
        return None
    for column in range(Atspi.Table.get_n_columns(table)):
        if Atspi.Table.get_column_description(table, column) == "Номер":
            return Atspi.Table.get_accessible_at(table, rows[0], column).get_name()
    return None


def editor(session, heard):
    """The editor's lists by their labels, the date by the part being changed, a line's cell editor by its
    column and row."""
    window = wait_for("the editor of invoice 1", lambda: window_named("Счёт 1"))
    session.focus_window("^Счёт 1")
    status = labelled(window, Atspi.Role.COMBO_BOX, "Статус")
    assert text_of(status) == "Выставлен", text_of(status)
    vat = labelled(window, Atspi.Role.COMBO_BOX, "НДС")
    assert text_of(vat) == "Без НДС", text_of(vat)
    # A field beside a label is named by the label, not by its placeholder.
    counterparty = labelled(window, Atspi.Role.TEXT, "Контрагент")
    assert text_of(counterparty) == "ООО Ромашка", text_of(counterparty)

    date = labelled(window, Atspi.Role.SPIN_BUTTON, "Дата")
    press_until(session, window, "the date", lambda: focused(date))
    wait_for("the day said", lambda: date.get_description() == "день")
    heard.forget()
    session.key("Right")
    session.key("Right")
    session.key("Right")
    wait_for("the month said", lambda: date.get_description() == "месяц")
    heard.wait("the part's change told", lambda kind, name, role: kind.startswith(
        "object:property-change:accessible-description") and name == "Дата" and role == Atspi.Role.SPIN_BUTTON)

    lines = wait_for("the lines", lambda: next(
        (n for n in nodes(window, Atspi.Role.TABLE) if n.get_name() == "Позиции" and showing(n)), None))
    column = next(c for c in range(Atspi.Table.get_n_columns(lines))
                  if Atspi.Table.get_column_description(lines, c) == "Кол.")
    cell = Atspi.Table.get_accessible_at(lines, 0, column)
    box = cell.get_extents(Atspi.CoordType.SCREEN)
    session.xdotool("mousemove", str(box.x + box.width // 2), str(box.y + box.height // 2))
    session.xdotool("click", "1")
    wait_for("the quantity cell focused", lambda: focused(cell))
    session.key("F2")
    # The editor is no child of the table: a reader meets it by the focus moving to it.
    heard.wait("the cell editor named by its column and row", lambda kind, name, role: kind.startswith(
        "object:state-changed:focused") and name == "Кол., строка 1" and role == Atspi.Role.TEXT)
    session.key("Escape")


def email_sheet(session):
    """The body is the only focused object while the caret is in it."""
    sheet = wait_for("the e-mail sheet", lambda: window_named("Отправка счёта по почте — 1"))
    session.focus_window("^Отправка счёта по почте")
    body = labelled(sheet, Atspi.Role.TEXT, "Тело")
    press_until(session, sheet, "the body", lambda: focused(body))
    assert [(role, name) for role, name, _ in focused_in(sheet)] == [("text", "Тело")], focused_in(sheet)
    session.key("Escape")
    wait_for("the sheet to close", lambda: gone(sheet))


def quit_by_menu(zarnik):
    """Quits through the menu's action, as a reader can. (A key pressed while something listens to the bus
    is held by Qt until the bus answers; one still held when the program ends is never freed.)"""
    frame = wait_for("the main window", lambda: window_named("Зарник"))
    item = wait_for("«Завершить Зарник»", lambda: named(frame, Atspi.Role.MENU_ITEM, "Завершить Зарник"))
    Atspi.Action.do_action(item, 0)
    assert zarnik.wait(timeout=TIMEOUT) == 0


def run(zarnik_binary, tmp):
    data_dir = os.path.join(tmp, "data")
    seed_invoices(zarnik_binary, data_dir, tmp, ("1", "2", "3"))
    heard = Heard("object:property-change:accessible-name", "object:property-change:accessible-description",
                  "object:state-changed:selected", "object:state-changed:focused")
    with Session(zarnik_binary) as session:
        zarnik = session.launch(data_dir)
        frame = wait_for("the main window", lambda: window_named("Зарник"))
        session.focus_window("^Зарник$")
        list_footer(frame)
        settings(session, heard)
        session.focus_window("^Зарник$")
        sections = {n.get_name(): n for n in nodes(frame, Atspi.Role.LIST_ITEM) if n.get_name()}
        catalogue(session, frame, sections)
        chart(session, frame, sections)
        quit_by_menu(zarnik)

        zarnik = session.launch(data_dir, "--editor", "1")
        editor(session, heard)
        quit_by_menu(zarnik)

        session.launch(data_dir, "--email-sheet", "1")
        email_sheet(session)
    print("reader end-to-end: ok")


if __name__ == "__main__":
    main(__file__, run)
