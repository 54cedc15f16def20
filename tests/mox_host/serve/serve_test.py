"""End to end through `mox-host serve`: a whole match driven over HTTP only, the event stream,
the refusals, hostile clients, and the ways the server stops. Usage: serve_test.py MOX_HOST [LOAD_PROGRAM]
(MOX_EMULATOR in the environment runs both through the emulator of a cross build)."""
import json
import os
import re
import signal
import socket
import stat
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from serve_fixture import SESSION, STATS, Served, command, msgpack, play_match, resource_event  # noqa: E402

MOX_HOST = None
LOAD = None
# Windows programs under Wine get no POSIX signals and have no /proc of their own to read.
WINDOWS = False


class MatchOverHttp(unittest.TestCase):
    def test_whole_match(self):
        served = Served(MOX_HOST)
        try:
            if not WINDOWS:
                self.assertEqual(stat.S_IMODE(os.stat(served.lockfile).st_mode), 0o600)
            self.assertEqual(served.lock["user"], "mox")
            self.assertEqual(len(served.secret), 64)
            self.assertEqual(served.lock["url"], f"http://127.0.0.1:{served.port}/")

            # The client's peers answer as the default scenario set them up.
            self.assertEqual(served.json("GET", "/mox-login/v1/session")["summonerId"], 42)
            served.json("GET", STATS, expect=404)

            events = play_match(served)
            stats = served.json("GET", STATS)
            self.assertEqual(stats["gameId"], 1234)
            self.assertEqual([t["isWinningTeam"] for t in stats["teams"]], [True, False])
            self.assertEqual([p["summonerName"] for p in stats["teams"][0]["players"]], ["Quillfeather", "苔の背"])

            # A report sent as MessagePack.
            complaint = {"gameId": 1234, "reportedSummonerId": 77, "offenses": "SPAM", "comment": ""}
            self.assertEqual(served.json("POST", "/mox-end-of-game/v2/player-complaints", msgpack(complaint),
                                         content_type="application/x-msgpack"), complaint)
            events.expect(lambda m: m["name"] == "OnJsonApiEvent" and m["payload"]["data"] == [77],
                          "the reported players published")
            self.assertEqual(served.json("GET", "/mox-end-of-game/v1/reported-players"), [77])

            # A platform message updates the published block.
            served.json("POST", "/host/v1/service-proxy/OnServiceProxyAsyncEvent",
                        {"serviceName": "teambuilder-draft", "methodName": "gameloopPlayerInfoV1",
                         "payload": json.dumps({"rerollDataBag": {"totalPoints": 250}})}, expect=204)
            update = events.expect(resource_event(STATS, "Update"), "the block updated")
            self.assertEqual(update["payload"]["data"]["rerollData"]["totalPoints"], 250)

            # A short load on the statistics block, with the plugin's memory the same after.
            if LOAD:
                result = subprocess.run(command(LOAD, "--lockfile", served.lockfile, "--requests", "2000",
                                                "--clients", "8", "--path", STATS),
                                        capture_output=True, text=True, timeout=120)
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

            served.json("POST", "/mox-end-of-game/v1/state/dismiss-stats", expect=204)
            events.expect(resource_event(STATS, "Delete"), "the block deleted")
            self.assertEqual(served.json("GET", STATS, expect=404),
                             {"status": 404, "message": "No end of game stats available."})

            transcript = served.transcript()
            self.assertTrue(any(r["kind"] == "request" and "GAMEFLOW_EVENT.STATS_DISMISSED" in r["body"]
                                for r in transcript))
            self.assertTrue(any(r["kind"] == "call" and r["path"] == STATS for r in transcript))

            # A merge patch's null removes a key; peer resources go away too; what is neither a
            # function nor a resource is 404.
            self.assertEqual(served.json("PATCH", SESSION, {"gameData": None, "phase": "Lobby"}),
                             {"gameClient": {"running": False}, "phase": "Lobby"})
            served.json("DELETE", SESSION, expect=204)
            served.json("GET", SESSION, expect=404)
            served.json("GET", "/mox-nothing/v1/here", expect=404)
            served.json("DELETE", STATS, expect=405)
            served.json("POST", "/host/v1/unknown", expect=404)

            memory = served.json("GET", "/host/v1/memory")
            self.assertGreater(memory["bytesInUse"], 0)

            self.assertEqual(served.stop(), 0, served.stderr)
            events.ended.wait(10)
            self.assertTrue(events.ended.is_set(), "the event stream ends with the server")
            self.assertFalse(os.path.exists(served.lockfile))
        finally:
            if served.process.poll() is None:
                served.process.kill()


