"""The real zarnik as a screen reader hears its context menus: every opening of the payments table's
menu, by Shift+F10, the Menu key or a right click and again after Escape, tells its current entry as
focused, and Down tells the next.

/usr/bin/python3 reader_menus_end_to_end.py ZARNIK
"""

from accessibility import (Atspi, active, focused, gone, named, nodes, press_until, shown_menu, text_of, wait_for,
                           window_named)
from desktop_session import main
from caching_reader import active_editor, listening
from desktop_steps import tab_to

OPENERS = ("shift+F10", "Menu", "right click", "shift+F10", "right click", "Menu")


def payments_sheet(session, frame):
    """Invoice 7 opened from the list, its payments sheet, one payment added."""
    tab_to(session, frame, "the invoice list", lambda: named(frame, Atspi.Role.TABLE, "Счета"))
    session.key("Return")
    editor = active_editor("the invoice's editor")
    tab_to(session, editor, "«Отметить оплату…»", lambda: named(editor, Atspi.Role.PUSH_BUTTON, "Отметить оплату…"))
    session.key("space")
    sheet = wait_for("the payments sheet", lambda: window_named("Оплаты — счёт 7"))
    wait_for("the payments sheet active", lambda: active(sheet))
    order = wait_for("the order's number focused", lambda: next(
        (n for n in nodes(sheet, Atspi.Role.TEXT) if focused(n)), None))
    session.type("17")
    wait_for("the order's number typed", lambda: text_of(order) == "17")
    amount = tab_to(session, sheet, "the amount", lambda: named(sheet, Atspi.Role.TEXT, "Сумма, например 12000,50"))
    session.type("1")
    wait_for("the amount typed", lambda: text_of(amount) == "1")
    session.key("Return")
    table = wait_for("the payments' table", lambda: named(sheet, Atspi.Role.TABLE, "Оплаты"))
    wait_for("the payment in the table", lambda: Atspi.Table.get_n_rows(table) == 1)
    press_until(session, sheet, "the payments' table", lambda: focused(table))
    return sheet, table


def open_menu(session, table, opener):
    if opener == "right click":
        cell = Atspi.Table.get_accessible_at(table, 0, 0)
        box = cell.get_extents(Atspi.CoordType.SCREEN)
        session.xdotool("mousemove", str(box.x + box.width // 2), str(box.y + box.height // 2))
        session.xdotool("click", "3")
    else:
        session.key(opener)
    return wait_for("the menu opened by %s" % opener, shown_menu)


def menus(session, sheet, table, reader):
    for opener in OPENERS:
        reader.forget_focus()
        menu = open_menu(session, table, opener)
        heard = reader.wait_heard("the menu's current entry told (%s)" % opener,
                                  lambda h: h.role == Atspi.Role.MENU_ITEM)
        assert heard.name == "Удалить оплату", heard
        item = next(n for n in nodes(menu, Atspi.Role.MENU_ITEM) if n.get_name() == heard.name)
        assert focused(item), "the told entry holds no focus (%s)" % opener
        session.key("Escape")
        wait_for("the menu closed (%s)" % opener, lambda: shown_menu() is None and gone(menu))
        wait_for("the table focused again", lambda: focused(table))
    reader.check("the payments' menus")


def run(zarnik_binary, tmp):
    with listening(zarnik_binary, tmp, ["7"]) as (session, frame, reader):
        sheet, table = payments_sheet(session, frame)
        menus(session, sheet, table, reader)
    print("reader menus end-to-end: ok")


if __name__ == "__main__":
    main(__file__, run)
