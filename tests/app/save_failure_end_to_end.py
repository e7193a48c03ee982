"""The real zarnik: a save that fails because the data folder takes no files shows one alert, and the data
stays in the program until a later save can write it. Quitting while saves fail asks whether to try again,
to quit without saving or to stay.

/usr/bin/python3 save_failure_end_to_end.py ZARNIK
"""

import json
import os
import subprocess
import tempfile
import time

from accessibility import (SLOWER, TIMEOUT, Atspi, active, focused, gone, named, nodes, showing, text_of, top_levels, wait_for,
                           window_named, window_showing_label)
from desktop_session import Session, main, seed_invoices

PREFIX = "Не удалось сохранить данные: "
QUIT_BUTTONS = ["Повторить", "Выйти без сохранения", "Отмена"]
TYPED = "typed after the alert"
LOCK_FILE = "zarnik.lock"


class UnwritableFolder:
    """No new file can be made in the folder while this is held: immutable for root, read-only otherwise."""

    def __init__(self, path):
        self.path = path
        self.immutable = subprocess.run(["chattr", "+i", path], stderr=subprocess.DEVNULL).returncode == 0
        if not self.immutable:
            os.chmod(path, 0o555)

    def holds(self):
        try:
            tempfile.TemporaryFile(dir=self.path).close()
        except OSError:
            return True
        return False

    def release(self):
        if self.immutable:
            subprocess.run(["chattr", "-i", self.path], check=True)
            self.immutable = False
        os.chmod(self.path, 0o755)


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def failure_alerts():
    """The windows that show a label starting with the failure's text."""
    return [w for w in top_levels()
            if any((n.get_name() or "").startswith(PREFIX) and showing(n) for n in nodes(w, Atspi.Role.LABEL))]


def quit_question():
    """The failure's window that asks what to do at quit: it has the three buttons."""
    return next((w for w in failure_alerts()
                 if all(named(w, Atspi.Role.PUSH_BUTTON, title) for title in QUIT_BUTTONS)), None)


def press(session, window, title):
    button = wait_for("the button " + title, lambda: named(window, Atspi.Role.PUSH_BUTTON, title))
    session.click(button)
    wait_for("the window to close", lambda: gone(window))


def close_the_first_alert(session):
    alert = wait_for("the failed-save alert", lambda: next(iter(failure_alerts()), None))
    assert len(failure_alerts()) == 1
    button = wait_for("the alert's button", lambda: next(iter(nodes(alert, Atspi.Role.PUSH_BUTTON)), None))
    session.click(button)
    wait_for("the alert to close", lambda: gone(alert))


def ask_until_shown(session, key, what, probe):
    """Presses key until probe finds what it asks for. A key that reaches a window while it still ends its
    last question (the box hidden, its event loop not yet left) is dropped by Qt's guard against closing
    twice; one that arrives while the question is up is blocked by that modal box, so asking again is
    harmless."""
    deadline = time.monotonic() + TIMEOUT
    while True:
        session.key(key)
        left = deadline - time.monotonic()
        try:
            return wait_for(what, probe, timeout=max(0.0, min(left, 3.0 * SLOWER)))
        except AssertionError:
            if time.monotonic() >= deadline:
                raise


def ask_to_quit(session, frame):
    session.focus_window("^Зарник")
    wait_for("the main window to be active", lambda: active(frame))
    session.key("ctrl+q")


def start_blocked(session, zarnik_binary, tmp, name):
    """The program on a data folder of one invoice, its main window active, the folder taking no new file
    (so no save's temporary file); None when the file system lets anyone write there. data.json stays the
    file the program read: anything else at its path would be a file that arrived, which the program
    takes as one after a while, closing its editors."""
    data_dir = os.path.join(tmp, name)
    seed_invoices(zarnik_binary, data_dir, tmp, ("17",))
    blocked = UnwritableFolder(data_dir)
    if not blocked.holds():
        blocked.release()
        print("save failure end-to-end: " + name + " skipped, this file system lets anyone write into the folder")
        return None
    blocked.release()
    zarnik = session.launch(data_dir)
    frame = wait_for("the main window", lambda: window_named("Зарник"))
    wait_for("the main window to be active", lambda: active(frame))
    return data_dir, zarnik, frame, UnwritableFolder(data_dir)


