"""The real zarnik as a screen reader that keeps what it was told hears it: a cell of the editor's lines
typed into and written is heard by its new text when the keys come back to it, and the list's waybill
mark, once the TORG-12 sheet made the waybill, by its new text and its new hint; an Escape in the editor
leaves the reader on its window.

/usr/bin/python3 reader_cells_end_to_end.py ZARNIK
"""

from accessibility import Atspi, active, focused, gone, named, press_until, shown_named, wait_for, window_named
from desktop_session import main
from caching_reader import active_editor, listening
from desktop_steps import context_command, keys_back, tab_to

NAME, QUANTITY = 1, 3


def editor_lines(session, reader):
    """A new invoice's line: its name typed into an empty cell, its quantity over the «1» it has."""
    session.key("ctrl+n")
    editor = active_editor("the new invoice's editor")
    tab_to(session, editor, "«+ Строка»", lambda: named(editor, Atspi.Role.PUSH_BUTTON, "+ Строка"))
    session.key("space")
    lines = wait_for("the lines", lambda: named(editor, Atspi.Role.TABLE, "Позиции"))
    wait_for("the new line", lambda: Atspi.Table.get_n_rows(lines) == 1)
    press_until(session, editor, "the lines", lambda: focused(lines), key="shift+Tab")
    cell = lambda column: Atspi.Table.get_accessible_at(lines, 0, column)
    wait_for("the first cell current", lambda: focused(cell(0)))
    reader.check("the lines entered")

    for column, text in ((NAME, "Lenta"), (QUANTITY, "3")):
        press_until(session, editor, "the line's column %d" % column, lambda: focused(cell(column)), key="Right")
        session.type(text)
        wait_for("the cell «%s» edited" % text, lambda: not focused(lines))
        session.key("Return")
        wait_for("the cell «%s» written" % text, lambda: focused(lines) and focused(cell(column)))
        reader.check("the cell «%s» written" % text)
        reader.forget_focus()
        session.key("Right")
        session.key("Left")
        heard = reader.wait_heard("the cell «%s» heard again" % text, lambda h: h.node == cell(column))
        assert heard.name.replace(",00", "") == text, "the written cell heard as %s" % heard
    return editor


def escape(session, editor, reader):
    """One Escape in the date field takes the focus from it: the reader is left on the window, not on
    the field it had."""
    date = tab_to(session, editor, "«Дата»", lambda: shown_named(editor, Atspi.Role.SPIN_BUTTON, "Дата"))
    reader.forget_focus()
    session.key("Escape")
    wait_for("the date field without the focus", lambda: not focused(date))
    reader.wait_heard("the editor's window told", lambda h: h.node == editor)
    last = reader.heard()[-1]
    assert last.node == editor, "Escape left the reader on %s" % last
    reader.check("the editor's Escape")


def waybill_mark(session, frame, reader):
    """The list's «Накл.» cell, heard before, is heard with its new text and hint after the sheet."""
    table = tab_to(session, frame, "the invoice list", lambda: named(frame, Atspi.Role.TABLE, "Счета"))
    column = next(c for c in range(Atspi.Table.get_n_columns(table))
                  if Atspi.Table.get_column_description(table, c) == "Накл.")
    mark = Atspi.Table.get_accessible_at(table, 0, column)
    press_until(session, frame, "the «Накл.» cell", lambda: focused(mark), key="Right")
    heard = reader.wait_heard("the «Накл.» cell heard", lambda h: h.node == mark)
    assert heard.name == "Накладной нет", heard
    context_command(session, frame, "Товарная накладная (ТОРГ-12)…")
    sheet = wait_for("the TORG-12 sheet", lambda: window_named("Товарная накладная ТОРГ-12"))
    wait_for("the TORG-12 sheet active", lambda: active(sheet))
    reader.forget_focus()
    session.key("Escape")
    wait_for("the TORG-12 sheet to close", lambda: gone(sheet))
    keys_back(frame, mark, "the TORG-12 sheet's end")
    heard = reader.wait_heard("the «Накл.» cell heard again", lambda h: h.node == mark)
    assert heard.name == "Накладная ТОРГ-12 создана", heard
    assert not heard.description.startswith("Накладной нет"), heard
    reader.check("the TORG-12 sheet's end")


def run(zarnik_binary, tmp):
    with listening(zarnik_binary, tmp, ["7"]) as (session, frame, reader):
        waybill_mark(session, frame, reader)
        escape(session, editor_lines(session, reader), reader)
    print("reader cells end-to-end: ok")


if __name__ == "__main__":
    main(__file__, run)
