"""An SMTP server that replays a recorded session's replies and cuts each session short: the n-th
connection (from 0) gets the first n bytes of the replies, then the connection is closed. Serves
connections on 127.0.0.1 until it is ended; prints "PORT <n>" once listening.

Usage: smtp_cut_peer.py REPLIES_JSON
REPLIES_JSON lists the replies of the session in order, the greeting first, one for each command
after it ("\n" separates the lines of a reply, each sent with CRLF). After a reply beginning "354",
the lines up to "." are the message, not commands.
"""

import json
import socket
import sys


def serve(conn, replies, budget):
    reader = conn.makefile("rb")
    left = [budget]

    def send(index):
        data = "".join(line + "\r\n" for line in replies[index].split("\n")).encode("utf-8")[: left[0]]
        conn.sendall(data)
        left[0] -= len(data)
        return left[0] > 0 and index + 1 < len(replies)

    index = 0
    if not send(index):
        return
    in_data = False
    for raw in reader:
        line = raw.rstrip(b"\r\n")
        if in_data and line != b".":
            continue
        in_data = False
        index += 1
        if not send(index):
            return
        in_data = replies[index].startswith("354")


def main():
    replies = json.loads(sys.argv[1])
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)
    print("PORT", listener.getsockname()[1], flush=True)
    budget = 0
    while True:
        conn, _ = listener.accept()
        try:
            serve(conn, replies, budget)
        except OSError:
            pass
        finally:
            conn.close()
        budget += 1


if __name__ == "__main__":
    sys.exit(main())
