#!/usr/bin/env python3
"""vxprog series on the simulated ID writer, the test playing the operator:
it puts each pager into the simulator's jig and takes it out again by
rewriting the jig's control file (VXPROG_SIM_JIG), as the program asks for
them on standard error."""
import csv

import os
import signal
import subprocess
import sys
import time
import unittest

# The shared module is imported from the source tree, which the tests
# leave as they found it: no byte-code cache beside it.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cli_test as base  # noqa: E402  (takes the program's path from the arguments)
from cli_test import LOCK_READS, Bench, level_of, words_of, written_image  # noqa: E402

FIRST = 1234560
# The READs of word 0 that find a pager put in (three in a row) come before
# the pager's own: a misread level counts from the pager's arrival.
POLLS = 3
BACKUP = POLLS + LOCK_READS  # the first READ of the backup's first pass
HEADER = ["position", "address_a", "address_b", "address_c", "address_d", "outcome", "words_written", "seconds",
          "time", "backup", "note", "template_crc32", "plan_crc32", "step_a", "step_b", "step_c", "step_d", "pagers"]
ADDRESSES = ["address_a", "address_b", "address_c", "address_d"]


def address(words, letter):
    k = "ABCD".index(letter)
    return (words[2 * k] & 0x7FFF) * 256 + (words[2 * k + 1] >> 8)


class Operator:
    """Runs a series and answers its requests: pagers[k] is the control
    file's line for pager k (an image path, maybe with faults). on_take_out,
    when given, is called with the pager's number before it is taken out;
    preexec runs in the child before the program starts."""

    def __init__(self, bench, args, pagers, env=None, on_take_out=None, on_put_in=None, on_line=None, preexec=None):
        self.bench, self.pagers = bench, pagers
        self.jig = bench.path("jig")
        self.set_jig("none")
        e = dict(bench.env)
        e.pop("VXPROG_PAGER")
        e["VXPROG_SIM_JIG"] = self.jig
        e.update(env or {})
        self.asked, self.lines = [], []
        p = subprocess.Popen([base.BIN, "series"] + list(args), env=e, cwd=bench.d, stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, start_new_session=True, text=True,
                             preexec_fn=preexec)
        self.process = p
        current = None
        deadline = time.monotonic() + 120
        for line in p.stderr:
            self.lines.append(line)
            if on_line:
                on_line(self, line)
            if time.monotonic() > deadline:
                p.kill()
                break
            if line.startswith("vxprog: put pager "):
                current = int(line.split()[3])
                self.asked.append(current)
                if on_put_in and on_put_in(self, current) is False:
                    continue
                self.set_jig(pagers[current])
            elif "take it out of the jig" in line:
                if on_take_out:
                    on_take_out(self, current)
                self.set_jig("none")
        self.status = p.wait(timeout=30)
        p.stderr.close()
        self.err = "".join(self.lines)

    def set_jig(self, line):
        temp = self.jig + ".new"
        with open(temp, "w") as f:
            f.write(line + "\n")
        os.replace(temp, self.jig)


