"""The real zarnik as a screen reader hears an answer that goes on to another window: from the key that
answers to the next window, the reader hears nothing but that window (and what it answered), under a
real window manager (xfwm4, or openbox when named), one story a run:

- editor: «Да» and «Нет» on the editor's close question and «Удалить» on its delete question go to the
  main window, and nothing of the closing editor is heard after the answer;
- assistant: «накладная по счёту 2» and «акт сверки с Ромашкой», Ctrl+Return in «ИИ», go to the
  TORG-12 sheet and the act without a stop in the main window;
- row_menu: Shift+F10 then У in «Счета» goes to the delete question, Shift+F10 then Т to the TORG-12
  sheet, with no cell of the list on the way; «Сохранить PDF…» there, with no PDF viewer on the
  machine, goes from the file dialog to «Не удалось открыть PDF» without a stop on the sheet;
- arrival: another computer's data.json, while an editor is open, goes from the closing editor
  straight to «Файл данных сменился»;
- save_refused: OK on «Не удалось сохранить данные», the save refused because such a file came, goes
  straight to «Файл данных сменился», with nothing of the closing editor on the way.

/usr/bin/python3 reader_going_on_end_to_end.py ZARNIK STORY [xfwm4|openbox]   (STORY: one of STORIES)
"""

import ctypes
import glob
import json
import os
import struct

from accessibility import (TIMEOUT, Atspi, FocusJournal, active, focused, gone, named, nodes, press_until,
                           shown_menu, text_of, top_levels, wait_for, window_named, window_showing_label)
from caching_reader import active_editor
from desktop_session import Session, main, refusing_port, seed_invoices, write_defaults
from desktop_steps import close_alert, keys_back, opening_dialog, tab_to


def window_of(node):
    return (node.get_role_name(), node.get_name())


def told(events, active):
    """What a reader says of the events, active the window it had as active before them: the activation
    of the window it has as active already tells nothing (the window under a closing menu)."""
    kept = []
    for event in events:
        if event[0].startswith("window:activate"):
            if event[3] == active:
                continue
            active = event[3]
        kept.append(event)
    return kept


def straight_to(journal, target, after, was_active, allowed, left=()):
    """Once target (a top level) is active and heard: since the journal started, was_active the window a
    reader had as active then, it heard only the windows allowed (the question or menu that was answered)
    and target, and nothing at all of the windows left (closed by the answer)."""
    try:
        wait_for("%s: «%s» active" % (after, target.get_name()), lambda: active(target))
    except AssertionError as failure:
        raise AssertionError("%s; heard %s" % (failure, journal.heard())) from None
    heard = wait_for("%s: «%s» heard" % (after, target.get_name()),
                     lambda: (lambda events: events if any(e[3] == window_of(target) for e in events) else None)(
                         journal.heard()))
    heard = told(heard, was_active)
    reached = next(i for i, e in enumerate(heard) if e[3] == window_of(target))
    on_the_way = [e for e in heard[:reached] if e[3] not in allowed]
    assert not on_the_way, "%s: heard on the way to «%s» %s" % (after, target.get_name(), on_the_way)
    others = [e for e in heard[reached:] if e[3] != window_of(target)]
    assert not others, "%s: heard after «%s» %s" % (after, target.get_name(), others)
    closed = [e for e in heard if e[3] in left]
    assert not closed, "%s: heard the closed %s" % (after, closed)


def prepare(zarnik_binary, data_dir, tmp):
    """Invoices 1 and 2 of ООО Ромашка, issued, so that each may have a TORG-12."""
    seed_invoices(zarnik_binary, data_dir, tmp, ("1", "2"))
    path = os.path.join(data_dir, "data.json")
    with open(path, encoding="utf-8") as f:
        data = json.load(f)
    for invoice in data["invoices"]:
        invoice["status"] = "Выставлен"
    with open(path, "w", encoding="utf-8") as f:
        json.dump(data, f, ensure_ascii=False)


def invoice_list(session, frame):
    return tab_to(session, frame, "the invoice list", lambda: named(frame, Atspi.Role.TABLE, "Счета"))


