#!/usr/bin/env python3
"""A small HTTP server for tests: serves the files of one folder on 127.0.0.1.

Usage: http_server.py FOLDER
Binds a free port, prints it on one line and serves until killed. A missing file is a 404.
A file NAME.redirect makes NAME a redirect (302) to the address the file holds. Two bodies are
made up rather than read, both sent in chunks without a length, as a server streams them:
/chunked/N, a JSON document of N bytes ({"version": 1, "pad": "xx...x"}), and /endless, the
start of such a document and then padding without end.
"""
import functools
import http.server
import os
import re
import sys

CHUNK = 65536
HEAD = b'{"version": 1, "pad": "'
TAIL = b'"}'


class Handler(http.server.SimpleHTTPRequestHandler):
    protocol_version = "HTTP/1.1"  # chunked transfer encoding needs it

    def log_message(self, format, *args):
        pass

    def do_GET(self):
        path = self.path.split("?", 1)[0]
        sized = re.fullmatch(r"/chunked/(\d+)", path)
        if sized:
            return self.send_chunked(padded(int(sized.group(1))))
        if path == "/endless":
            return self.send_chunked(endless())
        redirect = os.path.join(self.directory, path.lstrip("/") + ".redirect")
        if os.path.isfile(redirect):
            with open(redirect, encoding="utf-8") as f:
                location = f.read().strip()
            self.send_response(302)
            self.send_header("Location", location)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        return super().do_GET()

    def send_chunked(self, pieces):
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        try:
            for piece in pieces:
                self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
            self.wfile.write(b"0\r\n\r\n")
        except (BrokenPipeError, ConnectionResetError):
            pass
        self.close_connection = True


def padded(size):
    """A valid document of `size` bytes, in pieces of at most CHUNK bytes."""
    pad = max(0, size - len(HEAD) - len(TAIL))
    yield HEAD
    while pad > 0:
        piece = min(pad, CHUNK)
        yield b"x" * piece
        pad -= piece
    yield TAIL


def endless():
    yield HEAD
    while True:
        yield b"x" * CHUNK


def main():
    handler = functools.partial(Handler, directory=sys.argv[1])
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    server.daemon_threads = True
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
