"""The real zarnik started with "--email-sheet": the letter read and sent as a screen reader user does.

/usr/bin/python3 email_sheet_end_to_end.py ZARNIK

Two drafts are sent to aiosmtpd on loopback, each from its own start of the program. At the first start
the account's password comes from an older data.json that still carried it, and the program moves it into
a real gnome-keyring; the second start reads it from there.
"""

import base64
import json
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "app"))

from accessibility import (TIMEOUT, Atspi, gone, named, nodes, text_of, wait_for, window_named,  # noqa: E402
                           window_showing_label)
from desktop_session import Session, main, seed_invoices  # noqa: E402
from desktop_steps import start_keyring, start_smtp_peer  # noqa: E402

LOGIN = "seller@example.ru"
PASSWORD = "пароль-e2e-7"
RECIPIENT = "buyer@romashka.ru"
BODY = "Добрый день!\n\nСчёт во вложении."


def prepare(data_path, port):
    """The seeded drafts' customer gets an address; the account points at the local server."""
    with open(data_path, encoding="utf-8") as f:
        data = json.load(f)
    data["counterparties"][0]["email"] = RECIPIENT
    for invoice in data["invoices"]:
        invoice["status"] = "Черновик"
    data["settings"]["email"].update(smtpHost="127.0.0.1", smtpPort=port, security="Без шифрования",
                                     fromEmail=LOGIN, password=PASSWORD)
    with open(data_path, "w", encoding="utf-8") as f:
        json.dump(data, f, ensure_ascii=False)


def field(sheet, name):
    return wait_for("the field " + name, lambda: next(
        (n for n in nodes(sheet, Atspi.Role.TEXT) if n.get_name() == name), None))


def labels(sheet):
    return [n.get_name() for n in nodes(sheet, Atspi.Role.LABEL)]


def keyring_password(data_dir):
    return subprocess.run(["secret-tool", "lookup", "server", "Зарник", "user", "smtp:" + data_dir],
                          stdout=subprocess.PIPE, text=True, timeout=TIMEOUT).stdout


def file_state(data_path):
    """Whether data.json holds the password, and each invoice's status."""
    with open(data_path, encoding="utf-8") as f:
        text = f.read()
    return (PASSWORD in text or '"password"' in text,
            {invoice["number"]: invoice["status"] for invoice in json.loads(text)["invoices"]})


def send(session, data_dir, received, number, sent_statuses):
    zarnik = session.launch(data_dir, "--email-sheet", number)
    sheet = wait_for("the e-mail sheet", lambda: window_named("Отправка счёта по почте — " + number))
    assert text_of(field(sheet, "Кому")) == RECIPIENT
    assert text_of(field(sheet, "Тема")) == "ООО Ромашка — счёт на оплату № " + number
    assert text_of(field(sheet, "Тело")) == BODY
    # The attachment's row reads as its label, with the file's name as the description.
    attachment = next((n.get_description() for n in nodes(sheet, Atspi.Role.LABEL)
                       if n.get_name() == "Вложение" and n.get_description()), "")
    assert attachment == "Счёт " + number + " — ООО Ромашка.pdf", attachment
    assert "Получатель взят из карточки контрагента. Тему и тело можно править." in labels(sheet)

    # A real click: it reaches the button only when the sheet is in front of the main window.
    session.click(wait_for("the send button", lambda: named(sheet, Atspi.Role.PUSH_BUTTON, "Отправить")))
    alert = wait_for("the sent alert", lambda: window_showing_label("Счёт " + number + " отправлен"))
    wait_for("the sheet to close", lambda: gone(sheet))
    assert "Письмо с PDF ушло на " + RECIPIENT + "." in labels(alert), labels(alert)
    session.click(wait_for("the alert's button", lambda: next(iter(nodes(alert, Atspi.Role.PUSH_BUTTON)), None)))
    wait_for("the alert to close", lambda: gone(alert))

    # The keyring first holds the password, then a save leaves only the sent status in data.json.
    data_path = os.path.join(data_dir, "data.json")
    wait_for("the keyring to hold the password", lambda: keyring_password(data_dir) == PASSWORD)
    wait_for("the save without the password", lambda: file_state(data_path) == (False, sent_statuses))
    session.focus_window("^Зарник")
    session.key("ctrl+q")
    assert zarnik.wait(timeout=TIMEOUT) == 0
    with open(received, encoding="utf-8") as f:
        mail = json.load(f)
    assert mail["rcpt_tos"] == [RECIPIENT], mail["rcpt_tos"]
    assert mail["logins"][-1] == LOGIN, mail["logins"]
    assert mail["subject"] == "ООО Ромашка — счёт на оплату № " + number, mail["subject"]
    assert mail["body"].replace("\r\n", "\n").rstrip("\n") == BODY, mail["body"]
    assert mail["attachment_type"] == "application/pdf", mail["attachment_type"]
    assert mail["attachment_name"] == attachment, (mail["attachment_name"], attachment)
    assert base64.b64decode(mail["attachment"]).startswith(b"%PDF-")
    os.remove(received)


def run(zarnik_binary, tmp):
    data_dir = os.path.join(tmp, "data")
    data_path = os.path.join(data_dir, "data.json")
    received = os.path.join(tmp, "received.json")
    started = []
    try:
        started.append(start_keyring())
        peer, port = start_smtp_peer(received, LOGIN, PASSWORD)
        started.append(peer)
        seed_invoices(zarnik_binary, data_dir, tmp, ("17", "18"))
        prepare(data_path, port)
        with Session(zarnik_binary) as session:
            # The password from the older file; a save moves it into the keyring.
            first = {"17": "Выставлен", "18": "Черновик"}
            send(session, data_dir, received, "17", first)
            assert file_state(data_path) == (False, first), file_state(data_path)
            # Now read from the keyring while the program starts.
            both = {"17": "Выставлен", "18": "Выставлен"}
            send(session, data_dir, received, "18", both)
            assert file_state(data_path) == (False, both), file_state(data_path)
    finally:
        for process in reversed(started):
            process.terminate()
            process.wait()
    print("e-mail sheet end-to-end: ok")


if __name__ == "__main__":
    main(__file__, run)
