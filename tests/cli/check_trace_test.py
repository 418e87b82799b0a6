#!/usr/bin/env python3
"""check on captures of the lines: the program's own traces pass as
they are, written out again by sigrok-cli, and with their signals renamed;
a capture with one wait cut short, one with a command changed, and one
whose changes lie on a cable's tick grid are reported as such.

Usage: check_trace_test.py VXPROG [sigrok]: with "sigrok", only the cases
that need sigrok-cli."""
import math
import os
import re
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cli_test import BIN, Bench, written_image  # noqa: E402


class Trace:
    """A VCD as its header, its signals by id, the levels at #0 and the
    changes after it, each (time, id, level)."""

    def __init__(self, text):
        head, _, body = text.partition("$enddefinitions $end")
        self.head = head + "$enddefinitions $end\n"
        self.ids = dict((m.group(2), m.group(1)) for m in re.finditer(r"\$var wire 1 (\S+) (\S+) \$end", head))
        self.initial, self.changes = {}, []
        now = 0
        for word in body.split():
            if word.startswith("#"):
                now = int(word[1:])
            elif word[0] in "01" and now == 0:
                self.initial[word[1:]] = word[0]
            elif word[0] in "01":
                self.changes.append([now, word[1:], int(word[0])])

    def text(self):
        out = [self.head, "#0\n"] + ["%s%s\n" % (v, i) for i, v in self.initial.items()]
        last = None
        for t, i, v in sorted(self.changes, key=lambda c: c[0]):
            if t != last:
                out.append("#%d\n" % t)
                last = t
            out.append("%d%s\n" % (v, i))
        # A closing time stamp, as the program writes one: a reader may
        # drop the values after the last.
        out.append("#%d\n" % ((last or 0) + 1))
        return "".join(out)

    def of(self, name):
        return [c for c in self.changes if c[1] == self.ids[name]]

    def exchanges(self):
        """Each CS pulse as (rise, fall) times."""
        cs = self.of("CS")
        return [(a[0], b[0]) for a, b in zip(cs, cs[1:]) if a[2] == 1 and b[2] == 0]

    def address(self, k):
        """The address bits of exchange k's command: DI at its 4th to 9th
        rising SK."""
        rise, fall = self.exchanges()[k]
        di, level, bits = self.ids["DI"], int(self.initial.get(self.ids["DI"], "0")), []
        for t, i, v in sorted(self.changes, key=lambda c: c[0]):
            if t >= fall:
                break
            if i == di:
                level = v
            elif i == self.ids["SK"] and v == 1 and t > rise:
                bits.append(level)
        return int("".join(map(str, bits[3:9])), 2)


