"""The real zarnik worked with the keyboard alone under a real window manager (xfwm4, or openbox when
named), one story a run: after every alert, question, file or folder dialog the window that opened it is
active again and the focus is where it was; Escape in a drop-down list closes only the list; the menu's
keys serve every window while a sheet is open over the main window, and Ctrl+Q in that sheet closes it
and quits. Nothing here gives a window the focus by hand: the window manager decides, as on a desktop.

/usr/bin/python3 focus_end_to_end.py ZARNIK STORY [xfwm4|openbox]   (STORY: one of STORIES)
"""

import json
import os
import re
import shutil
import subprocess
import zipfile

from accessibility import (TIMEOUT, Atspi, active, focused, gone, named, nodes, program_windows, showing, shown_menu,
                           press_until, text_of, top_levels, wait_for, window_named)
from desktop_session import Session, main
from caching_reader import CachingReader
from desktop_steps import answer_file_dialog, archive, close_alert, context_command, desktop_opener, keys_back, \
    counterparty_offered, opening_dialog, push_button, tab_to, typed_key_by_key, waybill_sheet

HERE = os.path.dirname(os.path.abspath(__file__))
STATEMENT = os.path.join(HERE, "..", "fixtures", "bank", "statement-utf8.txt")


def prepare(zarnik_binary, data_dir, tmp):
    """Invoice 15 of the statement's payer and our organisation with the statement's account."""
    path = os.path.join(tmp, "invoices.json")
    docs = [{"num": "15", "date": "2025-03-01", "inn": "5001112223", "kpp": "500101001", "name": "ООО Ромашка",
             "sum": 1500, "lines": [{"name": "Пакет", "qty": 1, "price": 1500, "nds": 0, "mode": 1}]}]
    with open(path, "w", encoding="utf-8") as out:
        json.dump(docs, out, ensure_ascii=False)
    env = dict(os.environ, ZARNIK_DATA_DIR=data_dir, ZARNIK_DEFAULTS_DOMAIN="zarnik-e2e")
    subprocess.run([zarnik_binary, "--import-invoices", path], env=env, check=True, timeout=TIMEOUT,
                   stdout=subprocess.DEVNULL)
    data_path = os.path.join(data_dir, "data.json")
    with open(data_path, encoding="utf-8") as f:
        data = json.load(f)
    for invoice in data["invoices"]:
        invoice["status"] = "Выставлен"
    data["organizations"] = [{"id": "6D1B4F3A-0C1E-4C55-9A51-3C2B8E7A0001", "name": "ООО Зарник",
                              "inn": "7701234567", "bankAccount": "40702810900000000001"}]
    with open(data_path, "w", encoding="utf-8") as f:
        json.dump(data, f, ensure_ascii=False)


def settings(session, frame, tmp):
    """The stamp's image loaded by keys: the file dialog gives the focus back to its button. A drop-down
    list's Escape closes the list only."""
    session.key("ctrl+comma")
    window = wait_for("the settings", lambda: window_named("Настройки — Зарник"))
    wait_for("the settings active", lambda: active(window))
    session.key("ctrl+Next")
    session.key("ctrl+Next")
    wait_for("«Печать и подпись» shown", lambda: push_button(window, "Загрузить изображение"))
    load = tab_to(session, window, "«Загрузить изображение…»",
                  lambda: push_button(window, "Загрузить изображение"))
    image = os.path.join(tmp, "stamp.png")
    subprocess.run(["convert", "-size", "40x40", "xc:blue", image], check=True, timeout=TIMEOUT)
    answer_file_dialog(session, "space", image, "the stamp's image")
    keys_back(window, load, "the stamp's image")

    # Back to «Общие»: its drop-down lists.
    for _ in range(2):
        session.key("ctrl+Prior")
    combo = tab_to(session, window, "a drop-down list",
                   lambda: next((n for n in nodes(window, Atspi.Role.COMBO_BOX) if showing(n)), None))
    session.key("alt+Down")
    wait_for("the list open", shown_menu_or_list)
    session.key("Escape")
    wait_for("the list closed", lambda: not shown_menu_or_list())
    keys_back(window, combo, "the list's Escape")
    assert not gone(window), "the list's Escape closed the settings"

    session.key("Escape")
    wait_for("the settings to close", lambda: gone(window))
    wait_for("the main window active after the settings", lambda: active(frame))


def shown_menu_or_list():
    """The pop-up of a drop-down list (an untitled top level holding the list) or a menu, shown."""
    if shown_menu():
        return True
    return any(showing(n) for w in program_windows() if not w.get_name() for n in nodes(w, Atspi.Role.LIST))