def changed_editor(session, frame):
    """The current row's editor opened by Return, its comment typed."""
    invoice_list(session, frame)
    session.key("Return")
    editor = active_editor("the invoice's editor")
    field = tab_to(session, editor, "«Примечание»", lambda: named(editor, Atspi.Role.TEXT, "Примечание"))
    before = text_of(field)
    # Tab selects the field's text: the typing goes after it.
    session.key("End")
    session.type("x")
    wait_for("the comment typed", lambda: text_of(field) == before + "x")
    return editor


def answer(session, question, title, after):
    """Moves to the question's button by Tab and presses it, a journal listening from just before the key."""
    press_until(session, question, "«%s»" % title,
                lambda: focused(named(question, Atspi.Role.PUSH_BUTTON, title)))
    journal = FocusJournal(keep_unread=True)
    journal.start()
    session.key("space")
    wait_for(after + ": the question to close", lambda: gone(question))
    return journal


def editor(session, frame, tmp):
    for title in ("Да", "Нет"):
        opened = changed_editor(session, frame)
        session.key("ctrl+w")
        question = wait_for("the close question", lambda: window_showing_label("Сохранить изменения?"))
        wait_for("the close question active", lambda: active(question))
        after = "«%s» on the close question" % title
        asking, closing = window_of(question), window_of(opened)
        journal = answer(session, question, title, after)
        wait_for(after + ": the editor to close", lambda: gone(opened))
        straight_to(journal, frame, after, asking, {asking}, {closing})

    opened = changed_editor(session, frame)
    tab_to(session, opened, "«Удалить счёт»", lambda: named(opened, Atspi.Role.PUSH_BUTTON, "Удалить счёт"))
    editor_window = window_of(opened)
    session.key("space")
    question = wait_for("the delete question", lambda: next(
        (w for w in top_levels() if any((n.get_name() or "").startswith("Удалить счёт ") and n.get_name() != "Удалить счёт"
                                        for n in nodes(w, Atspi.Role.LABEL))), None))
    wait_for("the delete question active", lambda: active(question))
    after = "«Удалить» on the editor's delete question"
    asking = window_of(question)
    journal = answer(session, question, "Удалить", after)
    wait_for(after + ": the editor to close", lambda: gone(opened))
    straight_to(journal, frame, after, asking, {asking}, {editor_window})


def assistant(session, frame, tmp):
    for request, title in (("накладная по счёту 2", "Товарная накладная ТОРГ-12"),
                           ("акт сверки с Ромашкой", "Акт сверки взаимных расчётов")):
        tab_to(session, frame, "«ИИ»", lambda: named(frame, Atspi.Role.PUSH_BUTTON, "ИИ"))
        session.key("space")
        sheet = wait_for("the assistant sheet", lambda: window_named("ИИ-ассистент"))
        wait_for("the assistant sheet active", lambda: active(sheet))
        text = wait_for("the request focused", lambda: next(
            (n for n in nodes(sheet, Atspi.Role.TEXT) if n.get_name() == "Запрос" and focused(n)), None))
        session.type(request)
        wait_for("the request typed", lambda: text_of(text) == request)
        asking = window_of(sheet)
        journal = FocusJournal(keep_unread=True)
        journal.start()
        session.key("ctrl+Return")
        after = "«%s» in «ИИ»" % request
        made = wait_for(after + ": «%s»" % title, lambda: window_named(title))
        straight_to(journal, made, after, asking, {asking})
        session.key("Escape")
        wait_for(after + ": «%s» to close" % title, lambda: gone(made))
        wait_for(after + ": the main window active again", lambda: active(frame))


