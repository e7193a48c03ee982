"""A new user's first day with the keyboard alone, under a real window manager (xfwm4, or openbox when
named): from an empty data folder, our organisation and the mail account in the settings, a new invoice
with a new customer and a line, e-mailed to an SMTP server on loopback, paid, shipped with a TORG-12 and
the data archived. After every dialog and sheet the window that opened it is active again and the focus
is where it was; nothing gives a window the focus by hand.

/usr/bin/python3 first_day_end_to_end.py ZARNIK [xfwm4|openbox]
"""

import base64
import json
import os
import struct
import zipfile
import zlib

from accessibility import (TIMEOUT, Atspi, FocusJournal, active, focused, gone, named, nodes, press_until,
                           program_windows, selected, showing, shown_nodes, text_of, wait_for, walk, window_named)
from desktop_session import Session, main
from caching_reader import CachingReader
from desktop_steps import answer_file_dialog, archive, close_alert, desktop_opener, keys_back, no_detour, \
    start_keyring, start_smtp_peer, tab_to, waybill_sheet

ORGANISATION = {"Название": "OOO Zarnik", "ИНН": "7701234567", "Расчётный счёт": "40702810900000000001",
                "БИК": "044525225"}
CUSTOMER = {"Название": "OOO Romashka", "ИНН": "5001112223", "E-mail": "buyer@romashka.ru"}
LOGIN = "seller@zarnik.ru"
PASSWORD = "first-day-7"
LINE = ("Paket", "3", "500")
ITEM = ("Korobka", "120")
PAID = "1620"


def field(window, name):
    """The shown text field named so."""
    return next((n for n in shown_nodes(window, Atspi.Role.TEXT) if n.get_name() == name), None)


def fill(session, window, name, text):
    """Tab to the field, select what it holds and type text over it; Tab then moves on, so the field's
    edit is finished."""
    edit = tab_to(session, window, "the field «%s»" % name, lambda: field(window, name))
    session.key("ctrl+a")
    session.type(text)
    wait_for("«%s» to read %s" % (name, text), lambda: text_of(edit) == text)
    return edit


def button(window, name):
    return next((n for n in shown_nodes(window, Atspi.Role.PUSH_BUTTON) if n.get_name() == name), None)


def press(session, window, name):
    """Tab to the button and press it with the space bar; returns the button."""
    found = tab_to(session, window, "«%s»" % name, lambda: button(window, name))
    session.key("space")
    return found


def page(session, window, title):
    """Ctrl+PgDown through the settings' sections until title is the one shown."""
    def shown():
        return next((n.get_name() for n in nodes(window, Atspi.Role.PAGE_TAB) if selected(n)), None)
    for _ in range(len(nodes(window, Atspi.Role.PAGE_TAB))):
        before = wait_for("a section shown", shown)
        if before == title:
            return
        session.key("ctrl+Next")
        wait_for("the section after «%s»" % before, lambda: shown() not in (None, before))
    raise AssertionError("the section «%s» never shown" % title)


def open_settings(session):
    session.key("ctrl+comma")
    window = wait_for("the settings", lambda: window_named("Настройки — Зарник"))
    wait_for("the settings active", lambda: active(window))
    return window


def organisation(session, window):
    """Settings → «Организация»: «Добавить» makes the first organisation, its fields typed in."""
    page(session, window, "Организация")
    press(session, window, "Добавить")
    wait_for("the organisation's form", lambda: field(window, "Название"))
    for name, text in ORGANISATION.items():
        fill(session, window, name, text)
    session.key("Tab")
    return window


def write_png(path, side=600):
    """A square PNG with an alpha channel: a red ring on a transparent ground, as a stamp is."""
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    centre = side / 2

    def pixel(x, y):
        distance = ((x - centre) ** 2 + (y - centre) ** 2) ** 0.5
        return b"\xc0\x10\x10\xff" if side * 0.38 < distance < side * 0.45 else b"\0\0\0\0"
    rows = b"".join(b"\0" + b"".join(pixel(x, y) for x in range(side)) for y in range(side))
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 6, 0, 0, 0)) +
                  chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


