"""The real zarnik: the sidebar's "ИИ" opens the assistant sheet, whose controls a screen reader can read,
and whose model pop-up lists what the model server answers over a real connection.

/usr/bin/python3 assistant_end_to_end.py ZARNIK (ZARNIK_SCREENSHOT=PATH.png also grabs the screen)
"""

import http.server
import json
import os
import subprocess
import sys
import threading

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "app"))
from accessibility import (TIMEOUT, Atspi, gone, named, nodes, showing, showing_status, wait_for,  # noqa: E402
                           window_named)
from desktop_session import Session, main, refusing_port, write_defaults  # noqa: E402

SCREENSHOT = os.environ.get("ZARNIK_SCREENSHOT")
# Neither is the sheet's default model, so a pop-up showing the first was filled from the answer.
SERVED_MODELS = ["tiny-e2e:1b", "mini-e2e:3b"]


class ModelServer:
    """Answers the model list on the socket of a refusing port, which starts listening: from now on
    the port serves. Keeps the paths it was asked for."""

    def __init__(self, bound_socket):
        asked = self.asked = []
        body = json.dumps({"models": [{"name": name} for name in SERVED_MODELS]}).encode()

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                asked.append(self.path)
                self.send_response(200)
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *_):
                pass

        self.server = http.server.HTTPServer(bound_socket.getsockname(), Handler, bind_and_activate=False)
        self.server.socket.close()
        self.server.socket = bound_socket
        self.server.server_activate()
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.server.shutdown()
        self.thread.join()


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

        # Now the port serves: the sheet opened again lists the server's models, the first chosen.
        with ModelServer(no_server) as server:
            session.focus_window("^Зарник")
            session.click(assistant)
            sheet = wait_for("the assistant sheet again", lambda: window_named("ИИ-ассистент"))
            model = wait_for("the model pop-up", lambda: next(
                (p for p in nodes(sheet, Atspi.Role.COMBO_BOX) if p.get_name() == "Модель"), None))
            wait_for("the served models", lambda: model.get_text(0, -1) == SERVED_MODELS[0])
            assert server.asked == ["/api/tags"], server.asked
            assert not showing_status(sheet, "Ollama не отвечает — выполни: ollama serve")
            request = named(sheet, Atspi.Role.TEXT, "Запрос")
            session.click(named(sheet, Atspi.Role.PUSH_BUTTON, "Отмена"))
            wait_for("the sheet to close again", lambda: gone(request))
        session.focus_window("^Зарник")
        session.key("ctrl+q")
        assert zarnik.wait(timeout=TIMEOUT) == 0
    print("assistant end-to-end: ok")


if __name__ == "__main__":
    main(__file__, run)
