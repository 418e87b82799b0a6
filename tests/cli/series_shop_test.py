#!/usr/bin/env python3
"""vxprog series as a shop uses it, on the simulator's jig: the words a
series leaves to each pager, a plan from a spreadsheet, a dry run, and a log
that reads as one table and survives a full disk and a kill."""
import csv
import io
import os
import random
import re
import resource
import signal
import sys
import time
import unittest
import zlib

# The shared module is imported from the source tree, which the tests
# leave as they found it: no byte-code cache beside it.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cli_test as base  # noqa: E402  (takes the program's path from the arguments)
from cli_test import Bench, words_of, written_image  # noqa: E402
from series_test import HEADER, Operator, address  # noqa: E402

FIRST = 1234560
KEPT = [18, 58, 59, 60, 61, 62, 63]
NUMBERS = ["position", "address_a", "address_b", "address_c", "address_d", "words_written", "step_a", "step_b",
           "step_c", "step_d", "pagers"]


class ShopBench(Bench):
    def log(self, name="s.log"):
        """Every row of the log by csv.DictReader, each column checked for
        its kind."""
        with open(self.path(name), newline="") as f:
            text = f.read()
        self.assertTrue(text.endswith("\r\n"), "the log ends inside a row")
        reader = csv.DictReader(io.StringIO(text, newline=""))
        rows = list(reader)
        self.assertEqual(reader.fieldnames, HEADER)
        for n, r in enumerate(rows, 2):
            self.assertNotIn(None, r, "line %d is longer than the header" % n)
            self.assertNotIn(None, r.values(), "line %d is shorter than the header" % n)
            summary = r["outcome"] == "summary"
            for c in NUMBERS:
                empty_allowed = (summary and c in NUMBERS[:5]) or (c.startswith("step") and r["plan_crc32"])
                self.assertRegex(r[c], r"^(\d*)$" if empty_allowed else r"^\d+$", "line %d, %s" % (n, c))
            self.assertRegex(r["seconds"], r"^\d+\.\d$")
            self.assertRegex(r["time"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$")
            self.assertRegex(r["template_crc32"], r"^[0-9A-F]{8}$")
            self.assertIn(r["outcome"], ["written", "writing", "locked", "holds-address", "no-chip", "read-failed",
                                         "write-failed", "backup-failed", "do-low", "summary"])
        return rows

    def text(self, path):
        with open(path) as f:
            return f.read()

    def words(self, path):
        with open(path, "rb") as f:
            return words_of(f.read())

    def pagers(self, images, prefix="p"):
        paths = {}
        for k, w in images.items():
            paths[k] = self.put("%s%d.img" % (prefix, k), w)
        return paths



class Shop(ShopBench):
    def test_a_row_that_cannot_be_written_whole_is_taken_back_and_the_series_resumes(self):
        header = len(",".join(HEADER)) + 2
        # A disk that fills up in the middle of a row: the log may grow to
        # the header and a row and a half (a row is 150 bytes and more), so
        # that the limit falls in the outcome row of pager 1, written by
        # then. The log shows its write as never ended, also when it was
        # the series' last pager.
        limit = header + 220

        def full_disk():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))

        for count in (3, 1):
            with self.subTest(count=count):
                if os.path.exists(self.path("s.log")):
                    os.unlink(self.path("s.log"))
                paths = self.pagers({k: [0xFFFF] * 64 for k in range(1, count + 1)})
                args = ["--address-a", str(FIRST), "--count", str(count)]
                op = Operator(self, args + ["--log", "s.log"], paths, preexec=full_disk)
                self.assertEqual(op.status, 2, op.err)
                self.assertIn("the row was taken back, the log ends with the row before it", op.err)
                self.assertIn("pager 1 of %d is written, and its row is not in the log: the log shows its write as "
                              "never ended, and --resume asks for it again" % count, op.err)
                self.assertIn("0 of the series' %d pagers written as the log shows" % count, op.err)
                self.assertIn("go on with the same options and --resume s.log", op.err)
                self.assertNotIn("goes on", op.err)
                self.assertLess(os.path.getsize(self.path("s.log")), limit)
                rows = self.log()
                self.assertEqual([(r["position"], r["outcome"]) for r in rows], [("1", "writing")])
                op = Operator(self, args + ["--resume", "s.log"], paths)
                self.assertEqual(op.status, 0, op.err)
                self.assertIn("pager 1's write never ended (line 2 of the log)", op.err)
                self.assertIn("pager 1 of %d written (address A %d, 0 words)" % (count, FIRST), op.err)
                rows = self.log()
                self.assertEqual(sorted(r["position"] for r in rows if r["outcome"] == "written"),
                                 [str(k) for k in range(1, count + 1)])
                for k in range(1, count + 1):
                    self.assertEqual(address(self.words(paths[k]), "A"), FIRST + 8 * (k - 1))

    def plan_file(self, text):
        with open(self.path("plan.csv"), "wb") as f:
            f.write(text)
        return self.path("plan.csv")

    SHOP_PLAN = ("\ufeffaddress_a;address_b (shared);frequency;message\r\n"
                 "1000000;2000000;439,9875;\"SHOP; DESK|ONE\"\r\n"
                 "1000008;2000000;;\r\n"
                 "1000100;2000008;440;\r\n"
                 ";;;\r\n").encode()

    def test_a_plan_from_a_spreadsheet_gives_each_pager_its_row_and_a_changed_plan_is_refused(self):
        plan = self.plan_file(self.SHOP_PLAN)
        paths = self.pagers({k: [0xFFFF] * 64 for k in (1, 2, 3)})
        op = Operator(self, ["--plan", plan, "--log", "s.log", "--message", "TEMPLATE"], paths)
        self.assertEqual(op.status, 0, op.err)
        self.assertIn("3 of the series' 3 pagers written; the plan's pagers 1 to 3;", op.err)
        want = [(1000000, 2000000, "439.9875", "SHOP; DESK"), (1000008, 2000000, "931.1625", "TEMPLATE"),
                (1000100, 2000008, "440.0000", "TEMPLATE")]
        for k, (a, b, mhz, line1) in enumerate(want, 1):
            d = base.decode(self.words(paths[k]))
            self.assertEqual((d["Address A"], d["Address B"], d["Frequency"], bytes(d["lines"][0]).decode().rstrip()),
                             (str(a), str(b), mhz + " MHz", line1))
        rows = self.log()
        self.assertEqual({r["plan_crc32"] for r in rows}, {"%08X" % zlib.crc32(self.SHOP_PLAN)})
        self.assertEqual({r["step_a"] for r in rows}, {""})

        # The plan changed since: refused, nothing asked for.
        self.plan_file(self.SHOP_PLAN.replace(b"1000100", b"1000200"))
        op = Operator(self, ["--plan", plan, "--resume", "s.log", "--message", "TEMPLATE"], paths)
        self.assertEqual((op.status, op.asked), (2, []), op.err)
        self.assertIn("the plan changed since the series began", op.err)

    def test_a_plan_is_checked_whole_before_the_first_pager(self):
        cases = [
            (b"address_a,address_b\n1000,5000\n1008,5000\n", "address 5000 is address B of pager 1 (line 2) and "
                                                             "address B of pager 2 (line 3)"),
            (b"address_a,frequency\n1000,439.9875\n1008,1000\n", "line 3 (pager 2): frequency 1000 is out of range"),
            (b"address_a,colour\n1000,red\n", "unknown column 'colour'"),
            (b"address_a,\x1b[2J\x07\n1000,red\n", "unknown column '\\x1B[2J\\x07'"),
            (b"position,address_a\n\x1b[2J,1000\n", "line 2: position \\x1B[2J, where this row is pager 1"),
        ]
        for text, says in cases:
            with self.subTest(text=text):
                plan = self.plan_file(text)
                status, out, err = self.run_cli("series", "--plan", plan, "--log", "x.log",
                                                env={"VXPROG_PAGER": "none"})
                self.assertEqual(status, 2, err)
                self.assertIn(says, err)
                self.assertNotIn("\x1b", err)
                self.assertFalse(os.path.exists(self.path("x.log")))
        status, _, err = self.run_cli("series", "--plan", plan, "--count", "2", "--log", "x.log")
        self.assertEqual(status, 2, err)
        self.assertIn("give no --count", err)

    def test_a_plan_or_a_log_that_is_not_a_file_is_refused_at_once(self):
        # A FIFO without a writer would block the open, /dev/zero would
        # never end (a log read whole would fill the memory): either one
        # hangs the run until the timeout fails it.
        import socket
        os.mkfifo(self.path("fifo"))
        sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        sock.bind(self.path("sock"))
        given = (
            (lambda name: ["--plan", name, "--log", "x.log"],
             "--plan %s: it is %s, not a plan file; check that --plan names the plan's CSV file"),
            (lambda name: ["--address-a", str(FIRST), "--count", "1", "--resume", name],
             "--resume %s: it is %s, not a series log; check that --resume names the log an earlier series wrote"),
        )
        try:
            for args, says in given:
                for name, kind in (("fifo", "a FIFO"), ("sock", "a socket"), ("/dev/zero", "a device"),
                                   (".", "a directory")):
                    for dry in ([], ["-n"]):
                        with self.subTest(args=args(name), dry=dry):
                            status, _, err = self.run_cli("series", *dry, *args(name), env={"VXPROG_PAGER": "none"})
                            self.assertEqual(status, 2, err)
                            self.assertIn(says % (name, kind), err)
                            self.assertFalse(os.path.exists(self.path("x.log")))
        finally:
            sock.close()

    def dry(self, *args, env=None):
        e = {"VXPROG_PAGER": "none"}
        e.update(env or {})
        status, out, err = self.run_cli("series", "-n", *args, env=e)
        return status, list(csv.DictReader(io.StringIO(out.decode(), newline=""))), err

    def test_a_dry_run_prints_each_pager_needs_none_and_writes_nothing(self):
        status, rows, err = self.dry("--address-a", str(FIRST), "--address-b", "1000000", "--count", "3",
                                     "--language", "german")
        self.assertEqual(status, 0, err)
        self.assertEqual([(r["position"], r["address_a"], r["address_b (shared)"], r["language"]) for r in rows],
                         [(str(k), str(FIRST + 8 * (k - 1)), "1000000", "german") for k in (1, 2, 3)])
        self.assertIn("no pager read, nothing written", err)
        self.assertEqual((os.listdir(self.d), self.backups()), ([], []))

        # Its table is a plan of the same series.
        with open(self.path("again.csv"), "w", newline="") as f:
            w = csv.DictWriter(f, fieldnames=list(rows[0]))
            w.writeheader()
            w.writerows(rows)
        status, again, err = self.dry("--plan", self.path("again.csv"))
        self.assertEqual((status, again), (0, rows), err)

        # A plan's dry run, and one that a run would refuse.
        plan = self.plan_file(self.SHOP_PLAN)
        status, rows, err = self.dry("--plan", plan)
        self.assertEqual(status, 0, err)
        self.assertEqual([(r["address_a"], r["frequency"], r["message"].split("|")[0]) for r in rows],
                         [("1000000", "439.9875", "SHOP; DESK"), ("1000008", "931.1625", "  ALPHANUMERIC"),
                          ("1000100", "440.0000", "  ALPHANUMERIC")])
        self.plan_file(self.SHOP_PLAN.replace(b"2000008", b"1000008"))
        status, rows, err = self.dry("--plan", plan)
        self.assertEqual((status, rows), (2, []), err)
        self.assertIn("an address shared by pagers cannot also be one pager's own", err)

        status, out, _ = self.run_cli("--help")
        self.assertIn("series: work the series out,", out.decode())
        self.assertIn("write: read the pager, back it up", out.decode())

    def test_a_dry_run_of_a_resumed_series_lists_the_pagers_left(self):
        paths = self.pagers({k: [0xFFFF] * 64 for k in (1, 2, 3)})
        faulty = dict(paths)
        faulty[2] = paths[2] + " unplug=5"
        args = ["--address-a", str(FIRST), "--count", "3"]
        op = Operator(self, args + ["--log", "s.log"], faulty)
        self.assertEqual(op.status, 1, op.err)
        with open(self.path("s.log"), "rb") as f:
            log = f.read()
        status, rows, err = self.dry(*args, "--resume", "s.log")
        self.assertEqual((status, [r["position"] for r in rows]), (0, ["2", "3"]), err)
        status, rows, err = self.dry(*args, "--log", "s.log")
        self.assertEqual((status, rows), (2, []), err)
        self.assertIn("a run would refuse it", err)
        with open(self.path("s.log"), "rb") as f:
            self.assertEqual(f.read(), log, "a dry run wrote the log")

    def test_an_earlier_vxprogs_log_is_refused_with_what_to_do(self):
        with open(self.path("old.log"), "w", newline="") as f:
            f.write("# vxprog series; template CRC-32 65750B37; address A 1234560 step 8; address B 0; "
                    "address C 0; address D 0; 2 pagers\r\n"
                    "time,position,address_a,address_b,address_c,address_d,backup,outcome,words_written,seconds\r\n")
        status, _, err = self.run_cli("series", "--address-a", str(FIRST), "--count", "2", "--resume", "old.log")
        self.assertEqual(status, 2, err)
        self.assertIn("a log of an earlier vxprog", err)
        self.assertIn("as a new series with --log", err)

    def test_after_a_failed_backup_the_messages_say_the_series_stops(self):
        paths = self.pagers({k: [0xFFFF] * 64 for k in (1, 2)})
        op = Operator(self, ["--address-a", str(FIRST), "--count", "2", "--log", "s.log", "--keep-going"], paths,
                      env={"XDG_STATE_HOME": "/dev/null/state"})
        self.assertEqual((op.status, op.asked), (2, [1]), op.err)
        self.assertIn("nothing was written to pager 1", op.err)
        self.assertIn("pager 1 of 2 not written (backup-failed); the series stops here", op.err)
        self.assertIn("go on with the same options and --resume s.log", op.err)
        self.assertNotIn("goes on", op.err)
        self.assertEqual(self.words(paths[1]), [0xFFFF] * 64)
        rows = self.log()
        self.assertEqual([(r["position"], r["outcome"]) for r in rows], [("1", "backup-failed"), ("", "summary")])
        self.assertIn("cannot make the backup directory", rows[0]["note"])



