#!/usr/bin/env python3
"""A small HTTP server for tests: serves the files of one folder on 127.0.0.1.

Usage: http_server.py FOLDER
Binds a free port, prints it on one line and serves until killed. A missing file is a 404.
"""
import functools
import http.server
import sys


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, format, *args):
        pass


def main():
    handler = functools.partial(QuietHandler, directory=sys.argv[1])
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
