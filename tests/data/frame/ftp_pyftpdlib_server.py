#!/usr/bin/env python3
"""An anonymous read-only FTP server of the Debian FTP server library
(python3-pyftpdlib) on the loopback address, for the client's tests.

Usage: ftp_pyftpdlib_server.py ROOT_FOLDER

Prints the port that the system chose on its own line, serves ROOT_FOLDER to
anonymous users and ends by itself after LIMIT seconds at the latest.  Exits
with status 3 when the library is not installed.
"""
import logging
import os
import signal
import sys

LIMIT = 30
try:
    from pyftpdlib.authorizers import DummyAuthorizer
    from pyftpdlib.handlers import FTPHandler
    from pyftpdlib.servers import FTPServer
except ImportError:
    print("missing", flush=True)
    sys.exit(3)

logging.disable(logging.CRITICAL)
signal.signal(signal.SIGALRM, lambda *_: os._exit(0))
signal.alarm(LIMIT)
authorizer = DummyAuthorizer()
authorizer.add_anonymous(sys.argv[1], perm="elr")
FTPHandler.authorizer = authorizer
server = FTPServer(("127.0.0.1", 0), FTPHandler)
print(server.address[1], flush=True)
server.serve_forever()