def bank_import(session, frame, tmp):
    """A statement opened by keys; «Записать» answers with «Поступления записаны», after which the
    bank-import window has the keys again."""
    statement = os.path.join(tmp, "statement.txt")
    shutil.copyfile(STATEMENT, statement)
    button = tab_to(session, frame, "«Импорт оплат»",
                    lambda: named(frame, Atspi.Role.PUSH_BUTTON, "Импорт оплат"))
    answer_file_dialog(session, "space", statement, "the statement")
    window = wait_for("the bank-import window", lambda: window_named("Импорт из банковской выписки"))
    wait_for("the bank-import window active", lambda: active(window))
    apply = tab_to(session, window, "«Записать»", lambda: named(window, Atspi.Role.PUSH_BUTTON, "Записать"))
    session.key("space")
    close_alert(session, "Поступления записаны")
    # Everything ticked was written: the button is disabled, and the focus is on the rows left.
    wait_for("«Записать» disabled", lambda: not apply.get_state_set().contains(Atspi.StateType.ENABLED))
    keys_back(window, named(window, Atspi.Role.TABLE, "Строки выписки"), "«Поступления записаны»")
    session.key("ctrl+w")
    wait_for("the bank-import window to close", lambda: gone(window))
    keys_back(frame, button, "the bank-import window's end")


def new_invoice(session, frame):
    """Ctrl+N, the counterparty picked through its chevron by keys, Ctrl+W and «Да» on the question:
    the main window has the keys again, on the list."""
    table = tab_to(session, frame, "the invoice list", lambda: named(frame, Atspi.Role.TABLE, "Счета"))
    session.key("ctrl+n")
    wait_for("the new invoice's editor", lambda: len(editors()) == 1)
    editor = editors()[0]
    wait_for("the editor active", lambda: active(editor))
    field = counterparty_offered(session, editor)
    session.key("Return")
    wait_for("the counterparty picked", lambda: field.get_text(0, -1) == "ООО Ромашка")
    session.key("ctrl+w")
    close_alert(session, "Сохранить изменения?")
    wait_for("the editor to close", lambda: gone(editor))
    keys_back(frame, table, "the new invoice's editor closed")


def delete_kept(session, frame):
    """Ctrl+End selects the last row (the oldest invoice, 15), so «Удалить счёт 15?» asks about it; Return
    presses «Отмена», the invoice stays and the list has the keys."""
    table = tab_to(session, frame, "the invoice list", lambda: named(frame, Atspi.Role.TABLE, "Счета"))
    rows = Atspi.Table.get_n_rows(table)
    session.key("ctrl+End")
    context_command(session, frame, "Удалить счёт")
    question = wait_for("the question «Удалить счёт …?»", lambda: next(
        (n.get_name() for w in program_windows() for n in nodes(w, Atspi.Role.LABEL)
         if (n.get_name() or "").startswith("Удалить счёт ")), None))
    assert question == "Удалить счёт 15?", question
    close_alert(session, question)
    keys_back(frame, table, question)
    assert Atspi.Table.get_n_rows(table) == rows, "Return deleted the invoice"


def restore_after_an_alert(session, frame, tmp):
    """«Восстановить из архива…» in the archive sheet, a file name that is not there and Return: Qt's
    «Файл не найден» closed by Return gives the keys back to the file dialog (the X focus included), whose
    Escape then gives them to the sheet, and the sheet's to the main window."""
    button = tab_to(session, frame, "«Архивация БД»", lambda: named(frame, Atspi.Role.PUSH_BUTTON, "Архивация БД"))
    session.key("space")
    sheet = wait_for("the archive sheet", lambda: next(
        (w for w in top_levels() if named(w, Atspi.Role.PUSH_BUTTON, "Архивировать в каталог…")), None))
    wait_for("the archive sheet active", lambda: active(sheet))
    restore = tab_to(session, sheet, "«Восстановить из архива…»",
                     lambda: named(sheet, Atspi.Role.PUSH_BUTTON, "Восстановить из архива…"))
    dialog = opening_dialog(session, "space", "the restore's file dialog")
    wait_for("the restore's file dialog active", lambda: active(dialog))
    dialog_window = session.window_id(re.escape(dialog.get_name()))
    for attempt in ("nope.zip", "nope-again.zip"):
        name = next(n for n in nodes(dialog, Atspi.Role.TEXT) if focused(n))
        session.key("ctrl+a")
        session.type(attempt)
        wait_for("«%s» typed" % attempt, lambda: text_of(name) == attempt)
        session.key("Return")
        alert = wait_for("«Файл не найден»", lambda: next(
            (w for w in program_windows() if showing(w) and any(
                "Файл не найден" in (n.get_name() or "") for n in nodes(w, Atspi.Role.LABEL))), None))
        wait_for("«Файл не найден» active", lambda: active(alert))
        session.key("Return")
        wait_for("«Файл не найден» to close", lambda: gone(alert))
        keys_back(dialog, name, "«Файл не найден» for " + attempt)
        wait_for("the X focus on the file dialog after «Файл не найден»",
                 lambda: session.keys_holder() == dialog_window)
    session.key("Escape")
    wait_for("the restore's file dialog to close", lambda: gone(dialog))
    keys_back(sheet, restore, "the restore's file dialog cancelled")

    # A zip that is no archive of ours: «Не получилось», whose Return gives the keys to the sheet.
    stranger = os.path.join(tmp, "stranger.zip")
    with zipfile.ZipFile(stranger, "w") as archive_file:
        archive_file.writestr("notes.txt", "not ours")
    sheet_window = session.window_id("^Архивация базы данных$")
    answer_file_dialog(session, "space", stranger, "a zip of another program")
    close_alert(session, "Не получилось")
    keys_back(sheet, restore, "«Не получилось»")
    wait_for("the X focus on the sheet after «Не получилось»", lambda: session.keys_holder() == sheet_window)

    session.key("Escape")
    wait_for("the archive sheet to close", lambda: gone(sheet))
    keys_back(frame, button, "the archive sheet's end")