class Series(Bench):
    def pager_paths(self, n, prefix="p"):
        return {k: self.path("%s%d.img" % (prefix, k)) for k in range(1, n + 1)}

    def log_of(self, name, begun=False):
        """The log's rows as csv.DictReader reads them; without begun, the
        rows of a pager's outcome and the summaries, not those that name
        its backup before its write."""
        with open(self.path(name), newline="") as f:
            reader = csv.DictReader(f)
            rows = list(reader)
        self.assertEqual(reader.fieldnames, HEADER)
        for r in rows:
            self.assertNotIn(None, r, "a row longer than the header")
            self.assertNotIn(None, r.values(), "a row shorter than the header")
        return rows if begun else [r for r in rows if r["outcome"] != "writing"]

    def stamp(self, path):
        st = os.stat(path)
        return st.st_ino, st.st_mtime_ns

    def test_five_pagers_each_backed_up_written_and_logged(self):
        pagers = self.pager_paths(5)
        # Pagers that come from the factory and one from another network.
        for k, path in pagers.items():
            with open(path, "wb") as f:
                f.write(base.bytes_of(written_image(500000 + k) if k == 4 else [0xFFFF] * 64))
        op = Operator(self, ["--address-a", str(FIRST), "--address-b", "1000000", "--count", "5", "--log", "s.log",
                             "--frequency", "439.9875"], pagers)
        self.assertEqual(op.status, 0, op.err)
        self.assertEqual(op.asked, [1, 2, 3, 4, 5])
        self.assertIn("put pager 3 of 5 in the jig (address A %d)" % (FIRST + 16), op.err)
        rows = self.log_of("s.log")
        self.assertEqual([r["position"] for r in rows], ["1", "2", "3", "4", "5", ""])
        # Every row carries the series' record, the summary too.
        for r in rows:
            self.assertRegex(r["template_crc32"], r"^[0-9A-F]{8}$")
            self.assertEqual([r["plan_crc32"], r["step_a"], r["step_b"], r["step_c"], r["step_d"], r["pagers"]],
                             ["", "8", "0", "0", "0", "5"])
        self.assertEqual(len({r["template_crc32"] for r in rows}), 1)
        backups = self.backups()
        self.assertEqual(len(backups), 5)
        for k in range(1, 6):
            row = rows[k - 1]
            self.assertRegex(row["time"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$")
            self.assertEqual([row[a] for a in ADDRESSES], [str(FIRST + 8 * (k - 1)), "1000000", "0", "0"])
            self.assertEqual(row["outcome"], "written")
            self.assertIn(row["backup"], backups)
            with open(row["backup"], "rb") as f:
                self.assertEqual(words_of(f.read()), written_image(500004) if k == 4 else [0xFFFF] * 64)
            with open(pagers[k], "rb") as f:
                w = words_of(f.read())
            self.assertEqual((address(w, "A"), address(w, "B")), (FIRST + 8 * (k - 1), 1000000))
            self.assertEqual(w[13], 0x9875)
            self.assertEqual(w[17], sum(w[0:17]) & 0xFFFF)
            self.assertGreater(int(row["words_written"]), 0)
        summary = rows[5]
        self.assertEqual(summary["outcome"], "summary")
        self.assertEqual([summary[c] for c in ["position", "backup"] + ADDRESSES], [""] * 6)
        self.assertEqual(summary["note"], "5 written, 0 failed in this run, 0 passed over; 5 of the series' 5 pagers "
                                          "written; address A %d to %d" % (FIRST, FIRST + 32))
        self.assertEqual(int(summary["words_written"]), sum(int(r["words_written"]) for r in rows[:5]))
        self.assertIn("series: 5 written, 0 failed in this run", op.err)

    def test_a_series_on_a_clip(self):
        # The jig's pager on a clip: each one found by the READs of word 0
        # through the clip, written and logged as in the jig.
        pagers = self.pager_paths(2, "c")
        for path in pagers.values():
            with open(path, "wb") as f:
                f.write(base.bytes_of([0xFFFF] * 64))
        op = Operator(self, ["--address-a", str(FIRST), "--count", "2", "--log", "c.log"], pagers,
                      env={"VXPROG_SIM_PORTS": "0x378:clip"})
        self.assertEqual(op.status, 0, op.err)
        self.assertEqual(op.asked, [1, 2])
        rows = self.log_of("c.log")
        self.assertEqual([r["outcome"] for r in rows], ["written", "written", "summary"])
        for k in (1, 2):
            with open(pagers[k], "rb") as f:
                self.assertEqual(address(words_of(f.read()), "A"), FIRST + 8 * (k - 1))

    def test_a_fault_in_the_third_stops_the_series_and_resume_finishes_it(self):
        pagers = self.pager_paths(5)
        faulty = dict(pagers)
        # The third pager loses its contact after ten words.
        faulty[3] = pagers[3] + " unplug=10"
        args = ["--address-a", str(FIRST), "--address-a-step", "1", "--count", "5"]
        op = Operator(self, args + ["--log", "s.log"], faulty)
        self.assertEqual(op.status, 1, op.err)
        self.assertEqual(op.asked, [1, 2, 3])
        rows = self.log_of("s.log")
        self.assertEqual([(r["position"], r["outcome"]) for r in rows[:3]], [("1", "written"), ("2", "written"), ("3", "no-chip")])
        self.assertEqual(rows[3]["outcome"], "summary")
        self.assertIn("go on with the same options and --resume s.log", op.err)
        before = {k: self.stamp(pagers[k]) for k in (1, 2)}

        # Other options are refused, and nothing is asked for.
        other = Operator(self, ["--address-a", str(FIRST), "--count", "5", "--resume", "s.log"], pagers)
        self.assertEqual((other.status, other.asked), (2, []), other.err)
        self.assertIn("is of another series or template", other.err)

        op = Operator(self, args + ["--resume", "s.log"], pagers)
        self.assertEqual(op.status, 0, op.err)
        self.assertEqual(op.asked, [3, 4, 5])
        self.assertEqual({k: self.stamp(pagers[k]) for k in (1, 2)}, before, "a written pager was written again")
        rows = self.log_of("s.log")
        written = [r["position"] for r in rows if r["outcome"] == "written"]
        self.assertEqual(sorted(written), ["1", "2", "3", "4", "5"])
        for k in range(1, 6):
            with open(pagers[k], "rb") as f:
                self.assertEqual(address(words_of(f.read()), "A"), FIRST + k - 1)
        self.assertEqual(rows[-1]["note"], "3 written, 0 failed in this run, 0 passed over; 5 of the series' 5 "
                                           "pagers written; address A %d to %d" % (FIRST + 2, FIRST + 4))

        # Once all are written there is nothing to do.
        op = Operator(self, args + ["--resume", "s.log"], pagers)
        self.assertEqual((op.status, op.asked), (0, []), op.err)

    def test_a_pager_left_in_the_jig_is_not_written_twice(self):
        pagers = self.pager_paths(2)
        seen = {}

        def linger(op, k):
            if k != 1:
                return
            stamp = self.stamp(pagers[1])
            # Five times the polls that count a pager taken out.
            time.sleep(3)
            seen["asked"] = list(op.asked)
            seen["same"] = self.stamp(pagers[1]) == stamp

        op = Operator(self, ["--address-a", str(FIRST), "--count", "2", "--log", "s.log"], pagers,
                      on_take_out=linger)
        self.assertEqual(op.status, 0, op.err)
        self.assertEqual(seen, {"asked": [1], "same": True})
        rows = self.log_of("s.log")
        self.assertEqual([r["outcome"] for r in rows], ["written", "written", "summary"])

    def test_a_pager_that_holds_an_address_of_the_series_is_refused(self):
        pagers = self.pager_paths(3)
        # Pager 2 of this jig was pager 3 of the same series before.
        with open(pagers[2], "wb") as f:
            f.write(base.bytes_of(written_image(FIRST + 16)))
        op = Operator(self, ["--address-a", str(FIRST), "--count", "3", "--log", "s.log"], pagers)
        self.assertEqual(op.status, 1, op.err)
        self.assertIn("the pager holds address A %d, address A of pager 3 of this series" % (FIRST + 16), op.err)
        rows = self.log_of("s.log")
        # An erased pager keeps 0xFFFF in words 18, 58 and 59: 57 words change.
        self.assertEqual([(r["position"], r["outcome"], r["words_written"]) for r in rows[:2]],
                         [("1", "written", "57"), ("2", "holds-address", "0")])
        with open(pagers[2], "rb") as f:
            self.assertEqual(words_of(f.read()), written_image(FIRST + 16))
        self.assertEqual(len(self.backups()), 1)
        # The same pager put back in for its own position is taken, and --force takes any.
        op = Operator(self, ["--address-a", str(FIRST), "--count", "3", "--resume", "s.log", "--force"], pagers)
        self.assertEqual(op.status, 0, op.err)

    def test_the_same_pager_put_in_again_is_refused(self):
        pagers = self.pager_paths(2)
        op = Operator(self, ["--address-a", str(FIRST), "--count", "2", "--log", "s.log"], {1: pagers[1], 2: pagers[1]})
        self.assertEqual(op.status, 1, op.err)
        self.assertIn("address A of pager 1 of this series", op.err)
        with open(pagers[1], "rb") as f:
            self.assertEqual(address(words_of(f.read()), "A"), FIRST)

    def test_a_locked_pager_without_the_code_is_refused_and_logged(self):
        pagers = self.pager_paths(3)
        locked = written_image(77777)
        locked[19] = 0x5AA5
        with open(pagers[2], "wb") as f:
            f.write(base.bytes_of(locked))
        op = Operator(self, ["--address-a", str(FIRST), "--count", "3", "--log", "s.log", "--keep-going"], pagers,
                      env={"VXPROG_UNLOCK_CODE": "4321"})
        self.assertEqual(op.status, 1, op.err)
        self.assertEqual(op.asked, [1, 2, 3])
        self.assertIn("pager 2 is locked", op.err)
        rows = self.log_of("s.log")
        self.assertEqual([(r["position"], r["backup"], r["outcome"]) for r in rows[:3]],
                         [("1", rows[0]["backup"], "written"), ("2", "", "locked"), ("3", rows[2]["backup"], "written")])
        self.assertEqual(rows[3]["note"], "2 written, 1 failed in this run, 0 passed over; 2 of the series' 3 pagers "
                                          "written; address A %d to %d" % (FIRST, FIRST + 16))
        with open(pagers[2], "rb") as f:
            self.assertEqual(words_of(f.read()), locked)
        # With the code it is written, and no longer locked.
        op = Operator(self, ["--address-a", str(FIRST), "--count", "3", "--resume", "s.log", "--unlock"], pagers,
                      env={"VXPROG_UNLOCK_CODE": "4321"})
        self.assertEqual((op.status, op.asked), (0, [2]), op.err)
        with open(pagers[2], "rb") as f:
            w = words_of(f.read())
        self.assertEqual((w[19], address(w, "A")), (0xAAAA, FIRST + 8))

    def test_the_idle_codeword_addresses_are_passed_over(self):
        pagers = self.pager_paths(2)
        op = Operator(self, ["--address-a", "2007656", "--count", "2", "--log", "s.log"], pagers)
        self.assertEqual(op.status, 0, op.err)
        self.assertIn("passed over address A 2007664: its codeword would be the idle codeword 0x7A89C197", op.err)
        rows = self.log_of("s.log")
        self.assertEqual([r["address_a"] for r in rows[:2]], ["2007656", "2007672"])

    def test_a_jig_whose_do_is_held_low_holds_no_pager(self):
        pagers = self.pager_paths(1)

        def mend(op, line):
            if "DO reads low with CS low" in line:
                op.set_jig(pagers[1])

        # DO held low answers the dummy bit as a chip would: it is said and
        # waited out, and the pager is written once the line is mended.
        op = Operator(self, ["--address-a", str(FIRST), "--count", "1", "--log", "s.log"],
                      {1: pagers[1] + " do=0"}, on_line=mend)
        self.assertEqual(op.status, 0, op.err)
        self.assertEqual(op.err.count("DO reads low"), 1, op.err)
        with open(pagers[1], "rb") as f:
            self.assertEqual(address(words_of(f.read()), "A"), FIRST)

    def test_a_stop_between_pagers_ends_with_the_summary(self):
        pagers = self.pager_paths(3)

        def stop(op, k):
            if k == 2:
                time.sleep(0.5)
                os.killpg(op.process.pid, signal.SIGINT)
                return False

        op = Operator(self, ["--address-a", str(FIRST), "--count", "3", "--log", "s.log"], pagers, on_put_in=stop)
        self.assertEqual(op.status, -signal.SIGINT, op.err)
        rows = self.log_of("s.log")
        self.assertEqual([r["outcome"] for r in rows], ["written", "summary"])
        self.assertIn("series: 1 written, 0 failed in this run", op.err)

    def test_a_log_in_use_by_a_run_is_refused_to_a_second_one(self):
        pagers = self.pager_paths(2)
        args = ["--address-a", str(FIRST), "--count", "2"]
        second = []

        def resume_while_waiting(op, k):
            # The first run waits for pager 1 with the log open; a second
            # on the same log would ask for pager 1 too, with its addresses.
            # Its jig stays empty: a run that asks for a pager waits there
            # and is stopped.
            if k == 1 and not second:
                with open(self.path("jig2"), "w") as f:
                    f.write("none\n")
                env = dict(self.env, VXPROG_SIM_JIG=self.path("jig2"))
                env.pop("VXPROG_PAGER")
                p = subprocess.Popen([base.BIN, "series"] + args + ["--resume", "s.log"], env=env, cwd=self.d,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                     start_new_session=True, text=True)
                try:
                    err = p.communicate(timeout=20)[1]
                except subprocess.TimeoutExpired:
                    os.killpg(p.pid, signal.SIGKILL)
                    err = p.communicate()[1]
                second.append((p.returncode, err))
                op.set_jig(pagers[k])
                return False

        op = Operator(self, args + ["--log", "s.log"], pagers, on_put_in=resume_while_waiting)
        self.assertEqual(op.status, 0, op.err)
        status, err = second[0]
        self.assertNotIn("put pager", err)
        self.assertEqual(status, 2, err)
        self.assertIn("the series log 's.log' is in use by another vxprog; nothing written", err)
        rows = self.log_of("s.log")
        self.assertEqual([(r["position"], r["outcome"]) for r in rows], [("1", "written"), ("2", "written"),
                                                                         ("", "summary")])

    def test_a_stop_during_a_write_finishes_that_pager_first(self):
        import threading
        pagers = self.pager_paths(2)
        backups = os.path.join(self.d, ".local/state/vxprog/backups")

        def stop_once_backed_up(op, k):
            # The backup is saved just before the first WRITE: a signal from
            # then on comes inside the write or its read-back (the link runs
            # on the real clock here, seconds long).
            def watch():
                while not (os.path.isdir(backups) and os.listdir(backups)):
                    time.sleep(0.01)
                os.killpg(op.process.pid, signal.SIGINT)
            if k == 1:
                threading.Thread(target=watch, daemon=True).start()

        op = Operator(self, ["--address-a", str(FIRST), "--count", "2", "--log", "s.log"], pagers,
                      env={"VXPROG_SIM_CLOCK": "real"}, on_put_in=stop_once_backed_up)
        self.assertEqual(op.status, -signal.SIGINT, op.err)
        self.assertEqual(op.asked, [1])
        rows = self.log_of("s.log")
        self.assertEqual([(r["position"], r["outcome"]) for r in rows], [("1", "written"), ("", "summary")])
        with open(pagers[1], "rb") as f:
            w = words_of(f.read())
        self.assertEqual((address(w, "A"), w[57], w[17]), (FIRST, base.SIGNATURE, sum(w[0:17]) & 0xFFFF))

    def noisy_series(self, name, words, faults, args=()):
        """One pager holding words, faults on its line of the jig; the
        operator's result, the log's row for it and the pager's words."""
        path = self.path(name + ".img")
        with open(path, "wb") as f:
            f.write(base.bytes_of(words))
        for b in self.backups():
            os.unlink(b)
        op = Operator(self, ["--address-a", str(FIRST), "--count", "1", "--log", name + ".log"] + list(args),
                      {1: path + " " + faults})
        rows = self.log_of(name + ".log")
        with open(path, "rb") as f:
            return op, rows[0], words_of(f.read())

    def test_a_misread_bit_never_makes_a_wrong_backup_nor_opens_a_lock(self):
        pager = written_image(100)  # word 30 holds 0x2020, word 19 0xAAAA
        locked = list(pager)
        locked[19] = 0x5AA5
        cases = [
            # the pager, misread levels, status, outcome, what is said
            (pager, [level_of(BACKUP + 30, 3)], 0, "written", None),
            (pager, [level_of(BACKUP + 64 + 30, 3)], 0, "written", None),
            # The same bit misread in two passes: the third differs, and the
            # word is kept only from four reads in a row.
            (pager, [level_of(BACKUP + 30, 3), level_of(BACKUP + 64 + 30, 3)], 0, "written", None),
            # Misread in its first, fifth and ninth read: never four in a row.
            (pager, [level_of(BACKUP + 30, 3), level_of(BACKUP + 256, 3), level_of(BACKUP + 260, 3)], 1,
             "read-failed", "word 30: read 0x2028, 0x2020, 0x2020, 0x2020, 0x2028, 0x2020, 0x2020, 0x2020, 0x2028, "
             "0x2020"),
            (pager, [level_of(POLLS, 0)], 1, "read-failed", "word 19 of pager 1 read 0xAAAB, then 0xAAAA"),
            (pager, [level_of(POLLS + 3, 0)], 1, "read-failed", "word 19 of pager 1 read 0xAAAA, then 0xAAAB"),
            # 0x5AA5 read once as 0x5AA1: still locked.
            (locked, [level_of(POLLS, 2)], 1, "locked", "pager 1 is locked"),
            (locked, [level_of(POLLS + 3, 2)], 1, "locked", "pager 1 is locked"),
            # The same bit misread in both lock reads: near the marker is locked.
            (locked, [level_of(POLLS, 2), level_of(POLLS + 3, 2)], 1, "locked",
             "word 19 of pager 1 read 0x5AA1, then 0x5AA1: within two bits of the lock marker"),
            # Three bits misread the same way in both: the backup's reads of
            # word 19 still hold the marker.
            (locked, [level_of(POLLS, b) for b in (0, 1, 3)] + [level_of(POLLS + 3, b) for b in (0, 1, 3)], 1,
             "locked", "word 19 of pager 1 read 0x5AA5 while backing up, though the lock check read 0x5AAE and 0x5AAE"),
        ]
        for n, (words, levels, status, outcome, says) in enumerate(cases):
            with self.subTest(levels=levels, word19=hex(words[19])):
                faults = "misread=" + "/".join(str(v) for v in levels)
                op, row, after = self.noisy_series("m%d" % n, words, faults)
                self.assertEqual((op.status, row["outcome"]), (status, outcome), op.err)
                if says:
                    self.assertIn(says, op.err)
                if status == 0:
                    self.assertEqual(len(self.backups()), 1)
                    with open(self.backups()[0], "rb") as f:
                        self.assertEqual(words_of(f.read()), words, "a backup unlike the pager")
                    self.assertEqual(address(after, "A"), FIRST)
                else:
                    self.assertEqual((after, self.backups(), row["backup"]), (words, [], ""), "nothing written, no backup")

    def test_a_noisy_bench_keeps_only_true_backups_and_every_lock(self):
        pager = written_image(100)
        locked = list(pager)
        locked[19] = 0x5AA5
        for seed in range(1, 9):
            faults = "flip=0.001:%d" % seed
            with self.subTest(seed=seed):
                op, row, after = self.noisy_series("f%d" % seed, pager, faults)
                for b in self.backups():
                    with open(b, "rb") as f:
                        self.assertEqual(words_of(f.read()), pager, "a backup unlike the pager")
                if op.status == 0:
                    self.assertEqual((row["outcome"], address(after, "A")), ("written", FIRST))
                else:
                    self.assertEqual(op.status, 1, op.err)
                    self.assertIn(row["outcome"], ("read-failed", "no-chip", "write-failed"), op.err)
                    if row["outcome"] != "write-failed":
                        self.assertEqual((after, self.backups()), (pager, []), op.err)
            with self.subTest(seed=seed, locked=True):
                op, row, after = self.noisy_series("l%d" % seed, locked, faults, ["--keep-going"])
                self.assertEqual(op.status, 1, op.err)
                self.assertIn(row["outcome"], ("locked", "read-failed", "no-chip"), op.err)
                self.assertEqual((after, self.backups()), (locked, []), "a locked pager written without the code")

    def test_a_series_that_cannot_be_is_refused_before_the_first_pager(self):
        # Each case: the options, and what the refusal says.
        cases = [
            (["--count", "3", "--log", "x.log"], "address A of the first pager is 0"),
            (["--address-a", "100", "--log", "x.log"], "give --count M"),
            (["--address-a", "100", "--count", "2", "--until", "108", "--log", "x.log"], "not both"),
            (["--address-a", "100", "--until", "110", "--log", "x.log"], "does not reach it (it passes 108 and 116)"),
            (["--address-a", "100", "--until", "50", "--log", "x.log"], "does not reach it"),
            (["--address-a", "2097000", "--count", "20", "--log", "x.log"], "past 2097151"),
            (["--address-a", "100", "--address-a-step", "0", "--count", "2", "--log", "x.log"], "a step of 1 to"),
            (["--address-a", "100", "--address-b", "2007665", "--count", "2", "--log", "x.log"], "idle codeword"),
            (["--address-a", "100", "--address-b", "116", "--count", "3", "--log", "x.log"],
             "address 116 would be address B of every pager and address A of pager 3"),
            (["--address-a", "100", "--address-b", "104", "--address-b-step", "4", "--count", "2", "--log", "x.log"],
             "address 108 would be address A of pager 2 and address B of pager 2"),
            (["--address-a", "100", "--count", "2"], "series needs --log"),
            (["--address-a", "100", "--count", "2", "--log", "x.log", "--resume", "x.log"], "not both"),
            (["--address-a", "5", "--count", "2", "--log", "x.log"], "Your Must Input 8 to 2097151"),
            (["--address-a", "100", "--count", "2", "--resume", "missing.log"], "cannot open"),
        ]
        for args, says in cases:
            with self.subTest(args=args):
                status, _, err = self.run_cli("series", *args, env={"VXPROG_PAGER": "none"})
                self.assertEqual(status, 2, err)
                self.assertIn(says, err)
                self.assertNotIn("put pager", err)
                self.assertFalse(os.path.exists(self.path("x.log")))
        with open(self.path("old.log"), "w") as f:
            f.write("x\r\n")
        status, _, err = self.run_cli("series", "--address-a", "100", "--count", "2", "--log", "old.log")
        self.assertEqual(status, 2, err)
        self.assertIn("exists; give --resume old.log", err)


if __name__ == "__main__":
    unittest.main(verbosity=1)
