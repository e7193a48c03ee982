"""A hostile peer for the answer-bounds benchmark, on 127.0.0.1; serves connections until killed.

Usage: bounds_peer.py MODE [CERT KEY]
With CERT and KEY every connection speaks TLS. Prints "PORT <n>" once listening. MODE:
  body          HTTP 200, then spaces without end
  chunked       HTTP 200, chunked, chunks of spaces without end
  header-lines  the status line, then header lines without end
  header-line   the status line, then one header line that never ends
  error-60mb    HTTP 500 with a 60 MB body of one line
  status-line   a status line that never ends
  big-head      300 header lines of 1000 bytes, then a short body
  cookies       10 000 Set-Cookie lines, then a redirect to the same address
  redirects     a redirect to the same address, for ever
  slow-head     the status line, then a header byte every 50 ms
  slow-body     a head with a length, then a body byte every 50 ms
  smtp-lines    "220-" lines without end
  smtp-line     one greeting line that never ends
  smtp-drip     a "220-" line every 50 ms
"""

import socket
import ssl
import sys
import threading
import time


def read_request(conn):
    data = b""
    while b"\r\n\r\n" not in data:
        piece = conn.recv(65536)
        if not piece:
            return
        data += piece


def serve(conn, mode):
    try:
        if mode.startswith("smtp"):
            if mode == "smtp-lines":
                piece, pause = b"220-more\r\n" * 4096, 0
            elif mode == "smtp-line":
                piece, pause = b"x" * 65536, 0
            else:
                piece, pause = b"220-slowly\r\n", 0.05
            while True:
                conn.sendall(piece)
                if pause:
                    time.sleep(pause)
        read_request(conn)
        if mode == "body":
            conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n")
            piece = b" " * 262144
        elif mode == "chunked":
            conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n")
            piece = (b"1000\r\n" + b" " * 4096 + b"\r\n") * 64
        elif mode == "header-lines":
            conn.sendall(b"HTTP/1.1 200 OK\r\n")
            piece = b"X-Filler: 0123456789abcdef\r\n" * 8192
        elif mode == "header-line":
            conn.sendall(b"HTTP/1.1 200 OK\r\nX-Filler: ")
            piece = b"x" * 262144
        elif mode == "status-line":
            conn.sendall(b"HTTP/1.1 200 ")
            piece = b"x" * 262144
        elif mode in ("big-head", "cookies", "redirects"):
            if mode == "big-head":
                head = b"HTTP/1.1 200 OK\r\n" + (b"X-Filler: " + b"x" * 1000 + b"\r\n") * 300
            else:
                head = b"HTTP/1.1 302 Found\r\nLocation: /\r\n"
            if mode == "cookies":
                head += b"".join(b"Set-Cookie: c%d=v; Path=/\r\n" % i for i in range(10000))
            conn.sendall(head + b"Content-Length: 2\r\nConnection: close\r\n\r\n{}")
            return
        elif mode in ("slow-head", "slow-body"):
            if mode == "slow-head":
                conn.sendall(b"HTTP/1.1 200 OK\r\n")
                drip = b"X-Slow: 1\r\n"
            else:
                conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n")
                drip = b" "
            while True:
                for byte in drip:
                    conn.sendall(bytes([byte]))
                    time.sleep(0.05)
        elif mode == "error-60mb":
            size = 60 << 20
            conn.sendall(b"HTTP/1.1 500 Error\r\nContent-Length: %d\r\nConnection: close\r\n\r\n" % size)
            conn.sendall(b"e" * size)
            conn.close()
            return
        while True:
            conn.sendall(piece)
    except OSError:
        pass
    finally:
        conn.close()


def main():
    mode = sys.argv[1]
    tls = None
    if len(sys.argv) > 3:
        tls = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        tls.load_cert_chain(sys.argv[2], sys.argv[3])
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    print("PORT", listener.getsockname()[1], flush=True)
    while True:
        conn, _ = listener.accept()
        if tls:
            try:
                conn = tls.wrap_socket(conn, server_side=True)
            except (OSError, ssl.SSLError):
                conn.close()
                continue
        threading.Thread(target=serve, args=(conn, mode), daemon=True).start()


if __name__ == "__main__":
    main()
