"""The real zarnik under a window manager as a screen reader hears it: fields and lists named by their
labels with their values as values, settings and help sections as page tabs, status lines that announce
their changes and say their errors, values shown only as drawings, the sales chart point by point from
the keyboard, a table's current cell told as the focus arrives, cells heard by their new text once
changed, context menus opened by keys on their first entry with a letter for each, a lookup that keeps
the focus on its button, and a date field's parts told with their values.

/usr/bin/python3 reader_end_to_end.py ZARNIK
"""

import os
import socket
import subprocess

from accessibility import (TIMEOUT, Atspi, GLib, focused, focused_in, gone, named, nodes, press_until, selected,
                           showing, shown_menu, shown_named, text_of, top_levels, wait_for, window_named)
from desktop_session import Session, main, seed_invoices

SCREENSHOT = os.environ.get("ZARNIK_SCREENSHOT")


class Heard:
    """The events a screen reader listens to, as the bus delivers them."""

    def __init__(self, *kinds):
        self.events = []
        self._listener = Atspi.EventListener.new(self._take)
        for kind in kinds:
            self._listener.register(kind)

    def _take(self, event):
        """Each as (kind, the source's name, its role, detail1), as the reader has them when it takes the
        event: a name it was told of, or the current one (Qt's change of name does not carry the name)."""
        try:
            self.events.append((event.type, event.source.get_name(), event.source.get_role(), event.detail1))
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
        try:
            return wait_for(what, heard)
        except AssertionError as failure:
            raise AssertionError("%s; heard: %s" % (failure, self.events[-12:])) from None

    def last(self, probe):
        """Where the last event probe accepts stands among those heard; -1 when none."""
        self.pump()
        return max((i for i, e in enumerate(self.events) if probe(*e)), default=-1)


def gained_focus(role, name=None):
    """A probe for Heard: the focus moved to an object of this role (and name)."""
    return lambda kind, heard_name, heard_role, detail: (
        kind.startswith("object:state-changed:focused") and detail == 1 and heard_role == role
        and (name is None or heard_name == name))


