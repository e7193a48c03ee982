"""The real zarnik in window mode: the main window's sections, as a screen reader reads them.

/usr/bin/python3 window_end_to_end.py ZARNIK
"""

import json
import os

from accessibility import (TIMEOUT, Atspi, nodes, row_count, showing_label, showing_table, table_named, wait_for,
                           window_named)
from desktop_session import Session, main, seed_invoices

SECTIONS = ["Счета", "Контрагенты", "Номенклатура", "Накладные", "Взаиморасчёты", "Расходы",
            "Движение денег", "Динамика продаж"]


def in_combo_box(node):
    parent = node.get_parent()
    return parent is not None and parent.get_parent() is not None and \
        parent.get_parent().get_role() == Atspi.Role.COMBO_BOX


def run(zarnik_binary, tmp):
    data_dir = os.path.join(tmp, "data")
    seed_invoices(zarnik_binary, data_dir, tmp, ("17", "18"))
    with Session(zarnik_binary) as session:
        zarnik = session.launch(data_dir)
        frame = wait_for("the main window", lambda: window_named("Зарник"))
        items = wait_for("the sidebar's sections",
                         lambda: [n for n in nodes(frame, Atspi.Role.LIST_ITEM)
                                  if n.get_name() and not in_combo_box(n)])
        names = [n.get_name() for n in items]
        assert names == SECTIONS, names
        assert showing_table(frame, "Счета")
        assert not showing_label(frame, "Контрагенты")

        # The list's rows, then a search that keeps one of them.
        invoices = wait_for("the invoices' table", lambda: table_named(frame, "Счета"))
        wait_for("two invoice rows", lambda: row_count(invoices) == 2)
        search = wait_for("the search field", lambda: next(
            (n for n in nodes(frame, Atspi.Role.TEXT) + nodes(frame, Atspi.Role.ENTRY)
             if n.get_name() == "Поиск по номеру, контрагенту, примечанию"), None))
        session.click(search)
        session.type("18")
        wait_for("one invoice row", lambda: row_count(invoices) == 1)

        session.click(items[SECTIONS.index("Накладные")])
        wait_for("the waybills' table", lambda: showing_table(frame, "Накладные"))
        assert not showing_table(frame, "Счета")

        session.click(items[SECTIONS.index("Контрагенты")])
        wait_for("the counterparties' table", lambda: showing_table(frame, "Контрагенты"))
        assert not showing_table(frame, "Счета")

        # Ctrl+Q quits and the store is saved on the way out.
        session.xdotool("key", "ctrl+q")
        assert zarnik.wait(timeout=TIMEOUT) == 0
        with open(os.path.join(data_dir, "data.json"), encoding="utf-8") as data:
            json.load(data)
    print("window end-to-end: ok")


if __name__ == "__main__":
    main(__file__, run)
