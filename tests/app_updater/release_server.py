#!/usr/bin/env python3
"""A stand-in for the release service on 127.0.0.1, for the updater's tests.

usage: release_server.py ROOT CERT KEY PORTFILE LOGFILE

GET /some/path answers with ROOT/some/path. Beside that file, "<file>.status" gives a status
without a body, "<file>.redirect" a 302 to the address it holds, and "<file>.drip" sends
1 KiB every 50 ms until the client goes away (logged as "closed early <path>"), and
"<file>.cut" holding a number n announces the whole file but sends only its first n bytes.
Every request is logged with its user agent and accept header.
"""
import http.server
import os
import ssl
import sys
import threading
import time
import urllib.parse

root, cert, key, port_file, log_file = sys.argv[1:6]
log_lock = threading.Lock()


def log(line):
    with log_lock, open(log_file, "a") as f:
        f.write(line + "\n")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        path = urllib.parse.unquote(urllib.parse.urlsplit(self.path).path)
        log("GET %s agent=%s accept=%s" % (path, self.headers.get("User-Agent"), self.headers.get("Accept")))
        file = os.path.normpath(os.path.join(root, path.lstrip("/")))
        if not file.startswith(os.path.abspath(root)):
            return self.answer(404, b"")
        if os.path.exists(file + ".status"):
            return self.answer(int(open(file + ".status").read()), b"")
        if os.path.exists(file + ".redirect"):
            self.send_response(302)
            self.send_header("Location", open(file + ".redirect").read().strip())
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if os.path.exists(file + ".cut"):
            body = open(file, "rb").read()
            keep = int(open(file + ".cut").read())
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body[:keep])
            self.wfile.flush()
            self.close_connection = True
            return
        if os.path.exists(file + ".drip"):
            self.send_response(200)
            self.send_header("Content-Length", str(1 << 30))
            self.end_headers()
            try:
                for _ in range(20 * 600):
                    self.wfile.write(b"\x7fELF" + b"d" * 1020)
                    self.wfile.flush()
                    time.sleep(0.05)
                log("drip finished %s" % path)
            except (BrokenPipeError, ConnectionResetError, ssl.SSLError, OSError):
                log("closed early %s" % path)
            self.close_connection = True
            return
        if os.path.isfile(file):
            return self.answer(200, open(file, "rb").read())
        return self.answer(404, b"")

    def answer(self, status, body):
        self.send_response(status)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


def end_with_parent(parent):
    # The test that started this server may end without stopping it.
    while os.getppid() == parent:
        time.sleep(0.5)
    os._exit(0)


threading.Thread(target=end_with_parent, args=(os.getppid(),), daemon=True).start()
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
with open(port_file + ".part", "w") as f:
    f.write(str(server.server_address[1]))
os.rename(port_file + ".part", port_file)
server.serve_forever()
