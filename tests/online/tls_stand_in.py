#!/usr/bin/env python3
"""A TLS stand-in for the directory client's tests: answers every GET on 127.0.0.1 with one
room line (a path with "/moved?to=PORT" is sent on to plain http on that port). Arguments: certificate file, key file, file that receives the port."""
import http.server
import ssl
import sys


class Answer(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        if "/moved?to=" in self.path:  # a redirect to plain http on the given port
            port = self.path.split("/moved?to=", 1)[1]
            self.send_response(302)
            self.send_header("Location", "http://127.0.0.1:%s/api/rooms" % port)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        body = b"R\tTls\t1\t\tx\t\t\n"
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def main():
    cert, key, port_file = sys.argv[1:4]
    server = http.server.HTTPServer(("127.0.0.1", 0), Answer)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    with open(port_file + ".tmp", "w") as f:
        f.write("%d\n" % server.server_address[1])
    import os
    os.replace(port_file + ".tmp", port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
