"""The real zarnik: a save that fails because the data folder takes no files shows one alert, and the data
stays in the program until a later save can write it.

/usr/bin/python3 save_failure_end_to_end.py ZARNIK
"""

import json
import os
import subprocess
import tempfile

from atspi_session import (TIMEOUT, Atspi, Session, active, gone, main, nodes, showing, top_levels, wait_for,
                           window_named)

PREFIX = "Не удалось сохранить данные: "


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


def failure_alerts():
    """The windows that show a label starting with the failure's text."""
    return [w for w in top_levels()
            if any((n.get_name() or "").startswith(PREFIX) and showing(n) for n in nodes(w, Atspi.Role.LABEL))]


def run(zarnik_binary, tmp):
    data_dir = os.path.join(tmp, "data")
    os.makedirs(data_dir)
    with Session(zarnik_binary) as session:
        zarnik = session.launch(data_dir)
        frame = wait_for("the main window", lambda: window_named("Зарник"))
        wait_for("the main window to be active", lambda: active(frame))
        locked = UnwritableFolder(data_dir)
        try:
            if not locked.holds():
                print("save failure end-to-end: skipped, this file system lets anyone write into the folder")
                zarnik.terminate()
                return
            # A new invoice is a change: its delayed save fails and says why, once.
            session.key("ctrl+n")
            wait_for("the invoice editor", lambda: window_named("Счёт "))
            alert = wait_for("the failed-save alert", lambda: next(iter(failure_alerts()), None))
            assert len(failure_alerts()) == 1
            button = wait_for("the alert's button", lambda: next(iter(nodes(alert, Atspi.Role.PUSH_BUTTON)), None))
            session.click(button)
            wait_for("the alert to close", lambda: gone(alert))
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
    print("save failure end-to-end: ok")


if __name__ == "__main__":
    main(__file__, run)