class OnBothClocks(ShopBench):
    """The tests that run the link on the real clock too, seconds a pager."""

    def test_every_pager_keeps_its_own_words_on_both_clocks_and_when_resumed(self):
        rng = random.Random(30)
        erased = [0xFFFF] * 64
        foreign = [rng.randrange(65536) for _ in range(64)]
        foreign[18], foreign[58], foreign[59], foreign[19] = 0x20C8, 0xB02B, 0x221A, 0x1234
        ours = written_image(777777)
        ours[18], ours[58], ours[59], ours[60], ours[63] = 0x1818, 0x5858, 0x5959, 0x6060, 0x6363
        noise = [rng.randrange(65536) for _ in range(64)]
        cases = [
            # the clock, the pagers, the one that loses its contact midway
            ("virtual", [erased, foreign, noise, ours], 2),
            ("real", [noise, erased], 1),
        ]
        for clock, images, torn in cases:
            with self.subTest(clock=clock):
                paths = self.pagers(dict(enumerate(images, 1)), prefix=clock)
                faulty = dict(paths)
                faulty[torn] = paths[torn] + " unplug=10"
                args = ["--address-a", str(FIRST), "--count", str(len(images)), "--frequency", "439.9875"]
                log = clock + ".log"
                env = {"VXPROG_SIM_CLOCK": clock}
                op = Operator(self, args + ["--log", log], faulty, env=env)
                self.assertEqual((op.status, op.asked), (1, list(range(1, torn + 1))), op.err)
                op = Operator(self, args + ["--resume", log], paths, env=env)
                self.assertEqual((op.status, op.asked), (0, list(range(torn, len(images) + 1))), op.err)
                for k, before in enumerate(images, 1):
                    after = self.words(paths[k])
                    self.assertEqual([hex(after[n]) for n in KEPT], [hex(before[n]) for n in KEPT], "pager %d" % k)
                    self.assertEqual((address(after, "A"), after[19], after[13]), (FIRST + 8 * (k - 1), 0xAAAA, 0x9875))
                    self.assertEqual(after[17], sum(after[0:17]) & 0xFFFF)

    def test_a_write_killed_midway_leaves_the_backup_of_the_pager_as_it_was_in_the_log(self):
        rng = random.Random(5)
        before = [rng.randrange(65536) for _ in range(64)]
        before[19] = 0x1234
        paths = self.pagers({1: before, 2: [0xFFFF] * 64})
        log = self.path("s.log")

        def kill_once_writing(op, k):
            # The row that names the backup comes before the first WRITE;
            # on the real clock the write then takes seconds.
            if k != 1:
                return
            import threading

            def watch():
                while not (os.path.exists(log) and ",writing," in self.text(log)):
                    time.sleep(0.01)
                time.sleep(0.3)
                os.killpg(op.process.pid, signal.SIGKILL)
            threading.Thread(target=watch, daemon=True).start()

        args = ["--address-a", str(FIRST), "--count", "2"]
        op = Operator(self, args + ["--log", "s.log"], paths, env={"VXPROG_SIM_CLOCK": "real"},
                      on_put_in=kill_once_writing)
        self.assertEqual(op.status, -signal.SIGKILL, op.err)
        rows = self.log()
        self.assertEqual([(r["position"], r["outcome"]) for r in rows], [("1", "writing")])
        self.assertEqual(self.words(rows[0]["backup"]), before, "the backup named is the pager as it was")
        torn = self.words(paths[1])
        self.assertNotEqual(torn, before, "the kill came before the first WRITE")

        op = Operator(self, args + ["--resume", "s.log"], paths)
        self.assertEqual((op.status, op.asked), (0, [1, 2]), op.err)
        self.assertIn("pager 1's write never ended (line 2 of the log): it may hold part of its new words, and its "
                      "backup %s holds it as it was; it is asked for again" % rows[0]["backup"], op.err)
        done = self.words(paths[1])
        self.assertNotEqual(torn, done, "the kill came after the last WRITE")
        self.assertEqual(([done[n] for n in KEPT], address(done, "A")), ([before[n] for n in KEPT], FIRST))


if __name__ == "__main__":
    unittest.main(verbosity=1)
