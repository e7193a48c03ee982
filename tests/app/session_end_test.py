"""A desktop run's private session ends whole: a service it leaves behind that writes into the session's
folders as it ends (xfconfd, dconf and the keyring do once their bus is gone) is waited for, and the
folders go after it, so the run neither fails on them nor leaves them in /tmp.

/usr/bin/python3 session_end_test.py
"""

import os
import subprocess
import sys
import tempfile

from desktop_session import in_private_session

# Watches its bus like those services, and saves a file on its way out, also when asked to end.
SERVICE = """
save() { mkdir -p "$HOME/config/xfce-perchannel-xml" && echo saved > "$HOME/config/xfce-perchannel-xml/xfwm4.xml"; }
trap 'save; exit 0' TERM
while dbus-send --session --dest=org.freedesktop.DBus --print-reply / org.freedesktop.DBus.GetId >/dev/null 2>&1
do sleep 0.05; done
save
"""


def inside(tmp):
    service = subprocess.Popen(["sh", "-c", SERVICE], start_new_session=True)
    with open(os.environ["SESSION_NOTE"], "w", encoding="utf-8") as out:
        out.write("%s\n%d\n" % (tmp, service.pid))


def alive(pid):
    try:
        os.kill(pid, 0)
        return True
    except ProcessLookupError:
        return False


def check():
    with tempfile.TemporaryDirectory() as notes:
        os.environ["SESSION_NOTE"] = os.path.join(notes, "session")
        for _ in range(3):
            status = in_private_session(__file__, "/bin/true")
            with open(os.environ["SESSION_NOTE"], encoding="utf-8") as f:
                folder, pid = f.read().split()
            assert status == 0, status
            assert not alive(int(pid)), "the service outlived the run"
            assert not os.path.exists(folder), "the session's folder is left: %s" % os.listdir(folder)
    print("session end: ok")


if __name__ == "__main__":
    if sys.argv[1:2] == ["--inside"]:
        inside(sys.argv[2])
    else:
        check()
