"""The real zarnik in window mode on Xvfb, read through the accessibility bus and driven by xdotool.

/usr/bin/python3 window_end_to_end.py ZARNIK: the test runs again inside a private D-Bus session whose
home, configuration and runtime folders are temporary, so nothing it starts touches the user's own.
"""

import json
import os
import subprocess
import sys
import tempfile
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

SECTIONS = ["Счета", "Контрагенты", "Номенклатура", "Накладные", "Взаиморасчёты", "Расходы",
            "Движение денег", "Динамика продаж"]
TIMEOUT = 30.0


def wait_for(what, probe, timeout=TIMEOUT):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        found = probe()
        if found:
            return found
        time.sleep(0.2)
    raise AssertionError("timed out waiting for " + what)


def start_xvfb():
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1400x900x24",
                             "-nolisten", "tcp"], pass_fds=(write_end,), stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as pipe:
        number = pipe.readline().strip()
    if not number:
        raise AssertionError("Xvfb did not start")
    return xvfb, ":" + number


def walk(node, depth=0):
    if node is None or depth > 40:
        return
    yield node
    for i in range(node.get_child_count()):
        yield from walk(node.get_child_at_index(i), depth + 1)


def main_window():
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is None:
            continue
        for j in range(app.get_child_count()):
            frame = app.get_child_at_index(j)
            if frame is not None and (frame.get_name() or "").startswith("Зарник"):
                return frame
    return None


def nodes(frame, role):
    return [n for n in walk(frame) if n.get_role() == role]


def showing(node):
    return node.get_state_set().contains(Atspi.StateType.SHOWING)


def showing_label(frame, text):
    return any(n.get_name() == text and showing(n) for n in nodes(frame, Atspi.Role.LABEL))


def showing_table(frame, name):
    return any(n.get_name() == name and showing(n) for n in nodes(frame, Atspi.Role.TABLE))


def in_combo_box(node):
    parent = node.get_parent()
    return parent is not None and parent.get_parent() is not None and \
        parent.get_parent().get_role() == Atspi.Role.COMBO_BOX


def xdotool(display, *args):
    subprocess.run(["xdotool", *args], check=True, env=dict(os.environ, DISPLAY=display), timeout=TIMEOUT)


def run(zarnik_binary, tmp):
    processes = []
    try:
        xvfb, display = start_xvfb()
        processes.append(xvfb)
        bus = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                               stderr=subprocess.DEVNULL)
        processes.append(bus)
        env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                   ZARNIK_DATA_DIR=os.path.join(tmp, "data"), ZARNIK_DEFAULTS_DOMAIN="zarnik-e2e")
        env.pop("WAYLAND_DISPLAY", None)
        zarnik = subprocess.Popen([zarnik_binary], env=env)
        processes.append(zarnik)

        frame = wait_for("the main window", main_window)
        items = wait_for("the sidebar's sections",
                         lambda: [n for n in nodes(frame, Atspi.Role.LIST_ITEM)
                                  if n.get_name() and not in_combo_box(n)])
        names = [n.get_name() for n in items]
        assert names == SECTIONS, names
        assert showing_table(frame, "Счета")
        assert not showing_label(frame, "Контрагенты")

        target = items[SECTIONS.index("Контрагенты")]
        box = target.get_extents(Atspi.CoordType.SCREEN)
        xdotool(display, "mousemove", str(box.x + box.width // 2), str(box.y + box.height // 2))
        xdotool(display, "click", "1")
        wait_for("the counterparties' table", lambda: showing_table(frame, "Контрагенты"))
        assert not showing_table(frame, "Счета")

        # Ctrl+Q quits and the store is saved on the way out.
        xdotool(display, "key", "ctrl+q")
        assert zarnik.wait(timeout=TIMEOUT) == 0
        with open(os.path.join(tmp, "data", "data.json"), encoding="utf-8") as data:
            json.load(data)
    finally:
        for process in reversed(processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
    print("window end-to-end: ok")


def in_private_session(zarnik_binary):
    with tempfile.TemporaryDirectory() as tmp:
        runtime = os.path.join(tmp, "runtime")
        os.mkdir(runtime, 0o700)
        env = dict(os.environ, HOME=tmp, XDG_CONFIG_HOME=os.path.join(tmp, "config"),
                   XDG_DATA_HOME=os.path.join(tmp, "share"), XDG_CACHE_HOME=os.path.join(tmp, "cache"),
                   XDG_RUNTIME_DIR=runtime)
        session = subprocess.run(["dbus-run-session", "--", sys.executable, os.path.abspath(__file__),
                                  "--inside", tmp, zarnik_binary], env=env, timeout=4 * TIMEOUT)
        return session.returncode


if __name__ == "__main__":
    if sys.argv[1] == "--inside":
        run(sys.argv[3], sys.argv[2])
    else:
        sys.exit(in_private_session(sys.argv[1]))