OVERLAYS = (("печати", "stamp"), ("подписи", "signature"), ("логотипа", "logo"))


def overlays(session, window, tmp):
    """«Печать и подпись»: an image chosen in the file dialog for the stamp, the signature and the logo;
    after each the settings are active and the focus is back on the button that opened the dialog."""
    page(session, window, "Печать и подпись")
    image = os.path.join(tmp, "overlay.png")
    write_png(image)
    for of_what, _ in OVERLAYS:
        name = "Загрузить изображение " + of_what
        load = tab_to(session, window, "«%s»" % name, lambda: button(window, name))
        journal = FocusJournal()
        journal.start()
        dialog = answer_file_dialog(session, "space", image, name)
        keys_back(window, load, name)
        no_detour(journal, {dialog, (window.get_role_name(), window.get_name())}, name)
    # Tab goes on from the last button: the keys are really there.
    remove = button(window, "Убрать изображение логотипа")
    session.key("Tab")
    wait_for("the focus on «Убрать изображение логотипа»", lambda: focused(remove))


def combo(window, name):
    return next((n for n in shown_nodes(window, Atspi.Role.COMBO_BOX) if n.get_name() == name), None)


def choose(session, window, name, value):
    """Tab to the drop-down list, open it with Alt+Down, Down to value and Return: the list closes and
    the focus stays on it."""
    box = tab_to(session, window, "the list «%s»" % name, lambda: combo(window, name))
    session.key("alt+Down")
    popup = wait_for("the list «%s» open" % name, lambda: next(
        (w for w in program_windows() if not w.get_name() and showing(w) and nodes(w, Atspi.Role.LIST)), None))
    press_until(session, popup, "«%s» in the list" % value, lambda: next(
        (n for n in nodes(popup, Atspi.Role.LIST_ITEM) if n.get_name() == value and focused(n)), None),
        key="Down")
    session.key("Return")
    wait_for("the list «%s» closed" % name, lambda: gone(popup))
    keys_back(window, box, "the list «%s»" % name)
    wait_for("«%s» chosen" % value, lambda: any(n.get_name() == value and selected(n)
                                                for n in nodes(box, Atspi.Role.LIST_ITEM)))
    return box


def mail_account(session, window, port):
    """Settings → «Email»: the account on the loopback server, without encryption."""
    page(session, window, "Email")
    fill(session, window, "SMTP-сервер", "127.0.0.1")
    choose(session, window, "Шифрование", "Без шифрования")
    fill(session, window, "Порт", str(port))
    fill(session, window, "Логин", LOGIN)
    secret = tab_to(session, window, "the field «Пароль»", lambda: next(
        (n for n in shown_nodes(window, Atspi.Role.PASSWORD_TEXT) if n.get_name() == "Пароль"), None))
    session.type(PASSWORD)
    wait_for("the password typed", lambda: secret.get_character_count() == len(PASSWORD))
    fill(session, window, "Отправитель (e-mail)", LOGIN)
    session.key("Tab")


def focus_in(window):
    """The deepest object holding a focus mark in the window: the one with the keyboard focus."""
    return wait_for("a focus in «%s»" % window.get_name(), lambda: next(
        (n for n in reversed(list(walk(window))) if focused(n)), None))


def opens_on(window, name):
    """The window has just opened: its first field has the focus."""
    first = focus_in(window)
    assert (first.get_role(), first.get_name()) == (Atspi.Role.TEXT, name), \
        "«%s» opened on %s «%s»" % (window.get_name(), first.get_role_name(), first.get_name())


def check_mail(session, window):
    """«Проверить подключение» logs in to the server; the focus stays on the button all the while."""
    name = "Проверить подключение"
    check = tab_to(session, window, "«%s»" % name, lambda: button(window, name))
    journal = FocusJournal()
    journal.start()
    session.key("space")
    wait_for("the check's result", lambda: any(n.get_name() == "Подключение и авторизация — ОК."
                                               for n in walk(window)))
    keys_back(window, check, "«%s»" % name)
    elsewhere = [e for e in journal.heard() if e[2] != name]
    assert not elsewhere, "the focus went elsewhere during the check: %s" % elsewhere


