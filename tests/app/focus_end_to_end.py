"""The real zarnik worked with the keyboard alone under a real window manager (xfwm4, or openbox when
named): after every alert, question, file or folder dialog the window that opened it is active again and
the focus is where it was; Escape in a drop-down list closes only the list; the menu's keys serve every
window while a sheet is open over the main window, and Ctrl+Q in that sheet closes it and quits. Nothing
here gives a window the focus by hand: the window manager decides, as on a desktop.

/usr/bin/python3 focus_end_to_end.py ZARNIK [xfwm4|openbox]
"""

import json
import os
import shutil
import stat
import subprocess

from atspi_session import (TIMEOUT, Atspi, GLib, Session, active, active_windows, focused, focused_in, gone, main,
                           named, nodes, press_until, program_windows, shown_menu, showing, top_levels, wait_for,
                           window_named)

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


def desktop_opener(tmp):
    """A program in place of xdg-open that only notes what it was handed, so a saved PDF or a shown
    folder opens nothing on the test's display."""
    folder = os.path.join(tmp, "bin")
    os.makedirs(folder, exist_ok=True)
    script = os.path.join(folder, "xdg-open")
    with open(script, "w", encoding="utf-8") as out:
        out.write("#!/bin/sh\necho \"$@\" >> %s\n" % os.path.join(tmp, "opened.txt"))
    os.chmod(script, os.stat(script).st_mode | stat.S_IEXEC)
    os.environ["PATH"] = folder + os.pathsep + os.environ["PATH"]


def keys_back(window, node, after):
    """After a dialog: the window that opened it is active and node has the focus again."""
    try:
        wait_for("%s: the window «%s» active again" % (after, window.get_name()), lambda: active(window))
    except AssertionError as failure:
        raise AssertionError("%s; active: %s" % (failure, [w.get_name() for w in active_windows()])) from None
    try:
        wait_for("%s: the focus back on «%s»" % (after, node.get_name()), lambda: focused(node))
    except AssertionError as failure:
        raise AssertionError("%s; focus marks: %s" % (failure, focused_in(window))) from None
    current = [(w.get_name(), w.get_role_name()) for w in active_windows()]
    assert current == [(window.get_name(), window.get_role_name())], (after, current)


def push_button(window, prefix):
    return next((n for n in nodes(window, Atspi.Role.PUSH_BUTTON) if (n.get_name() or "").startswith(prefix)
                 and showing(n)), None)


def tab_to(session, window, what, find):
    """Presses Tab until the node find() gives has the focus; returns it."""
    def reached():
        node = find()
        return node if node is not None and focused(node) else None
    return press_until(session, window, what, reached)


def opening_dialog(session, keys, what):
    """Presses keys and returns the dialog they open: a top level that was not there before."""
    before = [w for w in program_windows() if _shown(w)]
    session.key(keys)
    return wait_for(what, lambda: next((w for w in program_windows() if w not in before and _shown(w)
                                        and w.get_role() in (Atspi.Role.DIALOG, Atspi.Role.FILE_CHOOSER,
                                                             Atspi.Role.ALERT)), None))


def _shown(window):
    try:
        return showing(window)
    except GLib.Error:
        return False


def answer_file_dialog(session, keys, path, after):
    """Opens the file dialog with keys, types a path into it (or Escape for none) and waits until it
    is gone."""
    dialog = opening_dialog(session, keys, after + ": the file dialog")
    wait_for(after + ": the file dialog active", lambda: active(dialog))
    if path is None:
        session.key("Escape")
    else:
        session.type(path)
        session.key("Return")
    wait_for(after + ": the file dialog to close", lambda: gone(dialog))


def close_alert(session, text, key="Return"):
    alert = wait_for("the alert «%s»" % text, lambda: next(
        (w for w in top_levels() if any(n.get_name() == text for n in nodes(w, Atspi.Role.LABEL))), None))
    wait_for("the alert «%s» active" % text, lambda: active(alert))
    session.key(key)
    wait_for("the alert «%s» to close" % text, lambda: gone(alert))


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


def waybill_sheet(session, frame, tmp):
    """The TORG-12 sheet from the list's context menu: its «Сохранить PDF…» dialog, cancelled and then
    answered, gives the keys back to the sheet."""
    table = tab_to(session, frame, "the invoice list", lambda: named(frame, Atspi.Role.TABLE, "Счета"))
    context_command(session, frame, "Товарная накладная (ТОРГ-12)…")
    sheet = wait_for("the TORG-12 sheet", lambda: window_named("Товарная накладная ТОРГ-12"))
    wait_for("the TORG-12 sheet active", lambda: active(sheet))
    save = tab_to(session, sheet, "«Сохранить PDF…»",
                  lambda: named(sheet, Atspi.Role.PUSH_BUTTON, "Сохранить PDF…"))
    answer_file_dialog(session, "space", None, "«Сохранить PDF…» cancelled")
    keys_back(sheet, save, "«Сохранить PDF…» cancelled")
    pdf = os.path.join(tmp, "torg12.pdf")
    answer_file_dialog(session, "space", pdf, "«Сохранить PDF…»")
    keys_back(sheet, save, "«Сохранить PDF…»")
    wait_for("the saved PDF", lambda: os.path.exists(pdf))
    session.key("Escape")
    wait_for("the TORG-12 sheet to close", lambda: gone(sheet))
    keys_back(frame, table, "the TORG-12 sheet's end")


