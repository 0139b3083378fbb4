"""sklad-delayproxy: what it refuses, what it forwards, and that it ends by itself.

Usage: python3 delayproxy_test.py PATH_TO_SKLAD_DELAYPROXY
"""
import os
import signal
import socket
import subprocess
import sys
import threading
import time
import unittest

PROXY = sys.argv.pop(1)
# How long a proxy that should end is given to do so: far beyond what it needs.
ENDING_SECONDS = 10


def echo_server():
    """A listener on loopback that sends back whatever each connection sends; its port."""
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen()

    def echo(connection):
        with connection:
            while data := connection.recv(65536):
                connection.sendall(data)

    def serve():
        while True:
            connection, _ = listener.accept()
            threading.Thread(target=echo, args=(connection,), daemon=True).start()

    threading.Thread(target=serve, daemon=True).start()
    return listener.getsockname()[1]


def start_proxy(*arguments):
    """A proxy in front of a new echo server, and the port it listens on."""
    proxy = subprocess.Popen([PROXY, "--to", f"127.0.0.1:{echo_server()}", *arguments], stdout=subprocess.PIPE)
    with proxy.stdout:
        return proxy, int(proxy.stdout.readline())


def receive(connection, size):
    data = b""
    while len(data) < size and (chunk := connection.recv(size - len(data))):
        data += chunk
    return data


def has_ended(pid):
    """Whether the process is gone or only waits to be reaped."""
    deadline = time.monotonic() + ENDING_SECONDS
    while time.monotonic() < deadline:
        try:
            with open(f"/proc/{pid}/stat") as stat:
                if stat.read().rsplit(")", 1)[1].split()[0] == "Z":
                    return True
        except FileNotFoundError:
            return True
        time.sleep(0.05)
    return False


class Refusals(unittest.TestCase):
    def test_refuses_what_is_not_loopback_or_out_of_bounds(self):
        cases = {
            "target elsewhere": ["--to", "10.0.0.1:5432", "--rtt", "10"],
            "target by name": ["--to", "localhost:5432", "--rtt", "10"],
            "target without a port": ["--to", "127.0.0.1", "--rtt", "10"],
            "listening on every address": ["--to", "127.0.0.1:5432", "--rtt", "10", "--listen", "0.0.0.0"],
            "no round trip given": ["--to", "127.0.0.1:5432"],
            "a negative round trip": ["--to", "127.0.0.1:5432", "--rtt", "-1"],
            "a lifetime beyond a day": ["--to", "127.0.0.1:5432", "--rtt", "10", "--lifetime", "86401"],
            "no connections allowed": ["--to", "127.0.0.1:5432", "--rtt", "10", "--max-connections", "0"],
        }
        for name, arguments in cases.items():
            with self.subTest(name):
                result = subprocess.run([PROXY, *arguments], capture_output=True, timeout=ENDING_SECONDS)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stdout, b"")
                self.assertIn(b"sklad-delayproxy:", result.stderr)


class Forwarding(unittest.TestCase):
    def setUp(self):
        self.proxy, self.port = start_proxy("--rtt", "100", "--max-connections", "1")
        self.addCleanup(self.proxy.wait)
        self.addCleanup(self.proxy.terminate)

    def test_bytes_come_back_in_order_no_sooner_than_a_round_trip(self):
        data = os.urandom(4 * 1024 * 1024)
        with socket.create_connection(("127.0.0.1", self.port)) as connection:
            started = time.monotonic()
            connection.sendall(b"ping")
            self.assertEqual(receive(connection, 4), b"ping")
            self.assertGreaterEqual(time.monotonic() - started, 0.1)
            threading.Thread(target=connection.sendall, args=(data,), daemon=True).start()
            self.assertEqual(receive(connection, len(data)), data)

    def test_a_connection_closed_with_bytes_on_their_way_frees_its_place(self):
        with socket.create_connection(("127.0.0.1", self.port)) as first:
            first.sendall(b"ping")
        deadline = time.monotonic() + ENDING_SECONDS
        while time.monotonic() < deadline:
            with socket.create_connection(("127.0.0.1", self.port)) as second:
                try:
                    second.sendall(b"ping")
                    if receive(second, 4) == b"ping":
                        return
                except ConnectionResetError:
                    time.sleep(0.05)
        self.fail("the first connection still holds the only place")

    def test_a_connection_beyond_the_cap_is_closed(self):
        with socket.create_connection(("127.0.0.1", self.port)) as first:
            first.sendall(b"ping")
            self.assertEqual(receive(first, 4), b"ping")
            with socket.create_connection(("127.0.0.1", self.port)) as second:
                second.settimeout(ENDING_SECONDS)
                self.assertEqual(second.recv(1), b"")


class Ending(unittest.TestCase):
    def test_ends_when_its_lifetime_is_over(self):
        proxy, _ = start_proxy("--rtt", "10", "--lifetime", "1")
        self.assertEqual(proxy.wait(timeout=ENDING_SECONDS), 0)

    def test_ends_with_the_process_that_started_it(self):
        starter = subprocess.run(
            ["bash", "-c", f'"{PROXY}" --to 127.0.0.1:{echo_server()} --rtt 10 >/dev/null 2>&1 & echo $!; sleep 0.2'],
            capture_output=True, text=True, timeout=ENDING_SECONDS)
        pid = int(starter.stdout)
        ended = has_ended(pid)
        if not ended:
            os.kill(pid, signal.SIGTERM)
        self.assertTrue(ended)


if __name__ == "__main__":
    unittest.main()