def quit_stay_retry(session, zarnik_binary, tmp):
    """Work typed after the alert survives a quit: «Отмена» stays, «Повторить» saves once it can."""
    started = start_blocked(session, zarnik_binary, tmp, "data-retry")
    if not started:
        return
    data_dir, zarnik, frame, blocked = started
    try:
        session.key("ctrl+n")
        editor = wait_for("the invoice editor", lambda: window_named("Счёт "))
        close_the_first_alert(session)
        field = wait_for("the comment field", lambda: named(editor, Atspi.Role.TEXT, "Примечание"))
        session.focus_window("^Счёт ")
        session.click(field)
        wait_for("the comment field's focus", lambda: focused(field))
        session.type(TYPED)
        wait_for("the typed comment", lambda: text_of(field) == TYPED)

        # The editor asks first; then the quit's save fails and the program asks what to do.
        question = ask_until_shown(session, "ctrl+q", "the editor's question",
                                   lambda: window_showing_label("Сохранить изменения?"))
        press(session, question, "Да")
        press(session, wait_for("the quit question", quit_question), "Отмена")
        assert zarnik.poll() is None, "the program quit on «Отмена»"
        frame = wait_for("the main window again", lambda: window_named("Зарник"))
        wait_for("the main window on screen", lambda: showing(frame))

        ask_to_quit(session, frame)
        press(session, wait_for("the quit question", quit_question), "Повторить")
        question = wait_for("the quit question after a retry in vain", quit_question)
        assert zarnik.poll() is None
        blocked.release()
        press(session, question, "Повторить")
    finally:
        blocked.release()
    assert zarnik.wait(timeout=TIMEOUT) == 0
    with open(os.path.join(data_dir, "data.json"), encoding="utf-8") as data:
        comments = [invoice.get("comment") for invoice in json.load(data)["invoices"]]
    assert TYPED in comments, comments


def quit_without_saving(session, zarnik_binary, tmp):
    """«Выйти без сохранения» ends the program at once and writes nothing."""
    started = start_blocked(session, zarnik_binary, tmp, "data-leave")
    if not started:
        return
    data_dir, zarnik, frame, blocked = started
    before = read_bytes(os.path.join(data_dir, "data.json"))
    try:
        session.key("ctrl+n")
        wait_for("the invoice editor", lambda: window_named("Счёт "))
        close_the_first_alert(session)
        ask_to_quit(session, frame)
        press(session, wait_for("the quit question", quit_question), "Выйти без сохранения")
        assert zarnik.wait(timeout=TIMEOUT) == 0
        assert read_bytes(os.path.join(data_dir, "data.json")) == before
        assert set(os.listdir(data_dir)) <= {"data.json", LOCK_FILE}, os.listdir(data_dir)
    finally:
        blocked.release()


def alert_once(session, tmp):
    """One alert for a run of failing saves; the next save that can write does."""
    data_dir = os.path.join(tmp, "data")
    os.makedirs(data_dir)
    zarnik = session.launch(data_dir)
    frame = wait_for("the main window", lambda: window_named("Зарник"))
    wait_for("the main window to be active", lambda: active(frame))
    locked = UnwritableFolder(data_dir)
    try:
        if not locked.holds():
            print("save failure end-to-end: skipped, this file system lets anyone write into the folder")
            zarnik.terminate()
            zarnik.wait(timeout=TIMEOUT)
            return
        # A new invoice is a change: its delayed save fails and says why, once.
        session.key("ctrl+n")
        wait_for("the invoice editor", lambda: window_named("Счёт "))
        close_the_first_alert(session)
        assert not os.path.exists(os.path.join(data_dir, "data.json"))
    finally:
        locked.release()

    # The folder takes files again: quitting saves what stayed in memory.
    session.focus_window("^Зарник")
    wait_for("the main window to be active", lambda: active(frame))
    session.key("ctrl+q")
    assert zarnik.wait(timeout=TIMEOUT) == 0
    with open(os.path.join(data_dir, "data.json"), encoding="utf-8") as data:
        # The number the new invoice took (the untouched draft itself goes with its editor).
        assert json.load(data)["settings"]["nextNumber"] == 2


def run(zarnik_binary, tmp):
    with Session(zarnik_binary) as session:
        alert_once(session, tmp)
        quit_stay_retry(session, zarnik_binary, tmp)
        quit_without_saving(session, zarnik_binary, tmp)
    print("save failure end-to-end: ok")


if __name__ == "__main__":
    main(__file__, run)
