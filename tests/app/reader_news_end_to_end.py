"""The real zarnik as a screen reader hears what the keys change where the focus is not: Ctrl+Tab and
Ctrl+Shift+Tab in the bank import window tell the page chosen, and a Return in the editor's drop-downs
tells the counterparty chosen and the catalogue's line added.

/usr/bin/python3 reader_news_end_to_end.py ZARNIK
"""

import os
import shutil

from accessibility import Atspi, active, gone, named, nodes, program_windows, showing, text_of, wait_for, window_named
from desktop_session import main
from caching_reader import active_editor, listening
from desktop_steps import answer_file_dialog, counterparty_offered, tab_to

HERE = os.path.dirname(os.path.abspath(__file__))
STATEMENT = os.path.join(HERE, "..", "fixtures", "bank", "statement-utf8.txt")
ITEM = {"id": "4E0C2D5B-7A1F-4B8E-9C3D-2F6A1B0E0001", "name": "Лента", "unit": "шт", "price": 45.125}


def import_pages(session, frame, reader, tmp):
    """Each Ctrl+Tab and Ctrl+Shift+Tab tells the page it chose by its name, while the focus stays."""
    statement = os.path.join(tmp, "statement.txt")
    shutil.copyfile(STATEMENT, statement)
    tab_to(session, frame, "«Импорт оплат»", lambda: named(frame, Atspi.Role.PUSH_BUTTON, "Импорт оплат"))
    answer_file_dialog(session, "space", statement, "the statement")
    window = wait_for("the bank-import window", lambda: window_named("Импорт из банковской выписки"))
    wait_for("the bank-import window active", lambda: active(window))
    for keys, page in (("ctrl+Tab", "Расходы"), ("ctrl+Tab", "Сверка"), ("ctrl+shift+Tab", "Расходы"),
                       ("ctrl+shift+Tab", "Поступления")):
        reader.forget_focus()
        session.key(keys)
        reader.wait_news(page)
    reader.check("the import window's pages")
    session.key("ctrl+w")
    wait_for("the bank-import window to close", lambda: gone(window))


def drop_downs(session, reader):
    """The counterparty by its chevron's list, the catalogue's item by its first letters: each Return
    tells what it did."""
    session.key("ctrl+n")
    editor = active_editor("the new invoice's editor")
    field = counterparty_offered(session, editor)
    reader.forget_focus()
    session.key("Return")
    wait_for("the counterparty picked", lambda: text_of(field) == "ООО Ромашка")
    reader.wait_news("выбран контрагент «ООО Ромашка»")

    tab_to(session, editor, "the catalogue field", lambda: named(editor, Atspi.Role.TEXT, "добавить из номенклатуры…"))
    session.type(ITEM["name"][:3])
    wait_for("the item offered", lambda: any(
        showing(t) and t.get_name() == "Варианты" and Atspi.Table.get_n_rows(t) == 1
        for w in program_windows() for t in nodes(w, Atspi.Role.TABLE)))
    session.key("Down")
    reader.forget_focus()
    session.key("Return")
    lines = named(editor, Atspi.Role.TABLE, "Позиции")
    wait_for("the item's line", lambda: Atspi.Table.get_n_rows(lines) == 1)
    reader.wait_news("добавлена строка «%s»" % ITEM["name"])
    reader.check("the editor's drop-downs")


def run(zarnik_binary, tmp):
    with listening(zarnik_binary, tmp, ["7"], lambda data: data.setdefault("items", []).append(ITEM)) \
            as (session, frame, reader):
        import_pages(session, frame, reader, tmp)
        drop_downs(session, reader)
    print("reader news end-to-end: ok")


if __name__ == "__main__":
    main(__file__, run)
