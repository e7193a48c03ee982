"""Steps the end-to-end runs share: answering dialogs with keys, then checking where the keys went, the
peers a run talks to (a secret store, an SMTP server on loopback), and the program on a small screen."""

import contextlib
import os
import stat
import subprocess

from accessibility import (TIMEOUT, Atspi, FocusJournal, GLib, active, active_windows, focused, focused_in, gone, named,
                           nodes, press_until, program_windows, showing, shown_menu, top_levels, wait_for, window_named)
from desktop_session import Session, seed_invoices

SMTP_PEER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "settings", "smtp_peer.py")


def desktop_opener(tmp):
    """A program in place of xdg-open that only notes what it was handed, so a saved PDF or a shown
    folder opens nothing on the test's display."""
    folder = os.path.join(tmp, "bin")
    os.makedirs(folder, exist_ok=True)
    script = os.path.join(folder, "xdg-open")
    with open(script, "w", encoding="utf-8") as out:
        out.write("#!/bin/sh\necho \"$@\" >> %s\n" % os.path.join(tmp, "opened.txt"))
    os.chmod(script, os.stat(script).st_mode | stat.S_IEXEC)
    os.environ["PATH"] = folder + os.pathsep + os.environ["PATH"]


def keys_back(window, node, after):
    """After a dialog: the window that opened it is active and node has the focus again."""
    try:
        wait_for("%s: the window «%s» active again" % (after, window.get_name()), lambda: active(window))
    except AssertionError as failure:
        raise AssertionError("%s; active: %s" % (failure, [w.get_name() for w in active_windows()])) from None
    try:
        wait_for("%s: the focus back on «%s»" % (after, node.get_name()), lambda: focused(node))
    except AssertionError as failure:
        raise AssertionError("%s; focus marks: %s" % (failure, focused_in(window))) from None
    current = [(w.get_name(), w.get_role_name()) for w in active_windows()]
    assert current == [(window.get_name(), window.get_role_name())], (after, current)


def push_button(window, prefix):
    return next((n for n in nodes(window, Atspi.Role.PUSH_BUTTON) if (n.get_name() or "").startswith(prefix)
                 and showing(n)), None)


def tab_to(session, window, what, find):
    """Presses Tab until the node find() gives has the focus; returns it. The node found is watched
    from key to key, and find() asked again only when that node has the focus or went away, so that
    a key costs one look at a node instead of a search through the window."""
    candidate = []

    def reached():
        try:
            if candidate and not focused(candidate[0]):
                return None
        except GLib.Error:
            pass
        candidate[:] = [node for node in [find()] if node is not None]
        return candidate[0] if candidate and focused(candidate[0]) else None
    return press_until(session, window, what, reached)



def typed_key_by_key(session, text):
    """One press a character: the letters the keyboard map lacks by xdotool's names for them (U0433),
    the others as typed."""
    for character in text:
        if " " <= character <= "~":
            session.type(character)
        else:
            session.key("U%04X" % ord(character))


def counterparty_offered(session, editor):
    """The editor's counterparty list opened by its chevron and its first entry current; returns the
    counterparty field, which a Return then fills."""
    tab_to(session, editor, "«Список контрагентов»",
           lambda: named(editor, Atspi.Role.PUSH_BUTTON, "Список контрагентов"))
    session.key("space")
    field = wait_for("the counterparty field focused", lambda: next(
        (n for n in nodes(editor, Atspi.Role.TEXT) if focused(n)), None))
    session.key("Down")
    return field

def opening_dialog(session, keys, what):
    """Presses keys and returns the dialog they open: a top level that was not there before."""
    before = [w for w in program_windows() if _shown(w)]
    session.key(keys)
    return wait_for(what, lambda: next((w for w in program_windows() if w not in before and _shown(w)
                                        and w.get_role() in (Atspi.Role.DIALOG, Atspi.Role.FILE_CHOOSER,
                                                             Atspi.Role.ALERT)), None))


def _shown(window):
    try:
        return showing(window)
    except GLib.Error:
        return False