def labelled(frame, role, name):
    return wait_for("the %s «%s»" % (role.value_nick, name), lambda: shown_named(frame, role, name))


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
    heard.wait("«Email» announced as chosen", lambda kind, name, role, _: kind.startswith("object:state-changed:selected")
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
    heard.wait("the error announced", lambda kind, name, role, _: kind.startswith(
        "object:property-change:accessible-name") and role == Atspi.Role.ALERT and name == alert.get_name())

    # The three overlays' buttons are told apart.
    session.click(tabs[2])
    wait_for("«Печать и подпись» chosen", lambda: selected(tabs[2]))
    for what in ("логотипа", "печати", "подписи"):
        labelled(window, Atspi.Role.PUSH_BUTTON, "Загрузить изображение " + what)
        labelled(window, Atspi.Role.PUSH_BUTTON, "Убрать изображение " + what)

    session.key("Escape")
    wait_for("the settings to close", lambda: gone(window))


def column(table, title):
    return next(c for c in range(Atspi.Table.get_n_columns(table))
                if Atspi.Table.get_column_description(table, c) == title)


def popup_item(name):
    """A shown entry of a pop-up list (a top level of its own while shown)."""
    return next((n for w in top_levels() for n in nodes(w, Atspi.Role.LIST_ITEM)
                 if n.get_name() == name and showing(n)), None)


def invoice_list(session, frame, heard):
    """The waybill mark reads what it shows, its hint is its description; tabbing in tells the current
    cell after the list; a status changed in its pop-up is heard by its new text when the focus comes
    back to it; the context menu opened by keys has its first entry current and a letter for each."""
    table = wait_for("the invoice list", lambda: shown_named(frame, Atspi.Role.TABLE, "Счета"))
    mark = Atspi.Table.get_accessible_at(table, 0, column(table, "Накл."))
    assert mark.get_name() == "Накладной нет", mark.get_name()
    assert mark.get_description().startswith("Накладной нет: правый клик или клавиша меню"), mark.get_description()

    heard.forget()
    press_until(session, frame, "the invoice list", lambda: focused(table))
    heard.wait("the list told", gained_focus(Atspi.Role.TABLE, "Счета"))
    wait_for("the current cell told after the list", lambda: heard.last(gained_focus(Atspi.Role.TABLE, "Счета"))
             < heard.last(gained_focus(Atspi.Role.TABLE_CELL, "Накладной нет")))

    status_column = column(table, "Статус")
    status = Atspi.Table.get_accessible_at(table, 0, status_column)
    before = status.get_name()
    assert before == "Выставлен", before
    press_until(session, frame, "the status cell", lambda: focused(status), key="Right")
    heard.forget()
    session.key("space")
    wait_for("the status pop-up", lambda: popup_item("Частично оплачен"))
    session.key("Down")
    session.key("Return")
    wait_for("the pop-up closed", lambda: popup_item("Частично оплачен") is None)
    wait_for("the status cell focused again", lambda: focused(status))
    # A reader keeps the names it was told (Orca does): the cell's new text is told as it changes.
    heard.wait("the status cell's new text told", lambda kind, name, role, _: kind.startswith(
        "object:property-change:accessible-name") and role == Atspi.Role.TABLE_CELL and name == "Частично оплачен")
    heard.forget()
    session.key("Left")
    session.key("Right")
    heard.wait("the changed status heard by its new text", gained_focus(Atspi.Role.TABLE_CELL, "Частично оплачен"))

    heard.forget()
    session.key("shift+F10")
    menu = wait_for("the list's context menu", shown_menu)
    heard.wait("the menu's first entry current", gained_focus(Atspi.Role.MENU_ITEM, "Открыть"))
    letters = {}
    for item in nodes(menu, Atspi.Role.MENU_ITEM):
        binding = Atspi.Action.get_key_binding(item, 0) if item.get_name() and showing(item) else ""
        if binding:
            letters[item.get_name()] = binding[-1].lower()
    assert len(letters) >= 5 and all("а" <= c <= "я" for c in letters.values()), letters
    assert len(set(letters.values())) == len(letters), letters
    session.key("Escape")
    wait_for("the menu to close", lambda: shown_menu() is None)


def counterparty_lookup(session, frame, sections, heard, register):
    """«Найти по ИНН (ФНС)» keeps the focus while it is disabled for the lookup and after; its result line
    is a status line, told as it changes, an alert when the register fails. The register takes the
    connection and says nothing until it closes."""
    session.click(sections["Контрагенты"])
    session.click(wait_for("«Добавить контрагента»", lambda: next(
        (n for n in nodes(frame, Atspi.Role.PUSH_BUTTON) if n.get_name() == "Добавить контрагента" and showing(n)),
        None)))
    sheet = wait_for("the counterparty editor", lambda: window_named("Новый контрагент"))
    inn = labelled(sheet, Atspi.Role.TEXT, "ИНН")
    press_until(session, sheet, "the INN field", lambda: focused(inn))
    session.type("7701234567")
    wait_for("the INN typed", lambda: text_of(inn) == "7701234567")
    find = labelled(sheet, Atspi.Role.PUSH_BUTTON, "Найти по ИНН (ФНС)")
    press_until(session, sheet, "the lookup button", lambda: focused(find))
    heard.forget()
    session.key("space")
    wait_for("the search on its status line",
             lambda: shown_named(sheet, Atspi.Role.STATUS_BAR, "Ищем в реестре ФНС…"))
    wait_for("the button disabled", lambda: not find.get_state_set().contains(Atspi.StateType.ENABLED))
    assert focused(find), focused_in(sheet)
    heard.wait("the search told", lambda kind, name, role, _: kind.startswith(
        "object:property-change:accessible-name") and role in (Atspi.Role.STATUS_BAR, Atspi.Role.ALERT))

    register.close()
    alert = wait_for("the lookup's error", lambda: next(
        (n for n in nodes(sheet, Atspi.Role.ALERT) if n.get_name() and showing(n)), None))
    assert alert.get_description() == "Поиск по ИНН, ошибка", alert.get_description()
    heard.wait("the error told", lambda kind, name, role, _: kind.startswith(
        "object:property-change:accessible-name") and role == Atspi.Role.ALERT and name == alert.get_name())
    wait_for("the button available again", lambda: find.get_state_set().contains(Atspi.StateType.ENABLED))
    heard.pump()
    moved = [e for e in heard.events if e[0].startswith("object:state-changed:focused") and e[3] == 1]
    assert moved == [], moved
    assert focused(find), focused_in(sheet)
    session.key("Escape")
    wait_for("the counterparty editor to close", lambda: gone(sheet))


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
    table = wait_for("the invoice list", lambda: shown_named(frame, Atspi.Role.TABLE, "Счета"))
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

    # Entering the date tells it once, its part (the day) as its description; each part the keys move
    # to is told as it gets the focus, with its value (the invoice is of 05.03.2025).
    date = labelled(window, Atspi.Role.SPIN_BUTTON, "Дата")
    heard.forget()
    press_until(session, window, "the date", lambda: focused(date))
    wait_for("the day said", lambda: date.get_description() == "день")
    heard.wait("the date told", gained_focus(Atspi.Role.SPIN_BUTTON, "Дата"))
    session.key("Right")
    session.key("Right")
    session.key("Right")
    wait_for("the month said", lambda: date.get_description() == "месяц")
    heard.wait("the part's change told", lambda kind, name, role, _: kind.startswith(
        "object:property-change:accessible-description") and name == "Дата" and role == Atspi.Role.SPIN_BUTTON)
    heard.wait("the month told", gained_focus(Atspi.Role.SPIN_BUTTON, "месяц"))
    told = [e[1] for e in heard.events[:heard.last(gained_focus(Atspi.Role.SPIN_BUTTON, "месяц"))]
            if gained_focus(Atspi.Role.SPIN_BUTTON)(*e)]
    assert told == ["Дата"], "entering the date told %s" % told
    parts = {n.get_name(): n for n in nodes(date, Atspi.Role.SPIN_BUTTON) if n is not date}
    values = {name: Atspi.Value.get_current_value(part) for name, part in parts.items()}
    assert values == {"день": 5, "месяц": 3, "год": 2025}, values
    assert Atspi.Value.get_current_value(date) == 3, Atspi.Value.get_current_value(date)

    # Tabbing into the lines tells their current cell, the mark of the first line, named with its column.
    lines = wait_for("the lines", lambda: shown_named(window, Atspi.Role.TABLE, "Позиции"))
    assert Atspi.Table.get_column_header(lines, 0).get_name() == "Отметить для удаления"
    heard.forget()
    press_until(session, window, "the lines", lambda: focused(lines))
    heard.wait("the lines told", gained_focus(Atspi.Role.TABLE, "Позиции"))
    wait_for("the current line's mark told after the lines", lambda: heard.last(gained_focus(
        Atspi.Role.TABLE, "Позиции")) < heard.last(gained_focus(Atspi.Role.TABLE_CELL, "Отметить для удаления")))
    column = next(c for c in range(Atspi.Table.get_n_columns(lines))
                  if Atspi.Table.get_column_description(lines, c) == "Кол.")
    cell = Atspi.Table.get_accessible_at(lines, 0, column)
    box = cell.get_extents(Atspi.CoordType.SCREEN)
    session.xdotool("mousemove", str(box.x + box.width // 2), str(box.y + box.height // 2))
    session.xdotool("click", "1")
    wait_for("the quantity cell focused", lambda: focused(cell))
    session.key("F2")
    # The editor is no child of the table: a reader meets it by the focus moving to it.
    heard.wait("the cell editor named by its column and row", lambda kind, name, role, _: kind.startswith(
        "object:state-changed:focused") and name == "Кол., строка 1" and role == Atspi.Role.TEXT)
    session.key("Escape")
    payments(session, window, heard)


def payments(session, editor, heard):
    """The payments sheet's summary is a status line: a payment added is heard in it."""
    session.click(labelled(editor, Atspi.Role.PUSH_BUTTON, "Отметить оплату…"))
    sheet = wait_for("the payments sheet", lambda: window_named("Оплаты — счёт 1"))
    summary = wait_for("the summary", lambda: next(
        (n for n in nodes(sheet, Atspi.Role.STATUS_BAR) if (n.get_name() or "").startswith("Оплат нет")), None))
    order = labelled(sheet, Atspi.Role.TEXT, "Номер платёжного поручения")
    wait_for("the order's number focused", lambda: focused(order))
    heard.forget()
    session.type("17")
    session.key("Return")
    heard.wait("the payment heard in the summary", lambda kind, name, role, _: kind.startswith(
        "object:property-change:accessible-name") and role == Atspi.Role.STATUS_BAR
        and name == "Оплачено полностью: 1,00 ₽ из 1,00 ₽")
    assert summary.get_name() == "Оплачено полностью: 1,00 ₽ из 1,00 ₽", summary.get_name()
    session.key("Escape")
    wait_for("the payments sheet to close", lambda: gone(sheet))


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
    try:
        Atspi.Action.do_action(item, 0)
    except GLib.Error:
        # The program may end before its answer to the action comes (or past the bus's time for it).
        pass
    assert zarnik.wait(timeout=TIMEOUT) == 0


def run(zarnik_binary, tmp):
    data_dir = os.path.join(tmp, "data")
    seed_invoices(zarnik_binary, data_dir, tmp, ("1", "2", "3"))
    heard = Heard("object:property-change:accessible-name", "object:property-change:accessible-description",
                  "object:state-changed:selected", "object:state-changed:focused")
    # The register of the INN lookup: a loopback port that takes connections and answers none.
    register = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    register.bind(("127.0.0.1", 0))
    register.listen(8)
    os.environ["ZARNIK_INN_REGISTER_URL"] = "https://127.0.0.1:%d/register/" % register.getsockname()[1]
    with Session(zarnik_binary, window_manager=True) as session:
        zarnik = session.launch(data_dir)
        frame = wait_for("the main window", lambda: window_named("Зарник"))
        session.focus_window("^Зарник$")
        list_footer(frame)
        invoice_list(session, frame, heard)
        settings(session, heard)
        session.focus_window("^Зарник$")
        sections = {n.get_name(): n for n in nodes(frame, Atspi.Role.LIST_ITEM) if n.get_name()}
        counterparty_lookup(session, frame, sections, heard, register)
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
