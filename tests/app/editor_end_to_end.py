"""The real zarnik: a new invoice typed into and closed, answering the question a screen reader reads.

/usr/bin/python3 editor_end_to_end.py ZARNIK
"""

import json
import os
import time

from accessibility import (SLOWER, TIMEOUT, Atspi, active, focused, gone, named, showing, text_of, wait_for,
                           window_named, window_showing_label)
from desktop_session import Session, main, seed_invoices

QUESTION = "Сохранить изменения?"
TYPED = "Contract 7/2026, March 1 (draft)"

# The answers given in turn to the close question, and whether the new invoice stays.
CASES = [
    (["Нет"], False),
    (["Отмена", "Да"], True),
]


def ask_to_close(session):
    """Asks the editor to close until its question shows. A request that reaches the editor while it still
    ends its last question (the box hidden, its event loop not yet left) is dropped by Qt's guard against
    closing twice, as a second click of that instant would be; a request that arrives while the question
    is up is dropped by the same guard, so asking again is harmless."""
    deadline = time.monotonic() + TIMEOUT
    while True:
        session.close_window("^Счёт ")
        left = deadline - time.monotonic()
        try:
            return wait_for("the question " + QUESTION, lambda: window_showing_label(QUESTION),
                            timeout=max(0.0, min(left, 3.0 * SLOWER)))
        except AssertionError:
            if time.monotonic() >= deadline:
                raise


def answer(session, question, button_title):
    button = wait_for("the button " + button_title,
                      lambda: named(question, Atspi.Role.PUSH_BUTTON, button_title))
    session.click(button)
    wait_for("the question to close", lambda: gone(question))


def close_new_invoice(session, answers, data_dir):
    zarnik = session.launch(data_dir)
    main_window = wait_for("the main window", lambda: window_named("Зарник"))
    wait_for("the main window to be active", lambda: active(main_window))

    session.key("ctrl+n")
    editor = wait_for("the invoice editor", lambda: window_named("Счёт "))
    field = wait_for("the comment field", lambda: named(editor, Atspi.Role.TEXT, "Примечание"))
    wait_for("the comment field on screen", lambda: showing(field))
    assert text_of(field) == ""
    session.click(field)
    wait_for("the comment field's focus", lambda: focused(field))
    session.type(TYPED)
    try:
        wait_for("the typed comment", lambda: text_of(field) == TYPED)
    except AssertionError:
        raise AssertionError("the comment field shows %r" % text_of(field)) from None

    for given in answers:
        answer(session, ask_to_close(session), given)
        if given == "Отмена":
            assert showing(editor), "the editor closed on Отмена"
            assert text_of(field) == TYPED
    wait_for("the editor to close", lambda: gone(editor))

    session.focus_window("^Зарник")
    wait_for("the main window to be active again", lambda: active(main_window))
    session.key("ctrl+q")
    assert zarnik.wait(timeout=TIMEOUT) == 0
    with open(os.path.join(data_dir, "data.json"), encoding="utf-8") as data:
        return json.load(data)["invoices"]


def open_from_the_command_line(session, zarnik_binary, tmp):
    """"--editor NUMBER" shows that invoice's editor in front of the main window."""
    data_dir = os.path.join(tmp, "data-editor")
    seed_invoices(zarnik_binary, data_dir, tmp, ("17",))
    zarnik = session.launch(data_dir, "--editor", "17")
    editor = wait_for("the editor of invoice 17", lambda: window_named("Счёт 17"))
    main_window = wait_for("the main window", lambda: window_named("Зарник"))
    wait_for("the editor to be active", lambda: active(editor))
    assert not active(main_window)
    zarnik.terminate()
    zarnik.wait(timeout=TIMEOUT)


def run(zarnik_binary, tmp):
    with Session(zarnik_binary) as session:
        open_from_the_command_line(session, zarnik_binary, tmp)
        for number, (answers, kept) in enumerate(CASES):
            invoices = close_new_invoice(session, answers, os.path.join(tmp, "data%d" % number))
            comments = [i.get("comment") for i in invoices]
            expected = [TYPED] if kept else []
            assert comments == expected, "answers %s: comments %s" % (answers, comments)
    print("editor end-to-end: ok")


if __name__ == "__main__":
    main(__file__, run)