def close_settings(session, window, frame, before):
    session.key("Escape")
    wait_for("the settings to close", lambda: gone(window))
    keys_back(frame, before, "the settings closed")


def section(session, frame, title, key):
    """The sidebar's arrows to the section titled so."""
    sidebar = wait_for("the sidebar", lambda: named(frame, Atspi.Role.LIST, "Разделы"))
    press_until(session, frame, "the sidebar", lambda: focused(sidebar), key="shift+Tab")
    press_until(session, frame, "the section «%s»" % title, lambda: any(
        n.get_name() == title and focused(n) for n in nodes(sidebar, Atspi.Role.LIST_ITEM)), key=key)


def catalogue(session, frame):
    """«Номенклатура»: an item typed into the add row; after «Добавить» the focus is back on its name."""
    section(session, frame, "Номенклатура", "Down")
    name, price = ITEM
    edit = fill(session, frame, "Наименование товара/услуги", name)
    fill(session, frame, "Цена", price)
    press(session, frame, "Добавить")
    items = wait_for("the catalogue", lambda: named(frame, Atspi.Role.TABLE, "Номенклатура"))
    wait_for("the item in the catalogue", lambda: Atspi.Table.get_n_rows(items) == 1)
    wait_for("the focus back on the item's name", lambda: focused(edit) and text_of(edit) == "")
    section(session, frame, "Счета", "Up")


def editors():
    return [w for w in program_windows() if (w.get_name() or "").startswith("Счёт ") and showing(w)]


def new_customer(session, editor):
    """«Новый…» beside the counterparty opens the counterparty sheet; saved, the keys are back on
    «Новый…», and the customer is picked by typing in the field and choosing from its list."""
    opener = press(session, editor, "Новый…")
    sheet = wait_for("the counterparty sheet", lambda: window_named("Новый контрагент"))
    wait_for("the counterparty sheet active", lambda: active(sheet))
    opens_on(sheet, "Название")
    for name, text in CUSTOMER.items():
        fill(session, sheet, name, text)
    press(session, sheet, "Сохранить")
    wait_for("the counterparty sheet to close", lambda: gone(sheet))
    keys_back(editor, opener, "the counterparty sheet saved")

    customer = tab_to(session, editor, "the field «Контрагент»", lambda: field(editor, "Контрагент"))
    session.type("Rom")
    wait_for("the customer offered", lambda: any(
        showing(t) and t.get_name() == "Варианты" and Atspi.Table.get_n_rows(t) == 1
        for w in program_windows() for t in nodes(w, Atspi.Role.TABLE)))
    session.key("Down")
    session.key("Return")
    wait_for("the customer picked", lambda: text_of(customer) == CUSTOMER["Название"])


def invoice_line(session, editor):
    """«+ Строка» adds a line; its name, quantity and price typed into the cells."""
    press(session, editor, "+ Строка")
    lines = wait_for("the lines", lambda: named(editor, Atspi.Role.TABLE, "Позиции"))
    wait_for("the new line", lambda: Atspi.Table.get_n_rows(lines) == 1)
    press_until(session, editor, "the lines", lambda: focused(lines), key="shift+Tab")
    name, quantity, price = LINE
    # The arrows move the current cell; typing opens its editor, Return writes the cell.
    current = 0
    wait_for("the line's first cell current", lambda: focused(Atspi.Table.get_accessible_at(lines, 0, 0)))
    for column, text in ((1, name), (3, quantity), (4, price)):
        while current < column:
            session.key("Right")
            current += 1
            wait_for("the line's column %d current" % current,
                     lambda: focused(Atspi.Table.get_accessible_at(lines, 0, current)))
        session.type(text)
        # The cell's editor takes the focus from the table; the cell shows what it writes at each key.
        cell = Atspi.Table.get_accessible_at(lines, 0, column)
        wait_for("the cell «%s» edited" % text, lambda: not focused(lines) and
                 cell.get_name().replace(",00", "") == text)
        session.key("Return")
        wait_for("the cell «%s» written" % text, lambda: focused(lines))
    total = lambda: Atspi.Table.get_accessible_at(lines, 0, 5).get_name().replace("\u00a0", " ")
    wait_for("the line's sum", lambda: total() == "1 500,00")

    # The catalogue's item by its first letters and the pick list.
    tab_to(session, editor, "the catalogue field", lambda: field(editor, "добавить из номенклатуры…"))
    session.type(ITEM[0][:3])
    wait_for("the item offered", lambda: any(
        showing(t) and t.get_name() == "Варианты" and Atspi.Table.get_n_rows(t) == 1
        for w in program_windows() for t in nodes(w, Atspi.Role.TABLE)))
    session.key("Down")
    session.key("Return")
    wait_for("the item's line", lambda: Atspi.Table.get_n_rows(lines) == 2)


