"""The real zarnik started with "--balances": the settlements screen, as a screen reader reads it.

/usr/bin/python3 balances_end_to_end.py ZARNIK
"""

import os

from accessibility import TIMEOUT, cell_texts, row_count, showing_table, table_named, wait_for, window_named
from desktop_session import Session, main, seed_invoices


def run(zarnik_binary, tmp):
    data_dir = os.path.join(tmp, "data")
    seed_invoices(zarnik_binary, data_dir, tmp, ("17", "18"))
    with Session(zarnik_binary) as session:
        zarnik = session.launch(data_dir, "--balances")
        frame = wait_for("the main window", lambda: window_named("Зарник"))
        wait_for("the settlements' table", lambda: showing_table(frame, "Взаиморасчёты"))
        assert not showing_table(frame, "Счета")
        balances = table_named(frame, "Взаиморасчёты")
        wait_for("one counterparty row", lambda: row_count(balances) == 1)
        texts = cell_texts(balances, 0)
        assert "ООО Ромашка" in texts, texts
        session.key("ctrl+q")
        assert zarnik.wait(timeout=TIMEOUT) == 0
    print("balances end-to-end: ok")


if __name__ == "__main__":
    main(__file__, run)
