#!/usr/bin/env python3
"""How long orvanta-tlm listen takes to obey SIGTERM under a flood.

A server on 127.0.0.1 sends FRAMES KISS frames of 11 bytes between FENDs
(command byte and 10 data bytes: each one is logged, none decoded) as fast as
the station takes them. Once the daily log holds a quarter of the bytes sent,
the station gets SIGTERM; the script prints the time from the signal to the
end of the process, and the size of the daily log then.

    bench/listen_flood.py [PROGRAM] [FRAMES] [KISS_FILE]
                          (defaults: build/orvanta-tlm, 1000000, none)

With KISS_FILE (orvanta-gen kiss -n 1000 -o beacons.kss, say), its bytes are
sent over and over instead, FRAMES bytes' worth of 12-byte frames in all: the
station then decodes, prints and archives beacons as well.
"""
import os
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

program = sys.argv[1] if len(sys.argv) > 1 else "build/orvanta-tlm"
frames = int(sys.argv[2]) if len(sys.argv) > 2 else 1_000_000
frame = b"\xc0\x00" + b"0123456789"  # the next frame's FEND closes it
payload = frame * frames + b"\xc0"
if len(sys.argv) > 3:
    with open(sys.argv[3], "rb") as f:
        kiss = f.read()
    payload = kiss * (len(payload) // len(kiss) + 1)

server = socket.socket()
server.bind(("127.0.0.1", 0))
server.listen(1)
port = server.getsockname()[1]


def serve():
    conn, _ = server.accept()
    try:
        conn.sendall(payload)
        time.sleep(600)
    except OSError:
        pass


threading.Thread(target=serve, daemon=True).start()
with tempfile.TemporaryDirectory() as d:
    proc = subprocess.Popen(
        [program, "listen", "--server", "127.0.0.1", "--port", str(port), "--log-dir", d,
         "--archive", os.path.join(d, "a.sqlite")],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    log = None
    started = time.monotonic()
    while True:
        names = [n for n in os.listdir(d) if n.endswith("_tessik.kss")]
        if names and os.path.getsize(os.path.join(d, names[0])) >= len(payload) // 4:
            log = os.path.join(d, names[0])
            break
        if time.monotonic() - started > 600:
            sys.exit("the station logged too little")
        time.sleep(0.01)
    sent = time.monotonic()
    proc.send_signal(signal.SIGTERM)
    try:
        proc.wait(timeout=600)
    except subprocess.TimeoutExpired:
        proc.kill()
        sys.exit("no end within 600 s")
    took = time.monotonic() - sent
    print(f"{program}: {frames} frames; SIGTERM after {(sent - started):.2f} s, "
          f"ended {took * 1000:.0f} ms later (status {proc.returncode}); "
          f"log holds {os.path.getsize(log)} bytes")
