"""The second day with the keyboard alone, under a real window manager (xfwm4, or openbox when named), on
the first day's kind of data (two invoices of one customer): a new counterparty with a long address typed
key by key, an item in «Номенклатура», a comment on an invoice kept by «Да», the data archived, a restore
that first meets Qt's «Файл не найден» and then takes the archive back. After every dialog and sheet the
window that opened it has the keys again, the X focus included; no key reaches no window (the session
counts them), and a reader that keeps what it was told still reads right.

/usr/bin/python3 second_day_end_to_end.py ZARNIK [xfwm4|openbox]
"""

import json
import os
import shutil

from accessibility import TIMEOUT, Atspi, active, focused, gone, named, nodes, press_until, text_of, top_levels, \
    wait_for, window_named
from caching_reader import CachingReader
from desktop_session import Session, main, seed_invoices
from desktop_steps import answer_file_dialog, close_alert, desktop_opener, keys_back, opening_dialog, tab_to, \
    typed_key_by_key
from first_day_end_to_end import button, field, fill, press, section

NAME = "ООО Дальний Адрес"
# Long, and in letters of more kinds than the display's keyboard map has spare keys for.
ADDRESS = ("Российская Федерация, Московская область, г. Щёлково, ул. Жуковского, д. 15, корп. 3, офис 207, "
           "бизнес-центр «Южный», этаж 4, подъезд Ё, вход со двора; Пётр Иванович Зайцев, тел. 8-495-123-45-67, "
           "факс 8-495-765-43-21; Гостиница «Вега», Измайловское шоссе, 71, строение 3")
ITEM = ("Лента", "75")
COMMENT = "до пятницы"


def holds_the_keys(session, window_id, after):
    """The X focus is on the window: the keys typed next reach it."""
    wait_for(after + ": the X focus on the window", lambda: session.keys_holder() == window_id)


def counterparty(session, frame, frame_id):
    """«Контрагенты» → «Добавить контрагента»: the name, the address typed key by key, «Сохранить»."""
    section(session, frame, "Контрагенты", "Down")
    add = tab_to(session, frame, "«Добавить контрагента»", lambda: button(frame, "Добавить контрагента"))
    session.key("space")
    sheet = wait_for("the counterparty sheet", lambda: window_named("Новый контрагент"))
    wait_for("the counterparty sheet active", lambda: active(sheet))
    fill(session, sheet, "Название", NAME)
    address = tab_to(session, sheet, "the field «Адрес»", lambda: field(sheet, "Адрес"))
    typed_key_by_key(session, ADDRESS)
    wait_for("the address typed", lambda: text_of(address) == ADDRESS)
    press(session, sheet, "Сохранить")
    wait_for("the counterparty sheet to close", lambda: gone(sheet))
    keys_back(frame, add, "the counterparty sheet saved")
    holds_the_keys(session, frame_id, "the counterparty sheet saved")
    table = wait_for("the counterparties", lambda: named(frame, Atspi.Role.TABLE, "Контрагенты"))
    wait_for("the new counterparty listed", lambda: Atspi.Table.get_n_rows(table) == 2)


def catalogue(session, frame):
    """«Номенклатура»: an item typed into the add row and added."""
    section(session, frame, "Номенклатура", "Down")
    name, price = ITEM
    edit = fill(session, frame, "Наименование товара/услуги", name)
    fill(session, frame, "Цена", price)
    press(session, frame, "Добавить")
    items = wait_for("the catalogue", lambda: named(frame, Atspi.Role.TABLE, "Номенклатура"))
    wait_for("the item in the catalogue", lambda: Atspi.Table.get_n_rows(items) == 1)
    wait_for("the focus back on the item's name", lambda: focused(edit) and text_of(edit) == "")
    section(session, frame, "Счета", "Up")


def comment(session, frame, frame_id):
    """Return on the list opens the current invoice; a comment typed, Ctrl+W and «Да» keep it."""
    table = tab_to(session, frame, "the invoice list", lambda: named(frame, Atspi.Role.TABLE, "Счета"))
    session.key("Return")
    editor = wait_for("the invoice's editor", lambda: next(
        (w for w in top_levels() if (w.get_name() or "").startswith("Счёт ") and active(w)), None))
    edit = tab_to(session, editor, "«Примечание»", lambda: named(editor, Atspi.Role.TEXT, "Примечание"))
    session.key("ctrl+a")
    session.type(COMMENT)
    wait_for("the comment typed", lambda: text_of(edit) == COMMENT)
    session.key("ctrl+w")
    question = wait_for("«Сохранить изменения?»", lambda: next(
        (w for w in top_levels() if any(n.get_name() == "Сохранить изменения?" for n in nodes(w, Atspi.Role.LABEL))),
        None))
    wait_for("the question active", lambda: active(question))
    press_until(session, question, "«Да»", lambda: focused(named(question, Atspi.Role.PUSH_BUTTON, "Да")))
    session.key("space")
    wait_for("the editor to close", lambda: gone(editor))
    keys_back(frame, table, "«Да» on «Сохранить изменения?»")
    holds_the_keys(session, frame_id, "the editor closed")


