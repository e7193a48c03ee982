"""A scripted SMTP server for the mail client's error paths; serves one connection on 127.0.0.1.

Usage: smtp_script.py LOG SCENARIO_JSON
SCENARIO_JSON maps a step to the reply sent for it ("\n" separates the lines of a reply, each sent
with CRLF). Steps: greeting, EHLO, HELO, AUTH, AUTH-USER, AUTH-PASS, MAIL, RCPT, DATA, MESSAGE,
QUIT. A reply "!close" drops the connection, "!silent" sends nothing and waits for the client,
"!endless-lines" sends "220-" lines without end, "!endless-line" one line that never ends, and
"!drip" a new "220-" line every 50 ms; the last three go on until the client hangs up, and count
the bytes they sent into LOG. {"stall": STEP} stops reading after the reply to that step.
Every line received is appended to LOG as it arrives. Prints "PORT <n>" once listening.
"""

import json
import socket
import sys
import time

DEFAULTS = {
    "greeting": "220 script.test ready",
    "EHLO": "250-script.test\n250 AUTH LOGIN",
    "HELO": "250 script.test",
    "AUTH": "334 VXNlcm5hbWU6",
    "AUTH-USER": "334 UGFzc3dvcmQ6",
    "AUTH-PASS": "235 accepted",
    "MAIL": "250 sender ok",
    "RCPT": "250 recipient ok",
    "DATA": "354 go ahead",
    "MESSAGE": "250 queued",
    "QUIT": "221 bye",
}


def main():
    log_path, scenario = sys.argv[1], json.loads(sys.argv[2])
    replies = dict(DEFAULTS, **scenario)
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    print("PORT", listener.getsockname()[1], flush=True)
    conn, _ = listener.accept()
    reader = conn.makefile("rb")
    log = open(log_path, "a", encoding="utf-8")

    def endless(piece, pause=0.0):
        sent = 0
        try:
            while True:
                conn.sendall(piece)
                sent += len(piece)
                if pause:
                    time.sleep(pause)
        except OSError:
            pass
        log.write("SENT %d\n" % sent)
        log.flush()
        return False

    def answer(step):
        reply = replies[step]
        if reply == "!endless-lines":
            return endless(b"220-more\r\n" * 4096)
        if reply == "!endless-line":
            return endless(b"x" * 65536)
        if reply == "!drip":
            return endless(b"220-slowly\r\n", 0.05)
        if reply == "!close":
            conn.close()
            return False
        if reply == "!silent":
            reader.read()
            return False
        conn.sendall("".join(line + "\r\n" for line in reply.split("\n")).encode("utf-8"))
        return True

    if not answer("greeting"):
        return
    auth_lines = []
    in_data = False
    for raw in reader:
        line = raw.decode("utf-8", "replace").rstrip("\r\n")
        log.write(line + "\n")
        log.flush()
        if in_data:
            if line != ".":
                continue
            in_data = False
            step = "MESSAGE"
        elif auth_lines:
            step = auth_lines.pop(0)
        else:
            step = line.split(" ")[0].split(":")[0].upper()
            if step == "AUTH":
                auth_lines = ["AUTH-USER", "AUTH-PASS"]
            in_data = step == "DATA" and replies["DATA"].startswith("354")
        if step not in replies:
            step = "unknown"
            replies[step] = "500 unknown command"
        if not answer(step):
            return
        if scenario.get("stall") == step:
            time.sleep(120)
            return
        if step == "QUIT":
            return


if __name__ == "__main__":
    main()