class Refusals(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.served = Served(MOX_HOST)
        cls.served.json("PUT", SESSION, {"phase": "Lobby"})

    @classmethod
    def tearDownClass(cls):
        assert cls.served.stop() == 0, cls.served.stderr

    def test_refused_requests_change_nothing(self):
        served = self.served
        wrong = "0" * 64
        complaints = "/mox-end-of-game/v2/player-complaints"
        too_big = b"[" + b"1," * (1024 * 1024 // 2) + b"1]"
        cases = [
            # (what, method, path, body, content type, headers, status, text in the answer)
            ("no secret", "PUT", SESSION, {"phase": "X"}, None, {}, 401, "Authentication required"),
            ("wrong bearer", "PUT", SESSION, {"phase": "X"}, None, {"Authorization": "Bearer " + wrong}, 401, ""),
            ("secret's prefix", "PUT", SESSION, {"phase": "X"}, None,
             {"Authorization": "Bearer " + served.secret[:32]}, 401, ""),
            ("wrong password", "PUT", SESSION, {"phase": "X"}, None, served.basic(password=wrong), 401, ""),
            ("wrong user", "PUT", SESSION, {"phase": "X"}, None, served.basic(user="admin"), 401, ""),
            ("wrong cookie", "GET", "/", None, None, {"Cookie": "a=1; mox-host-session=" + wrong}, 401, ""),
            ("the secret as the cookie", "GET", "/", None, None, {"Cookie": "mox-host-session=" + served.secret},
             401, ""),
            ("wrong sign-in code", "GET", "/?token=" + wrong, None, None, {}, 401, "sign-in link"),
            ("the secret as a sign-in code", "GET", "/?token=" + served.secret, None, None, {}, 401, ""),
            ("oversized", "PUT", SESSION, too_big, "application/json", None, 413, "limited to 1048576 bytes"),
            ("malformed peer body", "PUT", SESSION, b"{\"phase\":", "application/json", None, 400, "offset"),
            ("peer body of no known type", "PUT", SESSION, b"phase=X", "application/x-www-form-urlencoded",
             None, 415, "Unsupported"),
            ("malformed LCDS body", "POST", "/host/v1/lcds/com.zarngames.platform.game.GameDTO", b"id: [1",
             "application/x-yaml", None, 400, "YAML"),
            ("malformed complaint", "POST", complaints, b"{\"gameId\":", "application/json", None, 400,
             "Couldn't deserialize JSON value for parameter 'complaint'"),
            ("MessagePack with bytes after it", "POST", complaints, msgpack({"gameId": 1}) + b"\x01",
             "application/x-msgpack", None, 400, "Extra MessgePack data found in body"),
            # A form's fields are no query arguments: the body goes to the plugin as sent.
            ("complaint as a form", "POST", complaints, b"gameId=1", "application/x-www-form-urlencoded", None,
             400, "Unsupported body content type"),
            ("undeclared query argument", "GET", "/mox-end-of-game/v1/reported-players?limit=3", None, None, None,
             400, "Unknown argument 'limit'"),
        ]
        for what, method, path, body, content_type, headers, status, text in cases:
            with self.subTest(what):
                before = len(served.transcript())
                got, _, data = served.request(method, path, body, content_type, headers)
                self.assertEqual(got, status, data[:200])
                self.assertIn(text, data.decode(errors="replace"))
                self.assertNotIn(served.secret, data.decode(errors="replace"))
                # A refused request may at most be a failed call of the plugin: nothing is
                # delivered, published or requested.
                happened = served.transcript()[before:]
                if status in (401, 413):
                    self.assertEqual(happened, [])
                self.assertEqual([r for r in happened if r["kind"] != "call"], [])
        self.assertEqual(served.json("GET", SESSION), {"phase": "Lobby"})

    def test_right_credentials_each_way(self):
        served = self.served
        for what, headers in [("bearer", served.bearer()), ("basic", served.basic()),
                              ("bearer, scheme in lower case", {"Authorization": "bearer " + served.secret})]:
            with self.subTest(what):
                self.assertEqual(served.request("GET", SESSION, headers=headers)[0], 200)

    def test_page_signs_in_once_with_a_session_cookie(self):
        served = self.served
        link = served.sign_in_link()
        self.assertTrue(link.startswith(f"http://127.0.0.1:{served.port}/?token="), link)
        target = link[len(f"http://127.0.0.1:{served.port}"):]
        status, headers, _ = served.request("GET", target, headers={})
        self.assertEqual(status, 303)
        # The page and its cookie live under a path of this run's own, which no other server knows.
        prefix = headers["Location"][:-1]
        self.assertRegex(headers["Location"], "^/page-[0-9a-f]{32}/$")
        cookie = headers["Set-Cookie"]
        for attribute in ("HttpOnly", "SameSite=Strict", f"Path={prefix}/", "Max-Age=28800"):
            self.assertIn(attribute, cookie.split("; "))
        self.assertNotIn(served.secret, cookie)
        pair = cookie.split(";")[0]
        self.assertEqual(served.request("GET", target, headers={})[0], 401, "the link works once")

        status, headers, page = served.request("GET", prefix + "/", headers={"Cookie": "a=1; " + pair + "; b=2"})
        self.assertEqual(status, 200)
        self.assertTrue(headers["Content-Type"].startswith("text/html"))
        policy = headers["Content-Security-Policy"].split("; ")
        nonce = re.search(rb'<script nonce="([0-9a-f]{32})">', page).group(1).decode()
        for directive in ("default-src 'none'", f"script-src 'nonce-{nonce}'", f"style-src 'nonce-{nonce}'",
                          "connect-src 'self'", "base-uri 'none'", "form-action 'none'", "frame-ancestors 'none'"):
            self.assertIn(directive, policy)
        self.assertNotIn(nonce.encode(), served.request("GET", prefix + "/", headers={"Cookie": pair})[2],
                         "a nonce serves one answer")
        self.assertEqual(headers["X-Content-Type-Options"], "nosniff")
        self.assertIn(b'"host/v1/events"', page)
        self.assertIn(b"X-Mox-Host-Page", page)
        # Every other answer is no document that could run anything.
        self.assertEqual(served.request("GET", SESSION)[1]["Content-Security-Policy"], "default-src 'none'; sandbox")
        # The page's own change is taken; it shows where it comes from.
        page_origin = {"Cookie": pair, "Sec-Fetch-Site": "same-origin", "Origin": f"http://127.0.0.1:{served.port}"}
        status, _, _ = served.request("PUT", prefix + SESSION, {"phase": "Lobby"}, headers=page_origin)
        self.assertEqual(status, 200)
        # The cookie opens nothing outside the page's path, where browsers do not send it anyway.
        self.assertEqual(served.request("GET", SESSION, headers={"Cookie": pair})[0], 401)
        # Signing out ends the session: the same cookie is refused from then on.
        status, headers, _ = served.request("POST", prefix + "/host/v1/sign-out", headers=page_origin)
        self.assertEqual(status, 204)
        self.assertIn("Max-Age=0", headers["Set-Cookie"].split("; "))
        self.assertEqual(served.request("GET", prefix + SESSION, headers={"Cookie": pair})[0], 401)

    def test_listens_on_its_address_only(self):
        # Bound to 127.0.0.1 alone: another address of the machine (here another loopback one,
        # the only kind a test may reach) finds no server.
        with self.assertRaises(ConnectionRefusedError):
            socket.create_connection(("127.0.0.2", self.served.port), timeout=5).close()


def http_head(served, method, path, headers=(), host=None):
    lines = [f"{method} {path} HTTP/1.1", f"Host: {host or f'127.0.0.1:{served.port}'}", *headers]
    return ("\r\n".join(lines) + "\r\n\r\n").encode()


def responses_in(data):
    return data.count(b"HTTP/1.1 ")


class HostileClients(unittest.TestCase):
    """Each row attacks the server as a hostile local program or web page would; every attack is
    refused or bounded, and a legitimate client is answered promptly throughout."""

    @classmethod
    def setUpClass(cls):
        cls.served = Served(MOX_HOST)
        cls.served.json("PUT", SESSION, {"phase": "Lobby"})
        cls.start_memory = cls.served.memory_kb()
        cls.legitimate = LegitimateClient(cls.served)

    @classmethod
    def tearDownClass(cls):
        cls.legitimate.stop()
        peak = cls.served.memory_kb()
        assert cls.served.stop() == 0, cls.served.stderr
        if cls.start_memory and peak:
            print(f"\nserve's memory: {cls.start_memory[0]} KiB at start, peak {peak[1]} KiB "
                  f"over all hostile clients; the legitimate client's slowest answer "
                  f"{cls.legitimate.slowest:.3f} s in {cls.legitimate.answered} requests", file=sys.stderr)
            assert peak[1] - cls.start_memory[0] < 200 * 1024, (cls.start_memory, peak)
        # Every read answered (a client that waits 30 s counts as failed); how fast depends on the
        # machine and the sanitizers, so it is reported above rather than bounded.
        assert cls.legitimate.failures == [], cls.legitimate.failures[:5]

    def assert_unchanged(self):
        self.assertEqual(self.served.json("GET", SESSION), {"phase": "Lobby"})
        self.assertIsNone(self.served.process.poll())

    def test_endless_header_lines_are_cut_off(self):
        served = self.served

        # Far beyond any socket buffer: only a server that keeps reading takes it all.
        endless = 256 * 1024 * 1024

        def attack(results):
            with socket.create_connection((served.address, served.port), timeout=15) as connection:
                connection.sendall(http_head(served, "GET", "/")[:-2])
                line = b"X-Padding: " + b"a" * 4000 + b"\r\n"
                sent = 0
                try:
                    while sent < endless:
                        connection.sendall(line)
                        sent += len(line)
                except OSError:
                    pass
                answer = b""
                try:
                    answer = connection.recv(4096)
                except OSError:
                    pass
                results.append((sent, answer))

        results = []
        threads = [threading.Thread(target=attack, args=(results,)) for _ in range(4)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join(60)
        self.assertEqual(len(results), 4)
        for sent, answer in results:
            self.assertLess(sent, endless, "the server kept reading")
            self.assertTrue(answer == b"" or answer.startswith(b"HTTP/1.1 431"), answer[:100])
        # Many short fields: the count is capped too.
        many = served.raw(http_head(served, "GET", SESSION, [f"X-{i}: 1" for i in range(100)]))
        self.assertTrue(many.startswith(b"HTTP/1.1 431"), many[:100])
        self.assert_unchanged()

    def test_slow_clients_hold_no_one_up_and_are_cut_at_the_deadline(self):
        served = self.served
        sockets = [socket.create_connection((served.address, served.port), timeout=30) for _ in range(16)]
        request = http_head(served, "GET", SESSION)
        started = time.time()
        closed_at = {}
        for i in range(len(request)):
            for number, connection in enumerate(sockets):
                if number in closed_at:
                    continue
                try:
                    connection.sendall(request[i:i + 1])
                except OSError:
                    closed_at[number] = time.time() - started
            if len(closed_at) == len(sockets) or time.time() - started > 20:
                break
            time.sleep(0.5)
        ended = time.time()
        for connection in sockets:
            connection.close()
        # One deadline for the whole request, not one per byte: 10 s, whatever trickles in.
        self.assertEqual(len(closed_at), 16, closed_at)
        self.assertLess(max(closed_at.values()), 15, closed_at)
        # Others were answered while the slow ones held their connections, not only after.
        self.assertGreaterEqual(self.legitimate.answered_between(started, ended), 3)
        self.assert_unchanged()

    def test_a_full_server_makes_room_by_closing_the_longest_idle_connection(self):
        served = self.served
        held = []
        try:
            for _ in range(80):
                held.append(socket.create_connection((served.address, served.port), timeout=10))
                time.sleep(0.005)
            # The cap is 64: the first ones held have been closed to make room for the later ones.
            time.sleep(0.3)
            self.assertEqual(held[0].recv(10), b"")
            # The later ones stay open: each is answered, long before the request deadline could close it.
            for number in (63, 78):
                held[number].sendall(http_head(served, "GET", SESSION, [f"Authorization: Bearer {served.secret}"]))
                self.assertEqual(held[number].makefile("rb").read(12), b"HTTP/1.1 200", number)
            self.assertEqual(served.request("GET", SESSION)[0], 200)
        finally:
            for connection in held:
                connection.close()

    def test_same_site_pages_cannot_change_anything_with_the_cookie(self):
        served = self.served
        # Even a page that knows the prefix (which it cannot learn) changes nothing.
        prefix, cookie, _ = served.sign_in()
        other = "http://127.0.0.1:9"
        forged = [
            # (what, method, path, headers besides the cookie)
            ("no-cors PUT from another port", "PUT", SESSION, {"Origin": other, "Sec-Fetch-Site": "same-site"}),
            ("a form's POST of shutdown", "POST", "/host/v1/shutdown",
             {"Origin": other, "Sec-Fetch-Site": "same-site", "Content-Type": "application/x-www-form-urlencoded"}),
            ("a dismiss from another origin", "POST", "/mox-end-of-game/v1/state/dismiss-stats", {"Origin": other}),
            ("a server message with no sign of its origin", "POST",
             "/host/v1/lcds/com.zarngames.platform.game.GameDTO", {}),
            ("the page's header with another site's metadata", "PUT", SESSION,
             {"X-Mox-Host-Page": "1", "Sec-Fetch-Site": "cross-site"}),
        ]
        for what, method, path, headers in forged:
            with self.subTest(what):
                before = len(served.transcript())
                status, _, data = served.request(method, prefix + path,
                                                 {"phase": "Hijacked"} if method == "PUT" else b"{}",
                                                 "application/json", {"Cookie": cookie, **headers})
                self.assertEqual(status, 403, data[:200])
                self.assertEqual(served.transcript()[before:], [])
        # Reading with the cookie and no sign of another site stays possible.
        self.assertEqual(served.request("GET", prefix + SESSION, headers={"Cookie": cookie})[0], 200)
        self.assert_unchanged()

    def test_other_sites_read_nothing_with_the_cookie(self):
        served = self.served
        prefix, cookie, _ = served.sign_in()
        for site in ("same-site", "cross-site"):
            for what, method, path, mode, status in [
                    # (what, method, path under the prefix, Sec-Fetch-Mode, status)
                    ("an event stream", "GET", "/host/v1/events", "cors", 403),
                    ("the transcript", "GET", "/host/v1/transcript", "no-cors", 403),
                    ("a read", "GET", SESSION, "cors", 403),
                    ("a HEAD", "HEAD", SESSION, "no-cors", 403),
                    ("the page, fetched", "GET", "/", "cors", 403),
                    # A link to the page followed from elsewhere shows it; it then reads for itself.
                    ("the page, navigated to", "GET", "/", "navigate", 200)]:
                with self.subTest(f"{what} from a {site} page"):
                    headers = {"Cookie": cookie, "Sec-Fetch-Site": site, "Sec-Fetch-Mode": mode}
                    self.assertEqual(served.request(method, prefix + path, headers=headers)[0], status)
        # Eight streams from another site would have locked the page out: all are refused, and
        # the page's own still opens.
        for _ in range(9):
            refused = served.raw(http_head(served, "GET", prefix + "/host/v1/events",
                                           [f"Cookie: {cookie}", "Sec-Fetch-Site: same-site"]), seconds=5)
            self.assertTrue(refused.startswith(b"HTTP/1.1 403"), refused[:100])
        with socket.create_connection((served.address, served.port), timeout=15) as stream:
            stream.sendall(http_head(served, "GET", prefix + "/host/v1/events",
                                     [f"Cookie: {cookie}", "Sec-Fetch-Site: same-origin"]))
            self.assertTrue(stream.recv(4096).startswith(b"HTTP/1.1 200"))

    def test_names_of_other_hosts_are_refused(self):
        served = self.served
        for host in ("attacker.example:%d" % served.port, "127.0.0.1:1", "127.0.0.1"):
            with self.subTest(host):
                answer = served.raw(http_head(served, "GET", SESSION, [f"Authorization: Bearer {served.secret}"],
                                              host=host))
                self.assertTrue(answer.startswith(b"HTTP/1.1 421"), answer[:100])
        self.assert_unchanged()

    def test_bodies_come_with_one_content_length_or_not_at_all(self):
        served = self.served
        auth = f"Authorization: Bearer {served.secret}"
        smuggled = http_head(served, "PUT", SESSION, [auth, "Content-Type: application/json",
                                                      "Content-Length: 22"]) + b'{"phase": "Smuggled!"}'
        cases = [
            # (what, bytes sent, status of the one answer)
            ("chunked", http_head(served, "PUT", SESSION, [auth, "Transfer-Encoding: chunked"])
             + b"5\r\n{\"a\":\r\n0\r\n\r\n", 411),
            ("no Content-Length, then a half-close", http_head(served, "PUT", SESSION, [auth]) + b'{"phase":"X"}', 411),
            ("gzip", http_head(served, "PUT", SESSION, [auth, "Content-Encoding: gzip", "Content-Length: 4"])
             + b"\x1f\x8b\x08\x00", 415),
            ("Content-Length and Transfer-Encoding",
             http_head(served, "PUT", SESSION, [auth, "Content-Length: %d" % len(smuggled), "Transfer-Encoding: chunked"])
             + smuggled, 400),
            ("two Content-Lengths",
             http_head(served, "PUT", SESSION, [auth, "Content-Length: 0", "Content-Length: %d" % len(smuggled)])
             + smuggled, 400),
            ("a body on GET", http_head(served, "GET", SESSION, [auth, "Content-Length: %d" % len(smuggled)])
             + smuggled, 400),
            ("a body left unread after 401", http_head(served, "PUT", SESSION, ["Content-Length: %d" % len(smuggled)])
             + smuggled, 401),
            ("too long", http_head(served, "PUT", SESSION, [auth, "Content-Length: 1048577"]) + b"[", 413),
        ]
        for what, data, status in cases:
            with self.subTest(what):
                if what.endswith("half-close"):
                    with socket.create_connection((served.address, served.port), timeout=15) as connection:
                        connection.sendall(data)
                        connection.shutdown(socket.SHUT_WR)
                        answer = connection.recv(65536)
                else:
                    answer = served.raw(data)
                self.assertTrue(answer.startswith(b"HTTP/1.1 %d" % status), answer[:200])
                # One answer, then the connection is closed: what follows is never a request.
                self.assertEqual(responses_in(answer), 1, answer[:400])
        self.assert_unchanged()

    def test_ranges_are_ignored_and_nothing_is_multiplied(self):
        served = self.served
        ranges = "Range: bytes=" + ",".join(["0-"] * 1000)
        whole = served.request("GET", "/host/v1/transcript")[2]
        status, headers, body = served.request("GET", "/host/v1/transcript",
                                               headers={**served.bearer(), "Range": ranges[7:]})
        self.assertEqual(status, 200)
        self.assertLessEqual(len(body), len(whole) + 64 * 1024)
        refused = served.raw(http_head(served, "GET", "/host/v1/transcript", [ranges]))
        self.assertTrue(refused.startswith(b"HTTP/1.1 401"), refused[:100])
        self.assertLess(len(refused), 2048)

    def test_refused_connections_held_open_give_way(self):
        served = self.served
        refused = http_head(served, "GET", SESSION)
        started = time.time()
        stop = started + 8

        def attacker():
            # One refused request a connection, which is then held open; 80 of them, renewed.
            while time.time() < stop:
                try:
                    with socket.create_connection((served.address, served.port), timeout=5) as connection:
                        connection.sendall(refused)
                        time.sleep(2)
                except OSError:
                    time.sleep(0.05)

        attackers = [threading.Thread(target=attacker) for _ in range(80)]
        for thread in attackers:
            thread.start()
        for thread in attackers:
            thread.join(30)
        self.legitimate.report("80 refused connections held open 2 s each", started, time.time())
        self.assert_unchanged()

    def test_wrong_sign_in_codes_pipelined_on_connections_that_never_read(self):
        served = self.served
        burst = http_head(served, "GET", "/?token=" + "0" * 64) * 20000
        answers = []
        started = time.time()

        def attacker():
            # Until the legitimate client has tried a few times: counted, not timed, so that the
            # sanitizers' slower server does not take more connections (and memory) than another.
            while self.legitimate.tried_between(started, time.time()) < 8 and time.time() - started < 120:
                with socket.create_connection((served.address, served.port), timeout=15) as connection:
                    try:
                        connection.sendall(burst)
                    except OSError:
                        pass  # closed by the server, as it should be
                    received = b""
                    try:
                        while chunk := connection.recv(65536):
                            received += chunk
                    except OSError:
                        pass
                    answers.append(received)

        attackers = [threading.Thread(target=attacker) for _ in range(64)]
        for thread in attackers:
            thread.start()
        for thread in attackers:
            thread.join(60)
        self.legitimate.report("20,000 wrong sign-in codes pipelined on each of 64 connections", started,
                               time.time())
        self.assertGreaterEqual(len(answers), 64)
        # The first wrong code ends its connection: nothing after it is answered.
        self.assertLessEqual(max(responses_in(answer) for answer in answers), 1)
        self.assert_unchanged()

    def test_streams_closed_by_their_clients_free_their_slots_at_once(self):
        served = self.served
        opening = http_head(served, "GET", "/host/v1/events", [f"Authorization: Bearer {served.secret}"])

        def open_stream():
            connection = socket.create_connection((served.address, served.port), timeout=15)
            connection.sendall(opening)
            return connection, connection.recv(4096)

        streams = [open_stream() for _ in range(8)]
        self.assertTrue(all(head.startswith(b"HTTP/1.1 200") for _, head in streams))
        ninth, head = open_stream()
        ninth.close()
        self.assertTrue(head.startswith(b"HTTP/1.1 503"), "only 8 streams at once")
        for connection, _ in streams:
            connection.close()
        closed = time.time()
        # The heartbeat comes every 10 s: a server that noticed the clients' going only by writing
        # to them would refuse for that long.
        while True:
            ninth, head = open_stream()
            ninth.close()
            if head.startswith(b"HTTP/1.1 200"):
                break
            self.assertLess(time.time() - closed, 5, head[:100])
            time.sleep(0.05)
        print(f"\na 9th stream opened {time.time() - closed:.2f} s after 8 were closed by their clients",
              file=sys.stderr)

    def test_the_cookie_reaches_no_other_server(self):
        served = self.served
        # Browsers send 127.0.0.1's cookies to every port, but only below the cookie's path: a path
        # of this run's own, with 128 random bits, which another server cannot know.
        prefix, cookie, set_cookie = served.sign_in()
        self.assertRegex(prefix, "^/page-[0-9a-f]{32}$")
        self.assertIn(f"Path={prefix}/", set_cookie.split("; "))
        # Outside the path the cookie opens nothing, however the request shows the page's origin.
        page_origin = {"Cookie": cookie, "Sec-Fetch-Site": "same-origin", "Origin": f"http://127.0.0.1:{served.port}"}
        for method, path in [("GET", SESSION), ("POST", "/host/v1/sign-in"), ("POST", "/host/v1/shutdown"),
                             ("GET", "/host/v1/events"), ("GET", "/")]:
            with self.subTest(f"{method} {path}"):
                self.assertEqual(served.request(method, path, headers=page_origin)[0], 401)
        self.assert_unchanged()

    def test_yaml_aliases_of_a_long_string_are_refused(self):
        served = self.served
        # About 80 KB that would expand to 260 MB.
        body = ("a: &s " + "x" * 65536 + "\nb: [" + ", ".join(["*s"] * 4000) + "]\n").encode()
        before = served.memory_kb()
        for what, method, path in [("a peer resource", "PUT", "/mox-nothing/v1/aliases"),
                                   ("a function of the plugin", "POST", "/mox-end-of-game/v2/player-complaints")]:
            with self.subTest(what):
                status, _, data = served.request(method, path, body, "application/x-yaml")
                self.assertEqual(status, 400, data[:300])
                self.assertIn(b"Anchors and aliases copy more than 4194304 bytes of text", data)
        after = served.memory_kb()
        if before and after:
            print(f"\nYAML aliases: serve's peak memory {before[1]} KiB before, {after[1]} KiB after", file=sys.stderr)
            self.assertLess(after[1] - before[0], 64 * 1024, (before, after))
        served.json("GET", "/mox-nothing/v1/aliases", expect=404)

    def test_a_patch_of_many_small_objects_costs_about_its_size(self):
        served = self.served
        served.json("PUT", "/mox-nothing/v1/patched", {"keep": 1})
        digits = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
        keys = (digits[i // 3844] + digits[i // 62 % 62] + digits[i % 62] for i in range(100000))
        patch = "{" + ",".join(f'"{key}":{{}}' for key in keys) + "}"
        self.assertLess(len(patch), 1024 * 1024)
        before = served.memory_kb()
        merged = served.json("PATCH", "/mox-nothing/v1/patched", patch.encode(), content_type="application/json")
        self.assertEqual(len(merged), 100001)
        after = served.memory_kb()
        if before and after:
            self.assertLess(after[1] - before[0], 100 * 1024, (before, after))
        served.json("DELETE", "/mox-nothing/v1/patched", expect=204)


class ClientsThatReadNothing(unittest.TestCase):
    """Clients with the secret that read none of their answers: the system's buffers of each take a
    few megabytes before the server's writes wait, and from then on a second later each gives way
    to a client that reads. A server of its own, since filling those buffers takes memory that the
    sanitizers keep for a while."""

    def test_they_give_way_once_their_writes_wait(self):
        served = Served(MOX_HOST)
        stalled = []
        try:
            served.json("PUT", SESSION, {"phase": "Lobby"})
            big = "/mox-nothing/v1/big"
            served.json("PUT", big, {"text": "x" * (512 * 1024)})
            pipelined = http_head(served, "GET", big, [f"Authorization: Bearer {served.secret}"]) * 32
            for _ in range(64):
                connection = socket.create_connection((served.address, served.port), timeout=15)
                connection.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
                stalled.append(connection)
                try:
                    connection.sendall(pipelined)
                except OSError:
                    pass
            # Until their buffers are full the server is busy writing to them all (503).
            filling = time.time()
            while served.request("GET", SESSION)[0] != 200:
                self.assertLess(time.time() - filling, 120, "the clients that read nothing never gave way")
                time.sleep(0.2)
            print(f"\nthe buffers of 64 clients that read nothing filled in {time.time() - filling:.1f} s",
                  file=sys.stderr)
            # Under the sanitizers the loop still writes answers to those whose buffers are not yet
            # full: reads are counted, not timed.
            legitimate = LegitimateClient(served)
            started = time.time()
            while len(legitimate.tries) < 20 and time.time() - started < 120:
                time.sleep(0.1)
            legitimate.stop()
            legitimate.report("64 clients that read none of their answers", started, time.time())
            self.assertEqual(legitimate.failures, [])
        finally:
            for connection in stalled:
                connection.close()
            self.assertEqual(served.stop(), 0, served.stderr)


class LegitimateClient:
    """Reads the session every 50 ms on fresh connections while the attacks run."""

    def __init__(self, served):
        self.served = served
        self.failures = []
        self.slowest = 0.0
        self.answered = 0
        self.answers = []  # (sent, answered) times of the successful reads
        self.tries = []  # (sent, ended) times of every read
        self.running = True
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        while self.running:
            started = time.time()
            try:
                status, _, _ = self.served.request("GET", SESSION)
                if status != 200:
                    self.failures.append(status)
                else:
                    self.answers.append((started, time.time()))
            except OSError as error:
                self.failures.append(repr(error))
            self.slowest = max(self.slowest, time.time() - started)
            self.tries.append((started, time.time()))
            self.answered += 1
            time.sleep(0.05)

    def answered_between(self, start, end):
        return sum(1 for sent, answered in list(self.answers) if sent >= start and answered <= end)

    def tried_between(self, start, end):
        return sum(1 for sent, ended in list(self.tries) if sent >= start and ended <= end)

    def report(self, what, start, end):
        """Asserts that every read sent between `start` and `end` was answered; reports the counts."""
        answered, tried = self.answered_between(start, end), self.tried_between(start, end)
        print(f"\n{what}: the legitimate client was answered {answered} times of {tried} in {end - start:.1f} s",
              file=sys.stderr)
        assert answered == tried and answered >= 3, (what, answered, tried)

    def stop(self):
        self.running = False
        self.thread.join(30)


class Stopping(unittest.TestCase):
    def test_signals_stop_cleanly_whatever_the_clients_do(self):
        if WINDOWS:
            self.skipTest("no POSIX signals for a Windows program")
        for signal_number in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(signal.Signals(signal_number).name):
                served = Served(MOX_HOST)
                slow = [socket.create_connection((served.address, served.port), timeout=30) for _ in range(16)]
                for connection in slow:
                    connection.sendall(b"GET / HTTP/1.1\r\nHo")
                events = served.events()
                started = time.time()
                self.assertEqual(served.stop(signal_number), 0, served.stderr)
                self.assertLess(time.time() - started, 5)
                self.assertFalse(os.path.exists(served.lockfile))
                self.assertIn("stopped", served.stdout)
                for connection in slow:
                    connection.close()
                events.ended.wait(5)

    def test_listen_address(self):
        served = Served(MOX_HOST, "--listen", "127.0.0.2")
        self.assertEqual(served.stop(), 0)
        self.assertNotIn("warning", served.stderr)
        result = subprocess.run(command(MOX_HOST, "serve", "--listen", "not-an-address", "--lockfile",
                                        "/nonexistent/lock"), capture_output=True, text=True, timeout=60)
        self.assertEqual(result.returncode, 2)
        self.assertIn("--listen needs an IP address", result.stderr)

    def test_port_and_lockfile_belong_to_one_server(self):
        first = Served(MOX_HOST)
        try:
            taken = subprocess.run(command(MOX_HOST, "serve", "--port", str(first.port), "--lockfile",
                                           os.path.join(first.folder, "other")),
                                   capture_output=True, text=True, timeout=60)
            self.assertEqual(taken.returncode, 2, taken.stderr)
            self.assertIn(f"port {first.port} of 127.0.0.1 is taken", taken.stderr)

            with open(first.lockfile) as file:
                mine = file.read()
            second = subprocess.run(command(MOX_HOST, "serve", "--lockfile", first.lockfile),
                                    capture_output=True, text=True, timeout=60)
            self.assertEqual(second.returncode, 2, second.stderr)
            self.assertIn("belongs to a running mox-host serve", second.stderr)
            with open(first.lockfile) as file:
                self.assertEqual(file.read(), mine)

            # Another run's file at the path is not this run's to remove.
            os.remove(first.lockfile)
            with open(first.lockfile, "w") as file:
                file.write("pid=1\nport=1\n")
            self.assertEqual(first.stop(), 0, first.stderr)
            self.assertTrue(os.path.exists(first.lockfile))
        finally:
            if first.process.poll() is None:
                first.process.kill()

    def test_a_lockfile_left_by_a_run_that_is_gone_is_replaced(self):
        path = os.path.join(tempfile.mkdtemp(prefix="mox-stale-"), "lock")
        with open(path, "w") as file:
            file.write("pid=999999999\nport=1\nsecret=old\n")
        served = Served(MOX_HOST, lockfile=path)
        self.assertNotEqual(served.secret, "old")
        self.assertEqual(served.stop(), 0, served.stderr)
        self.assertFalse(os.path.exists(path))


if __name__ == "__main__":
    MOX_HOST = sys.argv[1]
    LOAD = sys.argv[2] if len(sys.argv) > 2 else None
    WINDOWS = MOX_HOST.endswith(".exe")
    unittest.main(argv=sys.argv[:1], verbosity=2)