def row_menu(session, frame, tmp):
    table = invoice_list(session, frame)

    session.key("shift+F10")
    menu = window_of(wait_for("the list's context menu", shown_menu))
    journal = FocusJournal(keep_unread=True)
    journal.start()
    session.type("у")
    after = "«У» in the list's context menu"
    question = wait_for(after + ": the delete question", lambda: window_showing_label("Удалить счёт 2?") or
                        window_showing_label("Удалить счёт 1?"))
    straight_to(journal, question, after, window_of(frame), {menu})
    close_alert(session, next(n.get_name() for n in nodes(question, Atspi.Role.LABEL)
                              if (n.get_name() or "").startswith("Удалить счёт ")), key="Escape")
    keys_back(frame, table, after + ", then «Отмена»")

    session.key("shift+F10")
    menu = window_of(wait_for("the list's context menu", shown_menu))
    journal = FocusJournal(keep_unread=True)
    journal.start()
    session.type("т")
    after = "«Т» in the list's context menu"
    sheet = wait_for(after + ": the TORG-12 sheet", lambda: window_named("Товарная накладная ТОРГ-12"))
    straight_to(journal, sheet, after, window_of(frame), {menu})

    # No PDF viewer here: the PDF is saved, and an alert says it could not be opened.
    save = tab_to(session, sheet, "«Сохранить PDF…»", lambda: named(sheet, Atspi.Role.PUSH_BUTTON, "Сохранить PDF…"))
    dialog = opening_dialog(session, "space", "«Сохранить PDF…»: the file dialog")
    wait_for("the file dialog active", lambda: active(dialog))
    pdf = os.path.join(tmp, "torg12.pdf")
    session.type(pdf)
    chooser = window_of(dialog)
    journal = FocusJournal(keep_unread=True)
    journal.start()
    session.key("Return")
    after = "the PDF saved with no viewer"
    alert = wait_for(after + ": «Не удалось открыть PDF»", lambda: window_showing_label("Не удалось открыть PDF"))
    straight_to(journal, alert, after, chooser, {chooser})
    assert os.path.exists(pdf), "the PDF was not saved"
    close_alert(session, "Не удалось открыть PDF")
    keys_back(sheet, save, "«Не удалось открыть PDF»")
    session.key("Escape")
    wait_for("the TORG-12 sheet to close", lambda: gone(sheet))
    keys_back(frame, table, "the TORG-12 sheet's end")


def arriving_file(session, frame, tmp):
    """An editor with a typed comment, saved; then another computer's data.json in place of the file read
    (the list loses an invoice). Returns the editor, its window, the data file's path and the folder."""
    opened = changed_editor(session, frame)
    data_dir = os.path.join(tmp, "data")
    path = os.path.join(data_dir, "data.json")

    def saved():
        with open(path, encoding="utf-8") as f:
            read = json.load(f)
        return read if any((i.get("comment") or "").endswith("x") for i in read["invoices"]) else None
    # The comment saved, so that no save waits when the file arrives.
    data = wait_for("the comment saved", saved)
    data["invoices"] = data["invoices"][:1]
    arriving = os.path.join(data_dir, "arriving.json")
    with open(arriving, "w", encoding="utf-8") as f:
        json.dump(data, f, ensure_ascii=False)
    os.replace(arriving, path)
    return opened, window_of(opened), path, data_dir


class FileReads:
    """How many times a file of a folder was opened for reading and closed since this began (inotify):
    the program reads a data file that came once it stands still, and then takes it as soon as it may."""

    IN_CLOSE_NOWRITE = 0x10

    def __init__(self, path):
        self.libc = ctypes.CDLL(None, use_errno=True)
        self.fd = self.libc.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
        if self.fd < 0 or self.libc.inotify_add_watch(self.fd, os.path.dirname(path).encode(),
                                                      self.IN_CLOSE_NOWRITE) < 0:
            raise OSError(ctypes.get_errno(), "inotify")
        self.name = os.path.basename(path)
        self.count = 0

    def read(self):
        try:
            events = os.read(self.fd, 65536)
        except BlockingIOError:
            return self.count
        offset = 0
        while offset < len(events):
            _, _, _, length = struct.unpack_from("iIII", events, offset)
            name = events[offset + 16:offset + 16 + length].rstrip(b"\0").decode()
            self.count += name == self.name
            offset += 16 + length
        return self.count

    def close(self):
        os.close(self.fd)


def arrival_alert(after):
    return wait_for(after + ": «Файл данных сменился»", lambda: next(
        (w for w in top_levels() if any("сменился после того, как окно его прочитало" in (n.get_name() or "")
                                        for n in nodes(w, Atspi.Role.LABEL))), None))


