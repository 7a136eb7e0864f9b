#!/usr/bin/env python3
"""A scripted FTP server on the loopback address for the client's tests.

Usage: ftp_script_server.py SCENARIO PAYLOAD_FILE

Binds 127.0.0.1 on a port the system chooses, prints that port on its own
line, serves one control connection with fixed replies that the scenario
varies, and ends by itself after LIMIT seconds at the latest.  Every command
line it receives is printed as "cmd <line>"; at its end it prints
"decoy <n>", the number of connections that its listener on 127.0.0.2 saw.
Scenarios: happy, pasv_elsewhere, retr550, abort426, cutreply, silent,
port_stranger, refuse_pwd_quit (PWD and QUIT answered 550 and 500);
endless_line, endless_lines and slow_lines greet with a reply that never ends
(one line without a line end, continuation lines as fast as the client reads
them, or one continuation line every 0.1 s); endless_120 and slow_120 never
greet, answering "120 ready in n minutes" for ever (as fast as the client
reads, or once a second).  Only loopback addresses are ever used.
"""
import os
import signal
import socket
import sys
import threading
import time

LIMIT = 20
scenario = sys.argv[1]
with open(sys.argv[2], "rb") as f:
    payload = f.read()
decoy_hits = 0
out_lock = threading.Lock()


def say(text):
    with out_lock:
        sys.stdout.write(text + "\n")
        sys.stdout.flush()


def finish(*_):
    say("decoy %d" % decoy_hits)
    os._exit(0)


signal.signal(signal.SIGALRM, finish)
signal.alarm(LIMIT)


def decoy_listener(sock):
    global decoy_hits
    while True:
        try:
            conn, _ = sock.accept()
        except OSError:
            return
        decoy_hits += 1
        conn.close()


control_listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
control_listener.bind(("127.0.0.1", 0))
control_listener.listen(1)
say(str(control_listener.getsockname()[1]))

conn, _ = control_listener.accept()
reader = conn.makefile("rb")
data_listener = None
port_target = None


def send(text):
    conn.sendall(text.encode() + b"\r\n")


def open_passive():
    """Listens on 127.0.0.1; under pasv_elsewhere a decoy listens on
    127.0.0.2 at the same port and the reply names the decoy."""
    global data_listener
    data_listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    data_listener.bind(("127.0.0.1", 0))
    data_listener.listen(1)
    port = data_listener.getsockname()[1]
    if scenario == "pasv_elsewhere":
        decoy = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        decoy.bind(("127.0.0.2", port))
        decoy.listen(1)
        threading.Thread(target=decoy_listener, args=(decoy,), daemon=True).start()
        send("227 =127,0,0,2,%d,%d" % (port >> 8, port & 255))
    else:
        send("227 Entering passive mode (127,0,0,1,%d,%d)." % (port >> 8, port & 255))


def active_connection(source):
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    sock.bind((source, 0))
    sock.connect(port_target)
    return sock


def retrieve():
    if scenario == "retr550":
        send("550 No such file or directory.")
        return
    if scenario == "cutreply":
        conn.sendall(b"15")
        conn.close()
        finish()
    if scenario == "silent":
        # No answer: wait for the client to give up and close the connection.
        while conn.recv(1024):
            pass
        finish()
    send("150 Opening BINARY mode data connection.")
    data, _ = data_listener.accept()
    if scenario == "abort426":
        data.sendall(payload[: len(payload) // 2])
        data.close()
        send("426 Connection closed; transfer aborted.")
        return
    data.sendall(payload)
    data.close()
    send("226 Transfer complete.")


def listing(verb):
    send("150 Here comes the directory listing.")
    if scenario == "port_stranger":
        stranger = active_connection("127.0.0.2")
        stranger.sendall(b"STRANGER DATA\r\n")
        stranger.close()
        return
    data = active_connection("127.0.0.1")
    if verb == "NLST":
        data.sendall(b"data.bin\r\nnotes.txt\r\n")
    else:
        data.sendall(b"-rw-r--r-- 1 ftp ftp 6 Jan 01 00:00 data.bin\r\n")
    data.close()
    send("226 Directory send OK.")


def store(name):
    """Takes the upload over an active-mode connection and prints its size
    and whether it equals the payload file."""
    send("150 Ok to send data.")
    data = active_connection("127.0.0.1")
    received = b""
    while True:
        chunk = data.recv(65536)
        if not chunk:
            break
        received += chunk
    data.close()
    say("stored %s %d %s" % (name, len(received), "same" if received == payload else "different"))
    send("226 Transfer complete.")


def endless_greeting():
    """Sends the never-ending greeting until the client hangs up."""
    try:
        if scenario in ("endless_120", "slow_120"):
            while True:
                conn.sendall(b"120 Service ready in 1 minutes.\r\n")
                if scenario == "slow_120":
                    time.sleep(1.0)
        conn.sendall(b"220-Welcome\r\n")
        if scenario == "endless_line":
            while True:
                conn.sendall(b"x" * 4096)
        while True:
            conn.sendall(b"220-more of the greeting\r\n")
            if scenario == "slow_lines":
                time.sleep(0.1)
    except OSError:
        pass
    finish()


if scenario in ("endless_line", "endless_lines", "slow_lines", "endless_120", "slow_120"):
    endless_greeting()
conn.sendall(b"220-Welcome to the scripted server\r\n"
             b"220-230 is not a code inside a multi-line reply\r\n"
             b" 220 nor is an indented line\r\n"
             b"220 Ready.\r\n")
while True:
    line = reader.readline()
    if not line:
        break
    text = line.decode("latin-1").rstrip("\r\n")
    say("cmd " + text)
    verb, _, arg = text.partition(" ")
    verb = verb.upper()
    if verb == "USER":
        send("331 Please specify the password.")
    elif verb == "PASS":
        send("230 Login successful.")
    elif verb == "CWD":
        send("250 Directory successfully changed.")
    elif verb == "TYPE":
        send("200 Switching to Binary mode.")
    elif verb == "PASV":
        open_passive()
    elif verb == "RETR":
        retrieve()
    elif verb == "PORT":
        numbers = [int(x) for x in arg.split(",")]
        port_target = (".".join(str(x) for x in numbers[:4]), numbers[4] * 256 + numbers[5])
        if not port_target[0].startswith("127."):
            send("500 Only loopback addresses here.")
            port_target = None
        else:
            send("200 PORT command successful.")
    elif verb in ("NLST", "LIST"):
        listing(verb)
    elif verb == "STOR":
        store(arg)
    elif verb == "PWD":
        if scenario == "refuse_pwd_quit":
            send("550 Permission denied.")
        else:
            send('257 "/pub/data" is the current directory')
    elif verb == "QUIT":
        send("500 Not now." if scenario == "refuse_pwd_quit" else "221 Goodbye.")
        break
    else:
        send("502 Command not implemented.")
conn.close()
finish()