def archive(session, frame, tmp):
    """«Архивация БД» by keys: the folder dialog and «Архив создан» (Return presses «Готово») give the
    keys back to the archive sheet."""
    button = tab_to(session, frame, "«Архивация БД»",
                    lambda: named(frame, Atspi.Role.PUSH_BUTTON, "Архивация БД"))
    session.key("space")
    sheet = wait_for("the archive sheet", lambda: next(
        (w for w in top_levels() if named(w, Atspi.Role.PUSH_BUTTON, "Архивировать в каталог…")), None))
    wait_for("the archive sheet active", lambda: active(sheet))
    make = tab_to(session, sheet, "«Архивировать в каталог…»",
                  lambda: named(sheet, Atspi.Role.PUSH_BUTTON, "Архивировать в каталог…"))
    folder = os.path.join(tmp, "archives")
    os.makedirs(folder)
    answer_file_dialog(session, "space", folder, "the archive's folder")
    close_alert(session, "Архив создан")
    keys_back(sheet, make, "«Архив создан»")
    wait_for("the archive", lambda: any(name.endswith(".zip") for name in os.listdir(folder)))
    opened = os.path.join(tmp, "opened.txt")
    assert not os.path.exists(opened) or folder not in open(opened, encoding="utf-8").read(), \
        "Return showed the folder instead of closing the alert"
    session.key("Escape")
    wait_for("the archive sheet to close", lambda: gone(sheet))
    keys_back(frame, button, "the archive sheet's end")


def context_command(session, frame, title):
    """Shift+F10 on the invoice list and Down to the entry titled so, then Return."""
    session.key("shift+F10")
    menu = wait_for("the list's context menu", shown_menu)
    press_until(session, menu, "«%s»" % title, lambda: next(
        (n for n in nodes(menu, Atspi.Role.MENU_ITEM) if n.get_name() == title and focused(n)), None), key="Down")
    session.key("Return")
    wait_for("the context menu to close", lambda: shown_menu() is None)


def new_invoice(session, frame):
    """Ctrl+N, the counterparty picked through its chevron by keys, Ctrl+W and «Да» on the question:
    the main window has the keys again, on the list."""
    table = tab_to(session, frame, "the invoice list", lambda: named(frame, Atspi.Role.TABLE, "Счета"))
    session.key("ctrl+n")
    wait_for("the new invoice's editor", lambda: len(editors()) == 1)
    editor = editors()[0]
    wait_for("the editor active", lambda: active(editor))
    tab_to(session, editor, "«Список контрагентов»",
           lambda: named(editor, Atspi.Role.PUSH_BUTTON, "Список контрагентов"))
    session.key("space")
    field = wait_for("the counterparty field focused", lambda: next(
        (n for n in nodes(editor, Atspi.Role.TEXT) if focused(n)), None))
    session.key("Down")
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


def run(zarnik_binary, tmp, window_manager="xfwm4"):
    data_dir = os.path.join(tmp, "data")
    prepare(zarnik_binary, data_dir, tmp)
    desktop_opener(tmp)
    with Session(zarnik_binary, window_manager=window_manager) as session:
        zarnik = session.launch(data_dir)
        frame = wait_for("the main window", lambda: window_named("Зарник"))
        wait_for("the main window active", lambda: active(frame))

        settings(session, frame, tmp)
        bank_import(session, frame, tmp)
        waybill_sheet(session, frame, tmp)
        archive(session, frame, tmp)
        new_invoice(session, frame)
        delete_kept(session, frame)
        keys_while_a_sheet_is_open(session, frame)
        assert zarnik.wait(timeout=TIMEOUT) == 0

    with open(os.path.join(data_dir, "data.json"), encoding="utf-8") as f:
        data = json.load(f)
    invoice = next(i for i in data["invoices"] if i["number"] == "15")
    assert invoice.get("payments"), "the statement's payment was recorded"
    assert "torg12" in invoice, "the TORG-12 sheet stored its note"
    # The invoice made by keys is kept with its counterparty; the two new drafts made while the act
    # sheet was open were closed unchanged, and so removed.
    assert len(data["invoices"]) == 2, [i["number"] for i in data["invoices"]]
    made = next(i for i in data["invoices"] if i["number"] != "15")
    assert made.get("counterpartyId") == invoice.get("counterpartyId"), made
    print("focus end-to-end: ok")


if __name__ == "__main__":
    main(__file__, run)