def answer_file_dialog(session, keys, path, after):
    """Opens the file dialog with keys, types a path into it (or Escape for none) and waits until it
    is gone."""
    dialog = opening_dialog(session, keys, after + ": the file dialog")
    wait_for(after + ": the file dialog active", lambda: active(dialog))
    name = (dialog.get_role_name(), dialog.get_name())
    if path is None:
        session.key("Escape")
    else:
        session.type(path)
        session.key("Return")
    wait_for(after + ": the file dialog to close", lambda: gone(dialog))
    return name


def no_detour(journal, windows, after):
    """Since the journal started, the focus and the activation went to these top-level windows only
    (as (role name, name)): a reader heard no other window on the way back."""
    others = [e for e in journal.heard() if e[3] not in windows]
    assert not others, "%s: heard on the way %s" % (after, others)


def close_alert(session, text, key="Return"):
    alert = wait_for("the alert «%s»" % text, lambda: next(
        (w for w in top_levels() if any(n.get_name() == text for n in nodes(w, Atspi.Role.LABEL))), None))
    wait_for("the alert «%s» active" % text, lambda: active(alert))
    name = (alert.get_role_name(), alert.get_name())
    session.key(key)
    wait_for("the alert «%s» to close" % text, lambda: gone(alert))
    return name


def context_command(session, frame, title):
    """Shift+F10 on the invoice list and Down to the entry titled so, then Return."""
    session.key("shift+F10")
    menu = wait_for("the list's context menu", shown_menu)
    press_until(session, menu, "«%s»" % title, lambda: next(
        (n for n in nodes(menu, Atspi.Role.MENU_ITEM) if n.get_name() == title and focused(n)), None), key="Down")
    session.key("Return")
    wait_for("the context menu to close", lambda: shown_menu() is None)


def waybill_sheet(session, frame, tmp):
    """The TORG-12 sheet from the list's context menu: its «Сохранить PDF…» dialog, cancelled and then
    answered, gives the keys back to the sheet."""
    table = tab_to(session, frame, "the invoice list", lambda: named(frame, Atspi.Role.TABLE, "Счета"))
    context_command(session, frame, "Товарная накладная (ТОРГ-12)…")
    sheet = wait_for("the TORG-12 sheet", lambda: window_named("Товарная накладная ТОРГ-12"))
    wait_for("the TORG-12 sheet active", lambda: active(sheet))
    save = tab_to(session, sheet, "«Сохранить PDF…»",
                  lambda: named(sheet, Atspi.Role.PUSH_BUTTON, "Сохранить PDF…"))
    answer_file_dialog(session, "space", None, "«Сохранить PDF…» cancelled")
    keys_back(sheet, save, "«Сохранить PDF…» cancelled")
    pdf = os.path.join(tmp, "torg12.pdf")
    journal = FocusJournal()
    journal.start()
    dialog = answer_file_dialog(session, "space", pdf, "«Сохранить PDF…»")
    keys_back(sheet, save, "«Сохранить PDF…»")
    no_detour(journal, {dialog, (sheet.get_role_name(), sheet.get_name())}, "«Сохранить PDF…»")
    wait_for("the saved PDF", lambda: os.path.exists(pdf))
    session.key("Escape")
    wait_for("the TORG-12 sheet to close", lambda: gone(sheet))
    keys_back(frame, table, "the TORG-12 sheet's end")


