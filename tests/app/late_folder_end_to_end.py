"""The real zarnik on a data folder that is a link to a stick not plugged in: the invoice made before the
stick appears is kept in a file of its own beside the stick's data.json, which stays as it was, and an
alert names both files.

/usr/bin/python3 late_folder_end_to_end.py ZARNIK
"""

import glob
import json
import os
import shutil

from accessibility import (TIMEOUT, Atspi, active, nodes, showing, top_levels, wait_for, window_named,
                           window_showing_label)
from desktop_session import Session, main, seed_invoices

UNREACHABLE = "Не удалось занять папку данных: нет такого файла или папки"
SAVE_FAILED = "Не удалось сохранить данные: "


def showing_label_starting(text):
    return next((w for w in top_levels()
                 if any((n.get_name() or "").startswith(text) and showing(n) for n in nodes(w, Atspi.Role.LABEL))),
                None)


def content(path):
    with open(path, "rb") as f:
        return f.read()


def run(zarnik_binary, tmp):
    seeded = os.path.join(tmp, "seeded")
    seed_invoices(zarnik_binary, seeded, tmp, ("1", "2", "3"))
    stick = os.path.join(tmp, "stick")
    data_dir = os.path.join(tmp, "data")
    os.symlink(stick, data_dir)
    with Session(zarnik_binary) as session:
        zarnik = session.launch(data_dir)
        main_window = wait_for("the main window", lambda: window_named("Зарник"))
        alert = wait_for("the alert that the folder cannot be taken", lambda: window_showing_label(UNREACHABLE))
        wait_for("the alert to be active", lambda: active(alert))
        session.key("Escape")
        # The alert bears the program's name too: the main window is the only one so named once it goes.
        wait_for("the alert to close", lambda: window_showing_label(UNREACHABLE) is None)
        session.focus_window("^Зарник")
        wait_for("the main window to be active", lambda: active(main_window))
        session.key("ctrl+n")
        wait_for("the invoice editor", lambda: window_named("Счёт "))
        wait_for("the failed save's alert", lambda: showing_label_starting(SAVE_FAILED))
        # A question still open holds the arrival back: it is answered first.
        session.key("Escape")
        wait_for("the failed save's alert to close", lambda: showing_label_starting(SAVE_FAILED) is None)

        # The stick is plugged in: its folder appears whole, with its data.
        shutil.copytree(seeded, stick + ".new")
        os.rename(stick + ".new", stick)
        stored = content(os.path.join(seeded, "data.json"))
        copies = wait_for("the window's copy", lambda: glob.glob(os.path.join(stick, "data-unsaved-*.json")))
        assert len(copies) == 1, copies
        copy = os.path.join(data_dir, os.path.basename(copies[0]))
        told = ("Изменения, сделанные в окне до того, как папка данных стала доступна, сохранены в файле «%s». "
                "Окно открыло данные из «%s»; этот файл не изменён." % (copy, os.path.join(data_dir, "data.json")))
        wait_for("the alert naming both files", lambda: window_showing_label(told))
        # The editor showed the data before the stick: it is closed, and the alert says where its edits went.
        wait_for("the editor to close", lambda: window_named("Счёт ") is None)
        editors = ("Открытые окна счетов закрыты: они показывали прежние данные; всё, что в них было введено, "
                   "сохранено в файле «%s»." % copy)
        wait_for("the alert naming where the editor's edits went", lambda: window_showing_label(editors))
        with open(copies[0], encoding="utf-8") as f:
            assert len(json.load(f)["invoices"]) == 1
        assert content(os.path.join(stick, "data.json")) == stored, "the stick's data.json was written"
        zarnik.terminate()
        zarnik.wait(timeout=TIMEOUT)
        assert content(os.path.join(stick, "data.json")) == stored, "the stick's data.json was written at the end"
    print("late folder end-to-end: ok")


if __name__ == "__main__":
    main(__file__, run)
