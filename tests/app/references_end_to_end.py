"""The real zarnik in window mode: the counterparties and the items of imported invoices, as a screen
reader reads them.

/usr/bin/python3 references_end_to_end.py ZARNIK
"""

import json
import os

from accessibility import (TIMEOUT, Atspi, cell_texts, gone, named, nodes, row_count, showing_table, table_named,
                           text_of, wait_for, window_named, window_showing_label)
from desktop_session import Session, main, seed_invoices


def section(frame, name):
    return next((n for n in nodes(frame, Atspi.Role.LIST_ITEM) if n.get_name() == name), None)


def field(frame, name):
    return next((n for n in nodes(frame, Atspi.Role.TEXT) + nodes(frame, Atspi.Role.ENTRY)
                 if n.get_name() == name), None)


def run(zarnik_binary, tmp):
    data_dir = os.path.join(tmp, "data")
    seed_invoices(zarnik_binary, data_dir, tmp, ("17", "18"))
    with Session(zarnik_binary) as session:
        zarnik = session.launch(data_dir)
        frame = wait_for("the main window", lambda: window_named("Зарник"))

        # The import made one counterparty of the two invoices; its search narrows by INN.
        session.click(wait_for("the sidebar", lambda: section(frame, "Контрагенты")))
        wait_for("the counterparties' table", lambda: showing_table(frame, "Контрагенты"))
        counterparties = table_named(frame, "Контрагенты")
        wait_for("one counterparty row", lambda: row_count(counterparties) == 1)
        texts = cell_texts(counterparties, 0)
        assert texts[:4] == ["ООО Ромашка", "", "7701234567", "770101001"], texts
        search = wait_for("the search field", lambda: field(frame, "Поиск: название, ИНН, счёт, адрес…"))
        session.click(search)
        session.type("77012")
        # The list is filtered as each key is typed: once the field holds the text, it is filtered by it.
        wait_for("the typed search", lambda: text_of(search) == "77012")
        assert row_count(counterparties) == 1
        session.type("9")
        wait_for("no counterparty row", lambda: row_count(counterparties) == 0)

        # The catalogue starts empty and is filled from the invoices' lines.
        session.click(wait_for("the catalogue's section", lambda: section(frame, "Номенклатура")))
        wait_for("the items' table", lambda: showing_table(frame, "Номенклатура"))
        items = table_named(frame, "Номенклатура")
        assert row_count(items) == 0
        session.click(wait_for("the fill button", lambda: named(frame, Atspi.Role.PUSH_BUTTON, "Заполнить из счетов")))
        alert = wait_for("the fill message", lambda: window_showing_label("Заполнение номенклатуры"))
        assert alert.get_name() == "Зарник", alert.get_name()
        wait_for("its text", lambda: named(alert, Atspi.Role.LABEL, "Добавлено позиций: 1."))
        wait_for("one item row", lambda: row_count(items) == 1)
        texts = cell_texts(items, 0)
        assert texts[:3] == ["Пакет", "шт", "1,00 ₽"], texts
        session.click(nodes(alert, Atspi.Role.PUSH_BUTTON)[0])
        wait_for("the message closed", lambda: gone(alert))

        # Without a window manager the main window gets the keys back only when given them.
        session.focus_window("^Зарник")
        session.key("ctrl+q")
        assert zarnik.wait(timeout=TIMEOUT) == 0
        with open(os.path.join(data_dir, "data.json"), encoding="utf-8") as data:
            saved = json.load(data)
        assert [item["name"] for item in saved["items"]] == ["Пакет"], saved["items"]
    print("references end-to-end: ok")


if __name__ == "__main__":
    main(__file__, run)