def archive_sheet(session, frame):
    tab_to(session, frame, "«Архивация БД»", lambda: button(frame, "Архивация БД"))
    session.key("space")
    sheet = wait_for("the archive sheet", lambda: next(
        (w for w in top_levels() if named(w, Atspi.Role.PUSH_BUTTON, "Архивировать в каталог…")), None))
    wait_for("the archive sheet active", lambda: active(sheet))
    return sheet


def archive_and_restore(session, frame, frame_id, tmp):
    """The data archived into a folder; then «Восстановить из архива…»: a name that is not there meets
    «Файл не найден», after which the file dialog still has the keys and takes the archive; «Восстановить»
    on the question and «Готово» on «База восстановлена из архива» leave the keys with the main window."""
    sheet = archive_sheet(session, frame)
    folder = os.path.join(tmp, "archives")
    os.makedirs(folder)
    tab_to(session, sheet, "«Архивировать в каталог…»", lambda: button(sheet, "Архивировать в каталог…"))
    answer_file_dialog(session, "space", folder, "the archive's folder")
    close_alert(session, "Архив создан")
    (made,) = [os.path.join(folder, n) for n in os.listdir(folder) if n.endswith(".zip")]
    # Typed into the file dialog by a name of Latin letters: its completer reads along as it is typed.
    archived = os.path.join(tmp, "day-one.zip")
    shutil.copyfile(made, archived)

    tab_to(session, sheet, "«Восстановить из архива…»", lambda: button(sheet, "Восстановить из архива…"))
    dialog = opening_dialog(session, "space", "the restore's file dialog")
    wait_for("the restore's file dialog active", lambda: active(dialog))
    name = wait_for("the file name focused", lambda: next(
        (n for n in nodes(dialog, Atspi.Role.TEXT) if focused(n)), None))
    session.type("nope.zip")
    wait_for("«nope.zip» typed", lambda: text_of(name) == "nope.zip")
    session.key("Return")
    alert = wait_for("«Файл не найден»", lambda: next(
        (w for w in top_levels() if any("Файл не найден" in (n.get_name() or "") for n in nodes(w, Atspi.Role.LABEL))),
        None))
    wait_for("«Файл не найден» active", lambda: active(alert))
    session.key("Return")
    wait_for("«Файл не найден» to close", lambda: gone(alert))
    keys_back(dialog, name, "«Файл не найден»")
    # The keys really are there: the file name is typed over the one not found.
    session.key("ctrl+a")
    session.type(archived)
    wait_for("the archive's path typed", lambda: text_of(name) == archived)
    session.key("Return")
    wait_for("the restore's file dialog to close", lambda: gone(dialog))
    question = wait_for("«Восстановить базу из архива?»", lambda: next(
        (w for w in top_levels() if any(n.get_name() == "Восстановить базу из архива?"
                                        for n in nodes(w, Atspi.Role.LABEL))), None))
    wait_for("the question active", lambda: active(question))
    press_until(session, question, "«Восстановить»",
                lambda: focused(named(question, Atspi.Role.PUSH_BUTTON, "Восстановить")))
    session.key("space")
    close_alert(session, "База восстановлена из архива")
    wait_for("the archive sheet to close", lambda: gone(sheet))
    wait_for("the main window active after the restore", lambda: active(frame))
    holds_the_keys(session, frame_id, "the restore")
    return archived


def second_day(session, frame, tmp):
    reader = CachingReader()
    frame_id = session.window_id("^Зарник$")
    counterparty(session, frame, frame_id)
    reader.check("the counterparty saved")
    catalogue(session, frame)
    reader.check("the item added")
    comment(session, frame, frame_id)
    reader.check("the comment kept")
    archive_and_restore(session, frame, frame_id, tmp)
    reader.check("the archive restored")
    # The keys go on in the main window after the restore.
    tab_to(session, frame, "the invoice list", lambda: named(frame, Atspi.Role.TABLE, "Счета"))


def check_data(data):
    names = sorted(c["name"] for c in data["counterparties"])
    assert names == sorted(["ООО Ромашка", NAME]), names
    made = next(c for c in data["counterparties"] if c["name"] == NAME)
    assert made.get("address") == ADDRESS, made.get("address")
    assert [(i["name"], i["price"]) for i in data["items"]] == [(ITEM[0], int(ITEM[1]))], data["items"]
    assert [i.get("comment") for i in data["invoices"]].count(COMMENT) == 1, [i.get("comment") for i in data["invoices"]]


def run(zarnik_binary, tmp, window_manager="xfwm4"):
    data_dir = os.path.join(tmp, "data")
    seed_invoices(zarnik_binary, data_dir, tmp, ("1", "2"))
    desktop_opener(tmp)
    with Session(zarnik_binary, window_manager=window_manager) as session:
        zarnik = session.launch(data_dir)
        frame = wait_for("the main window", lambda: window_named("Зарник"))
        wait_for("the main window active", lambda: active(frame))
        second_day(session, frame, tmp)
        session.key("ctrl+q")
        assert zarnik.wait(timeout=TIMEOUT) == 0
    with open(os.path.join(data_dir, "data.json"), encoding="utf-8") as f:
        check_data(json.load(f))
    print("second day end-to-end: ok")


if __name__ == "__main__":
    main(__file__, run)