def copy_kept(session, frame, alert, data_dir, after):
    """OK on the arrival alert gives the keys to the main window; the alert names the window's copy,
    which holds everything typed in the editor."""
    text = next(n.get_name() for n in nodes(alert, Atspi.Role.LABEL) if "сменился после того" in (n.get_name() or ""))
    session.key("Return")
    wait_for(after + ": the alert to close", lambda: gone(alert))
    wait_for(after + ": the main window active", lambda: active(frame))
    (copy,) = glob.glob(os.path.join(data_dir, "data-unsaved-*.json"))
    assert os.path.basename(copy) in text, text
    with open(copy, encoding="utf-8") as f:
        return json.load(f)["invoices"]


def arrival(session, frame, tmp):
    """Another computer's data.json arrives while an editor holds a typed comment: the editor closes and
    «Файл данных сменился» is heard straight after it, nothing of the main window on the way; its OK
    gives the keys to the main window, and the comment is in the window's copy."""
    journal = FocusJournal(keep_unread=True)
    opened, editing, path, data_dir = arriving_file(session, frame, tmp)
    journal.start()
    after = "another computer's data.json"
    alert = arrival_alert(after)
    wait_for(after + ": the editor to close", lambda: gone(opened))
    straight_to(journal, alert, after, editing, {editing}, {editing})
    invoices = copy_kept(session, frame, alert, data_dir, after)
    assert any((i.get("comment") or "").endswith("x") for i in invoices), "the typed comment was not kept"


def save_refused(session, frame, tmp):
    """A key typed in the editor after the file arrived, and before it stands still: its save is refused
    («Не удалось сохранить данные»), which holds the arrival back. OK on that alert goes straight to
    «Файл данных сменился»: nothing of the closing editor nor of the main window is heard on the way."""
    opened, editing, path, data_dir = arriving_file(session, frame, tmp)
    reads = FileReads(path)
    session.type("y")
    moment = [os.stat(path).st_mtime]

    def refused():
        # Touched at each look, the file is still being written: the arrival waits for it. Only a read
        # after the last touch counts.
        moment[0] += 1
        os.utime(path, (moment[0], moment[0]))
        reads.read()
        reads.count = 0
        return next((w for w in top_levels() if any((n.get_name() or "").startswith("Не удалось сохранить данные: ")
                                                     for n in nodes(w, Atspi.Role.LABEL))), None)
    try:
        question = wait_for("the refused save's alert", refused)
        # Left alone, the file stands still and is read: it waits for the alert only.
        wait_for("the data file read while the alert is open", lambda: reads.read() > 0)
    finally:
        reads.close()
    wait_for("the refused save's alert active", lambda: active(question))
    asking = window_of(question)
    journal = FocusJournal(keep_unread=True)
    journal.start()
    session.key("Return")
    after = "OK on the refused save's alert"
    alert = arrival_alert(after)
    wait_for(after + ": the editor to close", lambda: gone(opened))
    straight_to(journal, alert, after, asking, {asking}, {editing})
    invoices = copy_kept(session, frame, alert, data_dir, after)
    assert any((i.get("comment") or "").endswith("xy") for i in invoices), "the typed comment was not kept"


STORIES = {"editor": editor, "assistant": assistant, "row_menu": row_menu, "arrival": arrival,
           "save_refused": save_refused}


def run(zarnik_binary, tmp, story, window_manager="xfwm4"):
    data_dir = os.path.join(tmp, "data")
    prepare(zarnik_binary, data_dir, tmp)
    # The assistant's model server is the test's own address, where nothing answers.
    no_server = refusing_port()
    write_defaults({"aiOllamaURL": "http://127.0.0.1:%d" % no_server.getsockname()[1]})
    # A PATH without a desktop opener: a saved PDF finds no viewer.
    bare = os.path.join(tmp, "bare-bin")
    os.makedirs(bare)
    with no_server, Session(zarnik_binary, window_manager=window_manager) as session:
        zarnik = session.launch(data_dir, path=bare)
        frame = wait_for("the main window", lambda: window_named("Зарник"))
        wait_for("the main window active", lambda: active(frame))
        STORIES[story](session, frame, tmp)
        session.key("ctrl+q")
        assert zarnik.wait(timeout=TIMEOUT) == 0
    print("reader going-on end-to-end, %s: ok" % story)


if __name__ == "__main__":
    main(__file__, run)