LONG_ADDRESS = ("Российская Федерация, Московская область, г. Щёлково, ул. Жуковского, д. 15, корп. 3, "
                "офис 207, бизнес-центр «Южный», этаж 4, подъезд Ё, вход со двора; ЭФЮЯ ЦЧШ ХЪЫ "
                "Пётр Иванович Зайцев, тел. 8-495-123-45-67, факс 8-495-765-43-21, эл. почта нет; "
                "Гостиница «Вега», Измайловское шоссе, 71")


def long_address(session, frame, tmp):
    """«Контрагенты» → «Добавить контрагента»: a name, a long address typed key by key, «Сохранить» by
    the space bar. As soon as the sheet is gone the main window has the keys, the X focus included (a
    window manager still reading keyboard-map changes made for each key, as xdotool's own mapping of a
    Cyrillic letter makes two, closed nothing and focused no window for some twenty seconds): Tab moves
    on in it at once, and the address is stored whole."""
    sidebar = wait_for("the sidebar", lambda: named(frame, Atspi.Role.LIST, "Разделы"))
    press_until(session, frame, "the sidebar", lambda: focused(sidebar), key="shift+Tab")
    press_until(session, frame, "«Контрагенты»", lambda: any(
        n.get_name() == "Контрагенты" and focused(n) for n in nodes(sidebar, Atspi.Role.LIST_ITEM)), key="Down")
    add = tab_to(session, frame, "«Добавить контрагента»",
                 lambda: named(frame, Atspi.Role.PUSH_BUTTON, "Добавить контрагента"))
    session.key("space")
    sheet = wait_for("the counterparty sheet", lambda: window_named("Новый контрагент"))
    wait_for("the counterparty sheet active", lambda: active(sheet))
    title = wait_for("«Название» focused", lambda: next(
        (n for n in nodes(sheet, Atspi.Role.TEXT) if focused(n) and n.get_name() == "Название"), None))
    session.type("ООО Дальний Адрес")
    wait_for("the name typed", lambda: text_of(title) == "ООО Дальний Адрес")
    address = tab_to(session, sheet, "«Адрес»", lambda: next(
        (n for n in nodes(sheet, Atspi.Role.TEXT) if n.get_name() == "Адрес" and showing(n)), None))
    typed_key_by_key(session, LONG_ADDRESS)
    wait_for("the address typed", lambda: text_of(address) == LONG_ADDRESS)
    tab_to(session, sheet, "«Сохранить»", lambda: named(sheet, Atspi.Role.PUSH_BUTTON, "Сохранить"))
    frame_window = session.window_id("^Зарник$")
    session.key("space")
    wait_for("the counterparty sheet to close", lambda: gone(sheet))
    keys_back(frame, add, "the counterparty sheet saved")
    holder = session.keys_holder()
    assert holder == frame_window, "the main window active, but the X focus on %s" % (
        "0x%x" % holder if holder else "no window of ours")
    press_until(session, frame, "the focus off «Добавить контрагента»", lambda: not focused(add))


def editors():
    return [w for w in top_levels() if (w.get_name() or "").startswith("Счёт ") and showing(w)]


