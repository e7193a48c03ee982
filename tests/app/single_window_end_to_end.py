"""The real zarnik started again for the same data folder: the window that holds the folder takes the
request, and the second process ends.

/usr/bin/python3 single_window_end_to_end.py ZARNIK
"""

import json
import os
import subprocess

from accessibility import TIMEOUT, Atspi, active, showing_table, wait_for, window_named
from desktop_session import Session, main, seed_invoices


def zarnik_applications():
    desktop = Atspi.get_desktop(0)
    return [desktop.get_child_at_index(i) for i in range(desktop.get_child_count())
            if (desktop.get_child_at_index(i).get_name() or "").lower().startswith("zarnik")]


def start_again(session, data_dir, *args):
    """A second start for the folder; its status once it has ended."""
    return session.launch(data_dir, *args).wait(timeout=TIMEOUT)


def run(zarnik_binary, tmp):
    data_dir = os.path.join(tmp, "data")
    seed_invoices(zarnik_binary, data_dir, tmp, ("17", "18"))
    with Session(zarnik_binary) as session:
        first = session.launch(data_dir)
        main_window = wait_for("the main window", lambda: window_named("Зарник"))
        wait_for("the main window to be active", lambda: active(main_window))

        # The editor of 17 opens in the running window, in front; the second process ends with 0.
        assert start_again(session, data_dir, "--editor", "17") == 0
        editor = wait_for("the editor of invoice 17", lambda: window_named("Счёт 17"))
        wait_for("the editor to be active", lambda: active(editor))
        assert first.poll() is None
        assert len(zarnik_applications()) == 1, [a.get_name() for a in zarnik_applications()]
        assert len(session.window_ids("^Зарник$")) == 1, "a second main window"

        # An unknown number is said by the second process; nothing opens.
        second = session.launch(data_dir, "--editor", "99")
        assert second.wait(timeout=TIMEOUT) == 1
        assert window_named("Счёт 99") is None

        # A plain start brings the main window to the front again.
        assert start_again(session, data_dir) == 0
        wait_for("the main window in front", lambda: active(main_window))

        # The settlements and the e-mail sheet, asked for by later starts, in the same window.
        assert start_again(session, data_dir, "--balances") == 0
        wait_for("the settlements' table", lambda: showing_table(main_window, "Взаиморасчёты"))
        assert start_again(session, data_dir, "--email-sheet", "18") == 0
        sheet = wait_for("the e-mail sheet of invoice 18", lambda: window_named("Отправка счёта по почте — 18"))
        wait_for("the e-mail sheet to be active", lambda: active(sheet))
        assert len(zarnik_applications()) == 1

        # A command that writes is refused while the window holds the folder.
        env = dict(os.environ, ZARNIK_DATA_DIR=data_dir, ZARNIK_DEFAULTS_DOMAIN="zarnik-e2e")
        refused = subprocess.run([zarnik_binary, "--duplicate", "17"], env=env, timeout=TIMEOUT,
                                 capture_output=True, text=True)
        assert refused.returncode == 1, refused
        assert refused.stderr == ("Данные открыты в окне Зарник (процесс %d): закройте его и повторите команду\n"
                                  % first.pid), refused.stderr

        session.key("ctrl+q")
        assert first.wait(timeout=TIMEOUT) == 0
        with open(os.path.join(data_dir, "data.json"), encoding="utf-8") as data:
            numbers = [invoice["number"] for invoice in json.load(data)["invoices"]]
        assert sorted(numbers) == ["17", "18"], numbers
    print("single window end-to-end: ok")


if __name__ == "__main__":
    main(__file__, run)
