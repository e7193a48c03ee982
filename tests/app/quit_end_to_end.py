"""The real zarnik quits with status 0 whatever window was opened before: one start per kind of window.

/usr/bin/python3 quit_end_to_end.py ZARNIK
"""

import json
import os
import shutil
import socket
import time

from accessibility import SLOWER, TIMEOUT, Atspi, active, gone, named, wait_for, window_named
from desktop_session import Session, main, seed_invoices
from x11_display import ask_to_close

HERE = os.path.dirname(os.path.abspath(__file__))
STATEMENT = os.path.join(HERE, "..", "fixtures", "bank", "statement-utf8.txt")
SETTINGS_TABS = ["Общие", "Организация", "Печать и подпись", "Документы", "Email"]
HELP_PAGES = ["Начало", "Счета", "Оплаты", "Сервис"]


def unused_port():
    """A loopback port nothing listens on: a connection to it is refused at once."""
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def prepare(zarnik_binary, data_dir, tmp):
    """Invoice 17 of a customer, an e-mail account and a model server at ports of this test."""
    seed_invoices(zarnik_binary, data_dir, tmp, ("17",))
    path = os.path.join(data_dir, "data.json")
    with open(path, encoding="utf-8") as f:
        data = json.load(f)
    data["counterparties"][0]["email"] = "buyer@romashka.ru"
    data["settings"]["email"].update(smtpHost="127.0.0.1", smtpPort=unused_port(), security="Без шифрования",
                                     fromEmail="seller@example.ru")
    # The bank statement's account is ours, so the import window plans it.
    data["organizations"] = [{"id": "6D1B4F3A-0C1E-4C55-9A51-3C2B8E7A0001", "name": "ООО Зарник",
                              "inn": "7700000001", "bankAccount": "40702810900000000001"}]
    with open(path, "w", encoding="utf-8") as f:
        json.dump(data, f, ensure_ascii=False)
    config = os.environ["XDG_CONFIG_HOME"]
    os.makedirs(config, exist_ok=True)
    with open(os.path.join(config, "zarnik-e2e.conf"), "w", encoding="utf-8") as f:
        f.write("[General]\naiOllamaURL=http://127.0.0.1:%d\n" % unused_port())


def button(window, title):
    """A push button, or a toolbar's section button (read as a page tab)."""
    return wait_for("the button " + title, lambda: named(window, Atspi.Role.PUSH_BUTTON, title) or
                    named(window, Atspi.Role.PAGE_TAB, title))


def checked(node):
    """A page tab shown: selected."""
    return node.get_state_set().contains(Atspi.StateType.SELECTED)


def settings(session, frame):
    session.key("ctrl+comma")
    window = wait_for("the settings window", lambda: window_named("Настройки — Зарник"))
    for tab in SETTINGS_TABS:
        session.click(button(window, tab))
        wait_for("the tab " + tab + " chosen", lambda: checked(button(window, tab)))
    # The test meets a refused connection; the button is enabled again once it has been answered.
    session.click(button(window, "Проверить подключение"))
    wait_for("the connection test's end", lambda: button(window, "Проверить подключение").get_state_set()
             .contains(Atspi.StateType.ENABLED))


def help_window(session, frame):
    session.click(button(frame, "Помощь"))
    window = wait_for("the help window", lambda: window_named("Помощь — Зарник"))
    for page in HELP_PAGES:
        session.click(button(window, page))
        wait_for("the page " + page + " chosen", lambda: checked(button(window, page)))


def assistant(session, frame):
    session.click(button(frame, "ИИ"))
    sheet = wait_for("the assistant sheet", lambda: window_named("ИИ-ассистент"))
    session.click(button(sheet, "Отмена"))
    wait_for("the assistant to close", lambda: gone(sheet))


def bank_import(session, frame, tmp):
    statement = os.path.join(tmp, "statement.txt")
    shutil.copyfile(STATEMENT, statement)
    session.click(button(frame, "Импорт оплат"))
    wait_for("the file dialog", lambda: window_named("Выберите один или несколько файлов банковской выписки"))
    session.focus_window("^Выберите один или несколько файлов банковской выписки")
    session.type(statement)
    session.key("Return")
    window = wait_for("the bank-import window", lambda: window_named("Импорт из банковской выписки"))
    wait_for("the bank-import window in front", lambda: active(window))
    close_until_gone(session, "^Импорт из банковской выписки$", window, "the bank-import window to close")


def close_until_gone(session, title_pattern, window, what):
    """Asks the window to close until it has gone. A busy machine's program may pass a request over (one
    that reaches the window before it is ready for it, as the editor drops one while it ends a question);
    this window asks nothing on closing, so a request that comes again is harmless, as a second click of
    its close button would be. Each request is waited for a while, the whole for a step's bound."""
    deadline = time.monotonic() + TIMEOUT
    while True:
        for shown in session.window_ids(title_pattern):
            ask_to_close(session.display, shown)
        left = deadline - time.monotonic()
        try:
            return wait_for(what, lambda: gone(window), timeout=max(0.0, min(left, 3.0 * SLOWER)))
        except AssertionError:
            if time.monotonic() >= deadline:
                raise


def editor_with_a_sheet(session, frame):
    """The payments sheet stays open on the editor while the main window quits."""
    session.key("ctrl+n")
    editor = wait_for("the invoice editor", lambda: window_named("Счёт "))
    session.click(button(editor, "Отметить оплату…"))
    wait_for("the payments sheet", lambda: window_named("Оплаты — счёт "))


# Each kind of window, opened (and left open where it may stay) before Ctrl+Q in the main window.
CASES = {
    "settings": lambda session, frame, tmp: settings(session, frame),
    "help": lambda session, frame, tmp: help_window(session, frame),
    "assistant": lambda session, frame, tmp: assistant(session, frame),
    "bank import": bank_import,
    "editor and its sheet": lambda session, frame, tmp: editor_with_a_sheet(session, frame),
}


def quit_after(session, zarnik, frame):
    session.focus_window("^Зарник")
    wait_for("the main window to be active", lambda: active(frame))
    session.key("ctrl+q")
    status = zarnik.wait(timeout=TIMEOUT)
    return status


def run(zarnik_binary, tmp):
    failures = []
    with Session(zarnik_binary) as session:
        for number, (kind, open_window) in enumerate(CASES.items()):
            data_dir = os.path.join(tmp, "data%d" % number)
            prepare(zarnik_binary, data_dir, tmp)
            zarnik = session.launch(data_dir)
            frame = wait_for("the main window", lambda: window_named("Зарник"))
            wait_for("the main window to be active", lambda: active(frame))
            open_window(session, frame, tmp)
            status = quit_after(session, zarnik, frame)
            if status != 0:
                failures.append("%s: status %d" % (kind, status))

        # A free sheet: "--email-sheet" shows the e-mail sheet as a window of its own, left open.
        data_dir = os.path.join(tmp, "data-email")
        prepare(zarnik_binary, data_dir, tmp)
        zarnik = session.launch(data_dir, "--email-sheet", "17")
        wait_for("the e-mail sheet", lambda: window_named("Отправка счёта по почте — 17"))
        frame = wait_for("the main window", lambda: window_named("Зарник"))
        status = quit_after(session, zarnik, frame)
        if status != 0:
            failures.append("free e-mail sheet: status %d" % status)
    assert not failures, failures
    print("quit end-to-end: ok")


if __name__ == "__main__":
    main(__file__, run)