def keys_while_a_sheet_is_open(session, frame):
    """The act sheet over the main window blocks its menu bar: Ctrl+N still makes a new invoice from
    the sheet and from an editor, Ctrl+W closes an editor, Ctrl+Q in the sheet closes it and quits."""
    session.key("ctrl+shift+n")
    sheet = wait_for("the act sheet", lambda: window_named("Акт сверки взаимных расчётов"))
    wait_for("the act sheet active", lambda: active(sheet))

    session.key("ctrl+n")
    wait_for("a new invoice's editor from the sheet", lambda: len(editors()) == 1)
    first = editors()[0]
    wait_for("the new editor active", lambda: active(first))
    session.key("ctrl+n")
    wait_for("another new editor from the editor", lambda: len(editors()) == 2)
    second = next(e for e in editors() if e.get_name() != first.get_name())
    wait_for("the second editor active", lambda: active(second))
    session.key("ctrl+w")
    wait_for("Ctrl+W to close the second editor", lambda: gone(second))
    wait_for("an editor or the sheet active", lambda: active(first) or active(sheet))
    if active(first):
        session.key("ctrl+w")
        wait_for("Ctrl+W to close the first editor", lambda: gone(first))
    wait_for("the sheet active again", lambda: active(sheet))
    session.key("ctrl+q")


def invoice_15(data):
    return next(i for i in data["invoices"] if i["number"] == "15")


def paid(data):
    assert invoice_15(data).get("payments"), "the statement's payment was recorded"


def shipped(data):
    assert "torg12" in invoice_15(data), "the TORG-12 sheet stored its note"


def kept_with_its_counterparty(data):
    # The invoice made by keys is kept with its counterparty.
    assert len(data["invoices"]) == 2, [i["number"] for i in data["invoices"]]
    made = next(i for i in data["invoices"] if i["number"] != "15")
    assert made.get("counterpartyId") == invoice_15(data).get("counterpartyId"), made


def drafts_removed(data):
    # The two new drafts made while the act sheet was open were closed unchanged, and so removed.
    assert [i["number"] for i in data["invoices"]] == ["15"], [i["number"] for i in data["invoices"]]


def address_stored(data):
    made = next(c for c in data["counterparties"] if c["name"] == "ООО Дальний Адрес")
    assert made.get("address") == LONG_ADDRESS, made


def nothing_more(_data):
    pass


def quit_by_keys(session, frame):
    session.key("ctrl+q")


# Each story: its steps from the main window, what they leave that a reader's kept names are checked
# after, how the program is then ended, and what the data folder holds after.
STORIES = {
    "settings": (settings, "the settings closed", quit_by_keys, nothing_more),
    "bank_import": (bank_import, "the statement imported", quit_by_keys, paid),
    "waybill": (waybill_sheet, "the TORG-12 sheet closed", quit_by_keys, shipped),
    "archive": (archive, "the archive made", quit_by_keys, nothing_more),
    "restore_after_an_alert": (restore_after_an_alert, "the restore cancelled", quit_by_keys, nothing_more),
    "long_address": (long_address, "the counterparty saved", quit_by_keys, address_stored),
    "new_invoice": (lambda session, frame, _: new_invoice(session, frame), "the new invoice made", quit_by_keys,
                    kept_with_its_counterparty),
    "delete_kept": (lambda session, frame, _: delete_kept(session, frame), "the delete answered", quit_by_keys,
                    nothing_more),
    # Ends with Ctrl+Q in the sheet.
    "keys_under_a_sheet": (lambda session, frame, _: keys_while_a_sheet_is_open(session, frame), None,
                           lambda session, frame: None, drafts_removed),
}


def run(zarnik_binary, tmp, story, window_manager="xfwm4"):
    steps, told, end, check = STORIES[story]
    data_dir = os.path.join(tmp, "data")
    prepare(zarnik_binary, data_dir, tmp)
    desktop_opener(tmp)
    with Session(zarnik_binary, window_manager=window_manager) as session:
        zarnik = session.launch(data_dir)
        frame = wait_for("the main window", lambda: window_named("Зарник"))
        wait_for("the main window active", lambda: active(frame))
        # What a reader kept of all it was told still reads so after the story's steps.
        reader = CachingReader()
        steps(session, frame, tmp)
        if told:
            reader.check(told)
        end(session, frame)
        assert zarnik.wait(timeout=TIMEOUT) == 0

    with open(os.path.join(data_dir, "data.json"), encoding="utf-8") as f:
        check(json.load(f))
    print("focus end-to-end, %s: ok" % story)


if __name__ == "__main__":
    main(__file__, run)