def mail(session, editor, received):
    """«Отправить по почте…»: the sheet reads the customer's address; «Отправить» sends the letter with
    the PDF to the server, and «Счёт 1 отправлен» closed by Return gives the keys back to the editor."""
    opener = press(session, editor, "Отправить по почте…")
    sheet = wait_for("the e-mail sheet", lambda: window_named("Отправка счёта по почте — 1"))
    wait_for("the e-mail sheet active", lambda: active(sheet))
    opens_on(sheet, "Кому")
    assert text_of(wait_for("«Кому»", lambda: field(sheet, "Кому"))) == CUSTOMER["E-mail"]
    press(session, sheet, "Отправить")
    close_alert(session, "Счёт 1 отправлен")
    wait_for("the e-mail sheet to close", lambda: gone(sheet))
    keys_back(editor, opener, "«Счёт 1 отправлен»")
    with open(received, encoding="utf-8") as f:
        letter = json.load(f)
    assert letter["rcpt_tos"] == [CUSTOMER["E-mail"]], letter["rcpt_tos"]
    # «Проверить подключение» logged in once before.
    assert letter["logins"] == [LOGIN, LOGIN], letter["logins"]
    assert letter["subject"] == CUSTOMER["Название"] + " — счёт на оплату № 1", letter["subject"]
    assert letter["attachment_type"] == "application/pdf", letter["attachment_type"]
    assert base64.b64decode(letter["attachment"]).startswith(b"%PDF-")


def payment(session, editor):
    """«Отметить оплату…»: the sheet opens on the order's number; the whole sum paid by Return
    («Добавить»), Escape closes the sheet and the keys are back on the button."""
    opener = press(session, editor, "Отметить оплату…")
    sheet = wait_for("the payments sheet", lambda: window_named("Оплаты — счёт 1"))
    wait_for("the payments sheet active", lambda: active(sheet))
    order = wait_for("the order's number focused", lambda: next(
        (n for n in nodes(sheet, Atspi.Role.TEXT) if focused(n)), None))
    assert order.get_name() == "Номер платёжного поручения", order.get_name()
    session.type("17")
    wait_for("the order's number typed", lambda: text_of(order) == "17")
    fill(session, sheet, "Сумма, например 12000,50", PAID)
    # Tab went over «Добавить» on its way to the amount: Return still presses it.
    assert button(sheet, "Добавить").get_state_set().contains(Atspi.StateType.IS_DEFAULT)
    session.key("Return")
    table = wait_for("the payments' table", lambda: named(sheet, Atspi.Role.TABLE, "Оплаты"))
    wait_for("the payment in the table", lambda: Atspi.Table.get_n_rows(table) == 1)
    session.key("Escape")
    wait_for("the payments sheet to close", lambda: gone(sheet))
    keys_back(editor, opener, "the payments sheet closed")


def close_editor(session, editor, frame, before):
    """Ctrl+W; a new invoice asks «Сохранить изменения?», Return keeps it."""
    session.key("ctrl+w")
    close_alert(session, "Сохранить изменения?")
    wait_for("the editor to close", lambda: gone(editor))
    keys_back(frame, before, "the editor closed")


def new_invoice(session, frame):
    before = focus_in(frame)
    session.key("ctrl+n")
    wait_for("the new invoice's editor", lambda: len(editors()) == 1)
    editor = editors()[0]
    wait_for("the editor active", lambda: active(editor))
    opens_on(editor, "Номер")
    new_customer(session, editor)
    invoice_line(session, editor)
    return editor, before


