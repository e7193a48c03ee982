"""The real zarnik: the sidebar's "ИИ" opens the assistant sheet, whose controls a screen reader can read.

/usr/bin/python3 assistant_end_to_end.py ZARNIK (ZARNIK_SCREENSHOT=PATH.png also grabs the screen)
"""

import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "app"))
from atspi_session import (TIMEOUT, Atspi, Session, gone, main, named, nodes, refusing_port, showing,  # noqa: E402
                           showing_status, wait_for, window_named, write_defaults)

SCREENSHOT = os.environ.get("ZARNIK_SCREENSHOT")


def run(zarnik_binary, tmp):
    data_dir = os.path.join(tmp, "data")
    # The model server is the test's own address, where nothing answers: a server on the machine's
    # default port must not change what the sheet shows.
    no_server = refusing_port()
    write_defaults({"aiOllamaURL": "http://127.0.0.1:%d" % no_server.getsockname()[1]})
    with no_server, Session(zarnik_binary) as session:
        zarnik = session.launch(data_dir)
        frame = wait_for("the main window", lambda: window_named("Зарник"))
        assistant = wait_for("the assistant button", lambda: named(frame, Atspi.Role.PUSH_BUTTON, "ИИ"))
        session.click(assistant)
        sheet = wait_for("the assistant sheet", lambda: window_named("ИИ-ассистент"))

        request = wait_for("the request text", lambda: named(sheet, Atspi.Role.TEXT, "Запрос"))
        assert showing(request)
        for title in ("🎤  Говорить", "Отмена", "Создать запрос"):
            button = named(sheet, Atspi.Role.PUSH_BUTTON, title)
            assert button is not None and showing(button), title
        # A pop-up is named by what it is, read by its current item and described by its tool tip.
        popups = {p.get_description(): p for p in nodes(sheet, Atspi.Role.COMBO_BOX)}
        history = popups.get("Последние запросы ИИ — выбор подставляет текст")
        assert history is not None and showing(history) and history.get_name() == "Последние запросы", popups
        assert history.get_text(0, -1) == "История", history.get_text(0, -1)
        model = popups.get("Локальные модели Ollama (ollama list)")
        assert model is not None and showing(model), popups
        # No model server answers: once the sheet has said so, the model pop-up keeps the default model.
        wait_for("the server's absence", lambda: showing_status(sheet, "Ollama не отвечает — выполни: ollama serve"))
        assert model.get_name() == "Модель", model.get_name()
        assert model.get_text(0, -1) == "qwen3.5:2b", model.get_text(0, -1)

        session.focus_window("^ИИ-ассистент$")
        session.click(request)
        session.click(named(sheet, Atspi.Role.PUSH_BUTTON, "Создать запрос"))
        wait_for("the empty-request line", lambda: showing_status(
            sheet, "Скажи или напиши запрос — счёт, накладную, акт сверки, выгрузку в XLS"))
        if SCREENSHOT:
            subprocess.run(["import", "-window", "root", SCREENSHOT], check=True, timeout=TIMEOUT,
                           env=dict(os.environ, DISPLAY=session.display))

        session.click(named(sheet, Atspi.Role.PUSH_BUTTON, "Отмена"))
        wait_for("the sheet to close", lambda: gone(request))
        session.focus_window("^Зарник")
        session.key("ctrl+q")
        assert zarnik.wait(timeout=TIMEOUT) == 0
    print("assistant end-to-end: ok")


if __name__ == "__main__":
    main(__file__, run)