def archive(session, frame, tmp):
    """«Архивация БД» by keys: the folder dialog and «Архив создан» (Return presses «Готово») give the
    keys back to the archive sheet."""
    button = tab_to(session, frame, "«Архивация БД»",
                    lambda: named(frame, Atspi.Role.PUSH_BUTTON, "Архивация БД"))
    session.key("space")
    sheet = wait_for("the archive sheet", lambda: next(
        (w for w in top_levels() if named(w, Atspi.Role.PUSH_BUTTON, "Архивировать в каталог…")), None))
    wait_for("the archive sheet active", lambda: active(sheet))
    make = tab_to(session, sheet, "«Архивировать в каталог…»",
                  lambda: named(sheet, Atspi.Role.PUSH_BUTTON, "Архивировать в каталог…"))
    folder = os.path.join(tmp, "archives")
    os.makedirs(folder)
    journal = FocusJournal()
    journal.start()
    dialog = answer_file_dialog(session, "space", folder, "the archive's folder")
    alert = close_alert(session, "Архив создан")
    keys_back(sheet, make, "«Архив создан»")
    no_detour(journal, {dialog, alert, (sheet.get_role_name(), sheet.get_name())}, "the archive's folder")
    wait_for("the archive", lambda: any(name.endswith(".zip") for name in os.listdir(folder)))
    opened = os.path.join(tmp, "opened.txt")
    assert not os.path.exists(opened) or folder not in open(opened, encoding="utf-8").read(), \
        "Return showed the folder instead of closing the alert"
    session.key("Escape")
    wait_for("the archive sheet to close", lambda: gone(sheet))
    keys_back(frame, button, "the archive sheet's end")


def start_keyring():
    """A fresh, unlocked gnome-keyring on this private session bus."""
    daemon = subprocess.Popen(["gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"],
                              stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    daemon.stdin.write(b"keyring-test")
    daemon.stdin.close()

    def answering():
        # Asked before the daemon owns its name, D-Bus would start a second, locked one.
        reply = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                                "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                                "string:org.freedesktop.secrets"], stdout=subprocess.PIPE, text=True)
        return "boolean true" in reply.stdout

    def taking_secrets():
        """The service owns its name before its login keyring is ready: a first write can still fail."""
        probe = subprocess.run(["secret-tool", "store", "--label=probe", "probe", "e2e"], input="ready",
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, text=True)
        return probe.returncode == 0

    try:
        wait_for("the secret service", answering)
        wait_for("the secret service to take secrets", taking_secrets)
    except AssertionError:
        daemon.kill()
        daemon.wait()
        raise
    return daemon


def start_smtp_peer(received, login, password):
    """aiosmtpd on loopback taking login and password; each letter it takes is written to received."""
    peer = subprocess.Popen(["/usr/bin/python3", SMTP_PEER, received, login, password], stdout=subprocess.PIPE,
                            text=True)
    line = peer.stdout.readline().split()
    if len(line) != 2 or line[0] != "PORT":
        peer.kill()
        raise AssertionError("the SMTP peer did not start")
    return peer, int(line[1])


SMALL_SCREEN = (1024, 700)


def box(node):
    """The node's extents on the screen, as (left, top, right, bottom)."""
    extents = node.get_extents(Atspi.CoordType.SCREEN)
    return extents.x, extents.y, extents.x + extents.width, extents.y + extents.height


def screenshot(session, folder, name):
    """The whole screen as folder/name.png, when a folder is named."""
    if folder:
        os.makedirs(folder, exist_ok=True)
        subprocess.run(["import", "-window", "root", os.path.join(folder, name + ".png")], check=True,
                       timeout=TIMEOUT, env=dict(os.environ, DISPLAY=session.display))


@contextlib.contextmanager
def on_small_screen(zarnik_binary, tmp, what, faults):
    """The program under xfwm4 on a 1024×700 screen, on a data folder with one invoice: yields the session
    and the main window, to which the run adds what does not fit to faults. At the end Ctrl+Q quits the
    program cleanly, and no fault may have been found."""
    data_dir = os.path.join(tmp, "data")
    seed_invoices(zarnik_binary, data_dir, tmp, ("1",))
    with Session(zarnik_binary, window_manager=True, screen="%dx%d" % SMALL_SCREEN) as session:
        zarnik = session.launch(data_dir)
        frame = wait_for("the main window", lambda: window_named("Зарник"))
        yield session, frame
        session.key("ctrl+q")
        assert zarnik.wait(timeout=TIMEOUT) == 0
    assert not faults, faults
    print("%s end-to-end: ok" % what)