def check_data(data):
    """The one invoice of the day: ours, to the new customer, its line, paid in full and shipped."""
    (ours,) = data["organizations"]
    assert data["defaultOrganizationId"] == ours["id"]
    assert {"Название": ours["name"], "ИНН": ours["inn"], "Расчётный счёт": ours["bankAccount"],
            "БИК": ours["bik"]} == ORGANISATION, ours
    (customer,) = data["counterparties"]
    assert {"Название": customer["name"], "ИНН": customer["inn"], "E-mail": customer["email"]} == CUSTOMER, customer
    (invoice,) = data["invoices"]
    assert invoice["number"] == "1", invoice["number"]
    assert invoice["organizationId"] == ours["id"] and invoice["counterpartyId"] == customer["id"], invoice
    assert [(line["name"], line["qty"], line["price"]) for line in invoice["lines"]] == \
        [("Paket", 3, 500), ("Korobka", 1, 120)], invoice["lines"]
    assert [(p["amount"], p["orderNumber"]) for p in invoice["payments"]] == [(1620, "17")], invoice["payments"]
    (item,) = data["items"]
    assert (item["name"], item["price"]) == ("Korobka", 120), item
    assert "torg12" in invoice, "the TORG-12 sheet stored its note"
    assert invoice["status"] == "Оплачен", invoice["status"]
    for _, key in OVERLAYS:
        overlay = data["settings"][key]
        assert overlay.get("imageFileName") and overlay.get("enabled"), (key, overlay)
    email = data["settings"]["email"]
    assert (email["smtpHost"], email["security"], email["username"], email["fromEmail"]) == \
        ("127.0.0.1", "Без шифрования", LOGIN, LOGIN), email


def first_day(session, frame, tmp, port, received):
    # What a reader kept of all it was told still reads so after each step.
    reader = CachingReader()
    before = focus_in(frame)
    settings = open_settings(session)
    overlays(session, settings, tmp)
    organisation(session, settings)
    reader.check("the organisation typed")
    mail_account(session, settings, port)
    check_mail(session, settings)
    reader.check("the mail account checked")
    close_settings(session, settings, frame, before)
    catalogue(session, frame)
    reader.check("the catalogue's item added")
    editor, before = new_invoice(session, frame)
    reader.check("the invoice's lines typed")
    mail(session, editor, received)
    payment(session, editor)
    reader.check("the payment added")
    close_editor(session, editor, frame, before)
    waybill_sheet(session, frame, tmp)
    reader.check("the TORG-12 sheet closed")
    archive(session, frame, tmp)
    reader.check("the archive made")


def run(zarnik_binary, tmp, window_manager="xfwm4"):
    data_dir = os.path.join(tmp, "data")
    received = os.path.join(tmp, "received.json")
    desktop_opener(tmp)
    started = []
    try:
        started.append(start_keyring())
        peer, port = start_smtp_peer(received, LOGIN, PASSWORD)
        started.append(peer)
        with Session(zarnik_binary, window_manager=window_manager) as session:
            zarnik = session.launch(data_dir)
            frame = wait_for("the main window", lambda: window_named("Зарник"))
            wait_for("the main window active", lambda: active(frame))
            first_day(session, frame, tmp, port, received)
            session.key("ctrl+q")
            assert zarnik.wait(timeout=TIMEOUT) == 0
    finally:
        for process in reversed(started):
            process.terminate()
            process.wait()
    with open(os.path.join(data_dir, "data.json"), encoding="utf-8") as f:
        text = f.read()
    assert PASSWORD not in text, "the password is kept in the system's secret store, not in the data file"
    check_data(json.loads(text))
    with open(os.path.join(tmp, "torg12.pdf"), "rb") as f:
        assert f.read(5) == b"%PDF-"
    folder = os.path.join(tmp, "archives")
    (name,) = [n for n in os.listdir(folder) if n.endswith(".zip")]
    with zipfile.ZipFile(os.path.join(folder, name)) as archived:
        with archived.open("data.json") as f:
            check_data(json.load(f))
    print("first day end-to-end: ok")


if __name__ == "__main__":
    main(__file__, run)