class CheckTrace(Bench):
    def setUp(self):
        super().setUp()
        self.put_pager(written_image(424242))

    def own_trace(self, name="run.vcd", clock="virtual"):
        status, _, err = self.run_cli("read", "-f", "out.img", env={"VXPROG_TRACE": self.path(name),
                                                                    "VXPROG_SIM_CLOCK": clock})
        self.assertEqual(status, 0, err)
        return self.path(name)

    def check(self, path, *extra):
        status, out, err = self.run_cli("check", path, *extra)
        return status, out.decode(), err

    def assert_passes(self, path, *extra, exchanges=None):
        status, out, err = self.check(path, *extra)
        self.assertEqual(status, 0, out + err)
        if exchanges is not None:
            self.assertIn("commands: the %d the program sends, in its order" % exchanges, out)
        self.assertIn("waits: none shorter than the program asks for", out)
        self.assertTrue(out.rstrip().endswith("OK: as the program's read, no wait short"), out)
        return out

    def test_the_programs_own_traces_pass(self):
        for clock in ("virtual", "real"):
            with self.subTest(clock=clock):
                path = self.own_trace("run-%s.vcd" % clock, clock)
                n = len(Trace(open(path).read()).exchanges())
                out = self.assert_passes(path, exchanges=n)
                self.assertIn(": %d exchanges" % n, out)
                self.assertIn("the changes lie on no grid of a cable's tick", out)

    def short_trace(self):
        """The program's trace with one wait of exchange 5 cut to 700 us:
        the trace, and the change moved."""
        t = Trace(open(self.own_trace()).read())
        rise, fall = t.exchanges()[4]
        sk = [c for c in t.of("SK") if rise < c[0] < fall and c[2] == 1]
        moved = sk[11]
        before = max(c[0] for c in t.changes if c[0] < moved[0])
        moved[0] = before + 700  # 700 us after the change before it, for 1 ms
        with open(self.path("short.vcd"), "w") as f:
            f.write(t.text())
        return t, moved

    def test_a_wait_cut_short(self):
        t, moved = self.short_trace()
        status, out, _ = self.check(self.path("short.vcd"))
        self.assertEqual(status, 1, out)
        shorts = [line for line in out.splitlines() if line.startswith("short wait")]
        self.assertEqual(len(shorts), 1, out)
        self.assertIn("SK rose 700 us after SK fell, for a wait of 1 ms (exchange 5, READ %d)" % t.address(4), shorts[0])
        self.assertIn("at %.6f s" % (moved[0] / 1e6), shorts[0])
        self.assertIn("NOT OK: 1 short wait, 0 exchanges not as the program's", out)

    def test_the_captures_name_is_shown_escaped(self):
        name = "a\x1b]0;t\x07.vcd"
        shutil.copy(self.own_trace(), self.path(name))
        status, out, _ = self.check(self.path(name))
        self.assertEqual(status, 0, out)
        self.assertNotIn("\x1b", out)
        self.assertIn("a\\x1B]0;t\\x07.vcd: ", out)

    def test_a_full_standard_output_is_a_write_error(self):
        # Whatever the check found, the report that cannot be written ends
        # the run as every command's does.
        self.short_trace()
        for path in (self.path("run.vcd"), self.path("short.vcd")):
            with self.subTest(path=path), open("/dev/full", "wb") as full:
                p = subprocess.run([BIN, "check", path], env=self.env, stdout=full, stderr=subprocess.PIPE,
                                   timeout=60, cwd=self.d)
                self.assertEqual(p.returncode, 2, p.stderr)
                self.assertEqual(p.stderr, b"vxprog: write error: No space left on device\n")

    def test_a_command_changed(self):
        # DI turned over around the last address bit of exchange 9's READ.
        t = Trace(open(self.own_trace()).read())
        word = t.address(8)
        rise, fall = t.exchanges()[8]
        sk = [c for c in t.of("SK") if rise < c[0] < fall and c[2] == 1]
        ninth = sk[8][0]
        di = t.ids["DI"]
        level = [c for c in t.of("DI") if c[0] < ninth][-1][2]
        t.changes += [[ninth - 400, di, 1 - level], [ninth + 400, di, level]]
        with open(self.path("changed.vcd"), "w") as f:
            f.write(t.text())
        status, out, _ = self.check(self.path("changed.vcd"))
        self.assertEqual(status, 1, out)
        self.assertIn("exchange 9 at %.6f s: READ %d, where the program sends READ %d" % (rise / 1e6, word ^ 1, word),
                      out)
        self.assertIn("the lines of 1 exchange (9) differ from the program's: its waits not checked", out)
        self.assertFalse([line for line in out.splitlines() if line.startswith("short wait")], out)

    def test_a_cable_tick_is_measured(self):
        # The changes moved onto a grid of 15.625 us as a cable's stream
        # puts them: each gap a whole number of ticks, at least as long as
        # the program's, at least one.
        t = Trace(open(self.own_trace()).read())
        tick, k, last = 15.625, 0, 0
        for c in sorted(t.changes, key=lambda c: c[0]):
            k += max(1, math.ceil((c[0] - last) / tick))
            last = c[0]
            c[0] = round(k * tick)
        with open(self.path("grid.vcd"), "w") as f:
            f.write(t.text())
        out = self.assert_passes(self.path("grid.vcd"), exchanges=len(t.exchanges()))
        m = re.search(r"the changes lie on a grid of ([0-9.]+) us \(([0-9]+) Hz\)", out)
        self.assertIsNotNone(m, out)
        self.assertAlmostEqual(float(m.group(1)), tick, delta=0.002)

    def test_channels_by_other_names(self):
        text = open(self.own_trace()).read()
        for line, sig in (("CS", "D3"), ("SK", "D0"), ("DI", "D1"), ("DO", "D2")):
            text = re.sub(r"(\$var wire 1 \S+ )%s \$end" % line, r"\g<1>%s $end" % sig, text)
        with open(self.path("renamed.vcd"), "w") as f:
            f.write(text)
        status, out, err = self.check(self.path("renamed.vcd"))
        self.assertEqual(status, 2, out)
        self.assertIn("has no signal CS (its signals: D3, D0, D1, D2); name the lines' signals with --channels", err)
        self.assert_passes(self.path("renamed.vcd"), "--channels", "CS=D3,SK=D0,DI=D1,DO=D2")
        status, _, err = self.check(self.path("renamed.vcd"), "--channels", "XX=D3")
        self.assertEqual(status, 2, err)
        self.assertIn("--channels XX=D3: give LINE=SIGNAL", err)


class SigrokCheckTrace(CheckTrace):
    """The same captures after sigrok-cli has read them and written them
    out again in its own dialect."""

    def sigrok(self, path):
        out = path + ".sr.vcd"
        p = subprocess.run(["sigrok-cli", "-I", "vcd", "-i", path, "-O", "vcd", "-o", out], capture_output=True,
                           timeout=60)
        self.assertEqual(p.returncode, 0, p.stderr.decode())
        with open(out) as f:
            self.assertIn("$version libsigrok", f.read())
        return out

    def check(self, path, *extra):
        return super().check(self.sigrok(path) if os.path.exists(path) else path, *extra)

    # Renaming is sigrok's own business in this class's files; standard
    # output is none of it.
    test_channels_by_other_names = None
    test_a_full_standard_output_is_a_write_error = None


if __name__ == "__main__":
    # cli_test has taken VXPROG off the arguments.
    sigrok = sys.argv[1:] == ["sigrok"]
    if sigrok and not shutil.which("sigrok-cli"):
        print("skipped: sigrok-cli is not installed (the Debian package sigrok-cli)")
        sys.exit(77)
    loader = unittest.TestLoader()
    suite = loader.loadTestsFromTestCase(SigrokCheckTrace if sigrok else CheckTrace)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    sys.exit(0 if result.wasSuccessful() else 1)
