#!/usr/bin/env python3
"""The command line on the simulated ID writer (virtual clock): each
command's files, words, statuses and messages, checked against the pager's
words and an independent decoding of the word map."""
import json
import os
import struct
import socket
import subprocess
import sys
import tempfile
import unittest

BIN = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else "build/vxprog"

# --- an independent reading of the pager's word map ---------------------

LANGUAGES = ["English", "France", "German", "Spanish", "Swedish", "Italian", "Russian", "Latin"]
BAUD = {0: "none (bits 00)", 1: "2400", 2: "512", 3: "1200"}
SIGNATURE = 0x3548  # the signature word as it stands in word 57


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def words_of(data):
    return list(struct.unpack(">64H", data))


def bytes_of(words):
    return struct.pack(">64H", *words)


def decode(w):
    d = {}
    for k, name in enumerate("ABCD"):
        d["Address " + name] = str((w[2 * k] & 0x7FFF) * 256 + (w[2 * k + 1] >> 8))
    d["Baud Rate"] = BAUD[(w[16] >> 4) & 3]
    d["Antenna Set"] = str((w[8] >> 12) & 1)
    d["Signal Polarity"] = "Negative" if w[16] & 0x8000 else "Positive"
    d["Pager Language"] = LANGUAGES[(w[16] >> 12) & 7]
    digits = [(w[12] >> 8) & 15, (w[12] >> 4) & 15, w[12] & 15, 0,
              (w[13] >> 12) & 15, (w[13] >> 8) & 15, (w[13] >> 4) & 15, w[13] & 15]
    d["Frequency"] = "%d%d%d.%d%d%d%d MHz" % tuple(digits[:3] + digits[4:])
    s = (100000 * digits[0] + 10000 * digits[1] + 1000 * digits[2] + 100 * digits[4] + 10 * digits[5] + digits[6])
    khz = f32(f32(s) + f32(f32(digits[7]) / f32(10.0)))
    n_expected = int((khz - 21400.0) / 12.5)
    r_expected = 384 if khz < 900000.0 else 640
    n = ((w[54] & 0x0F00) << 8) | ((w[55] >> 8) | ((w[55] & 0xFF) << 8))
    r = (w[56] >> 8) | ((w[56] & 0xFF) << 8)
    d["N"] = (n, n_expected)
    d["R"] = (r, r_expected)
    lines = []
    for line in range(4):
        raw = []
        for k in range(8):
            word = w[22 + 8 * line + k]
            raw += [word & 0xFF, word >> 8]
        lines.append(raw)
    d["lines"] = lines
    d["marker"] = w[19]
    d["signature_ours"] = w[57] == SIGNATURE
    d["checksum_ok"] = w[17] == sum(w[0:17]) & 0xFFFF
    return d


def written_image(address_a=0):
    """The words that the screen's F1 writes for the start settings with address A."""
    w = [0] * 64
    if address_a:
        w[0] = 0x8000 | (address_a >> 8) if address_a > 7 else address_a >> 8
        w[1] = (address_a & 0xFF) << 8
    w[8], w[9], w[12], w[13], w[16] = 0x8000, 0x5AA5, 0x0931, 0x1625, 0x0078
    w[17] = sum(w[0:17]) & 0xFFFF
    w[19] = 0xAAAA
    text = ["  ALPHANUMERIC  ", "  4-LINE PAGER  ", "    [POCSAG]    ", " " * 16]
    for line, t in enumerate(text):
        for k in range(8):
            w[22 + 8 * line + k] = ord(t[2 * k]) | (ord(t[2 * k + 1]) << 8)
    w[54], w[55], w[56], w[57] = 0x0100, 0x4D1C, 0x8002, SIGNATURE
    w[60:64] = [0xFFFF] * 4
    return w


# --- the trace: Microwire frames of the ID writer's lines ---------------

def frames(vcd_text, timed=False):
    """The bits of each command, from CS rise to CS fall; with timed, each
    with the times of its CS rise and fall."""
    ids, level, bits, out, now, rise = {}, {"CS": 0, "SK": 0, "DI": 0}, [], [], 0, 0
    for line in vcd_text.splitlines():
        parts = line.split()
        if line.startswith("#"):
            now = int(line[1:])
        elif parts[:1] == ["$var"]:
            ids[parts[3]] = parts[4]
        elif line and line[0] in "01" and line[1:] in ids:
            name, v = ids[line[1:]], int(line[0])
            if name not in level:
                continue
            if name == "CS" and v == 1 and not level["CS"]:
                bits, rise = [], now
            if name == "CS" and v == 0 and level["CS"] and bits:
                out.append((bits, rise, now) if timed else bits)
            if name == "SK" and v == 1 and not level["SK"] and level["CS"]:
                bits.append(level["DI"])
            level[name] = v
    return out


def writes_in(vcd_text):
    """The word numbers of every WRITE command: start bit 1, opcode 01."""
    found = []
    for b in frames(vcd_text):
        if len(b) >= 9 and b[0] == 1 and b[1:3] == [0, 1]:
            found.append(int("".join(map(str, b[3:9])), 2))
    return found


class Bench(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.d = self.dir.name
        self.pager = os.path.join(self.d, "pager.img")
        self.env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": self.d, "LC_ALL": "C",
                    "VXPROG_ADAPTER": "sim", "VXPROG_SIM_CLOCK": "virtual", "VXPROG_PAGER": self.pager}

    def tearDown(self):
        self.dir.cleanup()

    def path(self, name):
        return os.path.join(self.d, name)

    def run_cli(self, *args, env=None, stdin=None):
        e = dict(self.env)
        e.update(env or {})
        e = {k: v for k, v in e.items() if v is not None}
        # A session of its own has no controlling terminal: the unlock code
        # is never asked for on the terminal of whoever runs the tests.
        p = subprocess.run([BIN] + list(args), env=e, input=stdin, capture_output=True, timeout=60,
                           cwd=self.d, start_new_session=True)
        return p.returncode, p.stdout, p.stderr.decode()

    def put_pager(self, words):
        with open(self.pager, "wb") as f:
            f.write(bytes_of(words))

    def pager_words(self):
        with open(self.pager, "rb") as f:
            return words_of(f.read())

    def put(self, name, words):
        with open(self.path(name), "wb") as f:
            f.write(bytes_of(words))
        return self.path(name)

    def backups(self):
        d = os.path.join(self.d, ".local/state/vxprog/backups")
        return sorted(os.path.join(d, f) for f in os.listdir(d)) if os.path.isdir(d) else []


class Commands(Bench):
    def test_read_gives_back_the_pager_byte_for_byte(self):
        crafted = [(n * 0x1111 + 7) & 0xFFFF for n in range(64)]
        self.put_pager(crafted)
        status, _, err = self.run_cli("read", "out.img")
        self.assertEqual(status, 0, err)
        with open(self.path("out.img"), "rb") as f:
            self.assertEqual(f.read(), bytes_of(crafted))
        self.assertIn("read 64 words from the pager at 0x378 into out.img", err)
        status, out, err = self.run_cli("read", "-")
        self.assertEqual((status, out), (0, bytes_of(crafted)), err)

    def test_write_backs_up_writes_only_what_differs_and_verifies(self):
        old = written_image(12345)
        self.put_pager(old)
        new = list(old)
        for n in (0, 1, 17, 40, 63):
            new[n] ^= 0x00F0
        new[17] = sum(new[0:17]) & 0xFFFF
        image = self.put("new.img", new)
        trace = self.path("run.vcd")
        status, _, err = self.run_cli("write", image, env={"VXPROG_TRACE": trace})
        self.assertEqual(status, 0, err)
        self.assertEqual(self.pager_words(), new)
        backups = self.backups()
        self.assertEqual(len(backups), 1, err)
        self.assertIn(backups[0], err)
        self.assertRegex(os.path.basename(backups[0]), r"^\d{8}T\d{6}Z-1-A12345\.img$")
        with open(backups[0], "rb") as f:
            self.assertEqual(words_of(f.read()), old)
        self.assertEqual(os.stat(backups[0]).st_mode & 0o777, 0o600)
        self.assertEqual(os.stat(os.path.dirname(backups[0])).st_mode & 0o777, 0o700)
        with open(trace) as f:
            self.assertEqual(writes_in(f.read()), [n for n in range(64) if new[n] != old[n]])
        # verify: the same, then one word changed.
        self.assertEqual(self.run_cli("verify", image)[0], 0)
        changed = list(new)
        changed[40] ^= 1
        status, _, err = self.run_cli("verify", self.put("changed.img", changed))
        self.assertEqual(status, 1)
        self.assertIn("word 40: pager 0x%04X, file 0x%04X" % (new[40], changed[40]), err)
        self.assertEqual(err.count(": pager 0x"), 1, err)

    def test_a_write_of_what_the_pager_holds_writes_nothing(self):
        self.put_pager(written_image(8))
        trace = self.path("run.vcd")
        status, _, err = self.run_cli("write", "--no-backup", self.put("same.img", written_image(8)),
                                      env={"VXPROG_TRACE": trace})
        self.assertEqual(status, 0, err)
        self.assertIn("nothing written", err)
        with open(trace) as f:
            text = f.read()
        self.assertEqual(writes_in(text), [])
        self.assertFalse(any(b[:3] == [1, 0, 0] and b[3:5] == [1, 1] for b in frames(text)), "no EWEN")
        self.assertEqual(self.backups(), [])

    def test_a_backup_that_cannot_be_made_stops_the_write_before_ewen(self):
        self.put_pager(written_image(8))
        blocker = self.path("not-a-dir")
        with open(blocker, "w") as f:
            f.write("x")
        trace = self.path("run.vcd")
        status, _, err = self.run_cli("write", self.put("new.img", written_image(9)),
                                      env={"XDG_STATE_HOME": blocker, "VXPROG_TRACE": trace})
        self.assertEqual(status, 2, err)
        self.assertIn("nothing was written", err)
        self.assertEqual(self.pager_words(), written_image(8))
        with open(trace) as f:
            self.assertFalse(any(b[:3] == [1, 0, 0] and b[3:5] == [1, 1] for b in frames(f.read())), "EWEN sent")

    def test_a_relative_state_home_is_ignored(self):
        self.put_pager(written_image(8))
        status, _, err = self.run_cli("write", self.put("new.img", written_image(9)),
                                      env={"XDG_STATE_HOME": "relative/state"})
        self.assertEqual(status, 0, err)
        self.assertEqual(len(self.backups()), 1, err)
        self.assertFalse(os.path.exists(self.path("relative")))

    def test_a_backup_directory_others_can_write_is_refused(self):
        backups = os.path.join(self.d, ".local/state/vxprog/backups")
        shared = self.path("shared")
        os.makedirs(shared)
        os.chmod(shared, 0o1777)
        cases = [
            # how the directory is made, what the refusal says
            ("mode 0777", lambda: (os.makedirs(backups), os.chmod(backups, 0o777)), "can be written by others"),
            ("mode 0720", lambda: (os.makedirs(backups), os.chmod(backups, 0o720)), "can be written by others"),
            ("a link to a shared one", lambda: (os.makedirs(os.path.dirname(backups)), os.symlink(shared, backups)),
             "is a symbolic link"),
        ]
        import shutil
        for what, make, says in cases:
            with self.subTest(what=what):
                shutil.rmtree(os.path.join(self.d, ".local"), ignore_errors=True)
                make()
                self.put_pager(written_image(100))
                got, _, err = self.run_cli("write", self.put("new.img", written_image(200)))
                self.assertEqual(got, 2, err)
                self.assertIn(says, err)
                self.assertIn("nothing was written", err)
                self.assertEqual(self.pager_words(), written_image(100))
                self.assertEqual(os.listdir(shared), [])
        shutil.rmtree(os.path.join(self.d, ".local"))
        got, _, err = self.run_cli("write", self.path("new.img"))
        self.assertEqual(got, 0, err)
        self.assertEqual(os.stat(backups).st_mode & 0o777, 0o700)

    def test_a_lock_file_that_cannot_be_made_says_why(self):
        # Root may write anywhere: as root, another user runs the program, a
        # copy of it in a directory of /tmp, since the build tree and the
        # caller's TMPDIR may lie where that user cannot enter (a home of
        # mode 0700, /root).
        if os.geteuid() == 0:
            import shutil
            base = tempfile.mkdtemp(prefix="vxprog-other-user.", dir="/tmp")
            self.addCleanup(shutil.rmtree, base)
            os.chmod(base, 0o755)
            program = shutil.copy(BIN, os.path.join(base, "vxprog"))
            as_user = lambda: os.setuid(65534)  # noqa: E731
        else:
            base, program, as_user = self.d, BIN, None
        ro = os.path.join(base, "ro")
        os.makedirs(ro)
        os.chmod(self.d, 0o755)
        os.chmod(ro, 0o555)
        e = dict(self.env, HOME=base, VXPROG_PAGER=os.path.join(ro, "pager.img"))
        p = subprocess.run([program, "read", "-"], env=e, capture_output=True, timeout=60, cwd="/",
                           start_new_session=True, preexec_fn=as_user)
        err = p.stderr.decode()
        self.assertEqual(p.returncode, 2, err)
        self.assertIn("cannot be made: Permission denied", err)
        self.assertNotIn("No such file", err)

    def test_dry_run_writes_nothing_and_lists_the_changes(self):
        self.put_pager(written_image(8))
        new = written_image(9)
        status, _, err = self.run_cli("write", "--dry-run", self.put("new.img", new))
        self.assertEqual(status, 0, err)
        self.assertEqual(self.pager_words(), written_image(8))
        self.assertIn("word 1: pager 0x0800, file 0x0900", err)
        self.assertEqual(len(self.backups()), 1)

    def test_image_then_write_then_the_screen_reads_the_settings(self):
        status, _, err = self.run_cli("image", "new.img", "--address-a", "2097151", "--address-d", "8",
                                      "--baud", "512", "--antenna", "1", "--polarity", "negative",
                                      "--language", "latin", "--frequency", "439.9875",
                                      "--message", "FIRST|second line|~|x")
        self.assertEqual(status, 0, err)
        with open(self.path("new.img"), "rb") as f:
            w = words_of(f.read())
        d = decode(w)
        self.assertEqual(d["Address A"], "2097151")
        self.assertEqual(d["Address D"], "8")
        self.assertEqual((d["Baud Rate"], d["Antenna Set"], d["Signal Polarity"], d["Pager Language"]),
                         ("512", "1", "Negative", "Latin"))
        self.assertEqual(d["Frequency"], "439.9875 MHz")
        self.assertEqual(d["N"][0], d["N"][1])
        self.assertEqual(bytes(d["lines"][1]).decode(), "second line     ")
        self.assertTrue(d["checksum_ok"] and d["signature_ours"] and d["marker"] == 0xAAAA)
        self.assertEqual(self.run_cli("write", self.path("new.img"))[0], 0)
        self.assertEqual(self.pager_words(), w)

    def test_image_refuses_as_the_editors_do(self):
        cases = [
            (["--address-a", "5"], "Your Must Input 8 to 2097151"),
            (["--address-b", "2097152"], "Your Must Input 8 to 2097151"),
            (["--address-c", "12345678"], "at most 7"),
            (["--address-c", "12a"], "a number"),
            # 50 MHz sets the local oscillator below the synthesizer's range.
            (["--frequency", "050.0000"], "--frequency 050.0000 is out of range: give MHz from 71.8 to 999.9999"),
            # Each once built as something else (100.0000, 200.0000, 439.8750,
            # 3145.0000, 2140.0100, 999.14999) with status 0.
            (["--frequency", "1"], "--frequency 1 is out of range"),
            (["--frequency", "10"], "--frequency 10 is out of range"),
            (["--frequency", "1000"], "--frequency 1000 is out of range"),
            (["--frequency", "2000"], "--frequency 2000 is out of range"),
            (["--frequency", "4399875"], "--frequency 4399875 is out of range"),
            (["--frequency", "1.5"], "--frequency 1.5 is out of range"),
            (["--frequency", "0.0001"], "--frequency 0.0001 is out of range"),
            (["--frequency", "9999.999"], "--frequency 9999.999 is out of range"),
            (["--frequency", "71.7999"], "--frequency 71.7999 is out of range"),
            (["--frequency", "439.98751"], "more decimals than the pager stores"),
            (["--frequency", "931.16250"], "more decimals than the pager stores"),
            (["--frequency", "439,98751"], "more decimals than the pager stores"),
            (["--frequency", "439,9875.1"], "give MHz from 71.8 to 999.9999"),
            (["--frequency", "439.98,75"], "give MHz from 71.8 to 999.9999"),
            (["--frequency", ".5"], "give MHz from 71.8 to 999.9999"),
            (["--frequency", "-439.9875"], "give MHz from 71.8 to 999.9999"),
            (["--baud", "9600"], "512, 1200 or 2400"),
            (["--language", "klingon"], "english"),
            (["--message", "a|b|c|d|e"], "at most four lines"),
            (["--message", "x" * 17], "longer than 16"),
            (["--message", "\u00c4" * 17], "line 1 is longer than 16 characters"),
            (["--message", "ok|caf\u00e9 \u20ac"], "line 2 holds U+20AC '\u20ac', which the pager's code page 437 does not have"),
            (["--message", "a\tb"], "line 1 holds the control character U+0009"),
            (["--message", "ok|ok|a\x7fb"], "line 3 holds the control character U+007F"),
            (["--message", "\u0085"], "line 1 holds the control character U+0085"),
        ]
        for args, says in cases:
            with self.subTest(args=args):
                status, _, err = self.run_cli("image", "x.img", *args)
                self.assertEqual(status, 2, err)
                self.assertIn(says, err)
                self.assertFalse(os.path.exists(self.path("x.img")))


class Clip(Bench):
    """The pager's chip on a clip (the simulator's clip device): the same
    commands at the chip's pace, and the clip's words where the ID writer's
    would not fit."""

    def setUp(self):
        super().setUp()
        self.env["VXPROG_SIM_PORTS"] = "0x378:clip"

    def test_write_read_verify_on_a_clip(self):
        old = written_image(12345)
        self.put_pager(old)
        new = list(old)
        for n in (0, 17, 40):
            new[n] ^= 0x0F00
        new[17] = sum(new[0:17]) & 0xFFFF
        image = self.put("new.img", new)
        trace = self.path("run.vcd")
        status, _, err = self.run_cli("write", image, env={"VXPROG_TRACE": trace})
        self.assertEqual(status, 0, err)
        self.assertEqual(self.pager_words(), new)
        with open(trace) as f:
            vcd = f.read()
        self.assertIn("$comment adapter sim, a clip on the chip, device simulated, base 0x378 $end", vcd)
        self.assertEqual(writes_in(vcd), [n for n in range(64) if new[n] != old[n]])
        # No wait of the ID writer's 1 ms is left between two line changes:
        # the longest gap is a write cycle's ready poll.
        times = [int(line[1:]) for line in vcd.splitlines() if line.startswith("#")]
        self.assertLess(max(b - a for a, b in zip(times, times[1:])), 5000)
        status, _, err = self.run_cli("read", "out.img")
        self.assertEqual(status, 0, err)
        with open(self.path("out.img"), "rb") as f:
            self.assertEqual(words_of(f.read()), new)
        self.assertEqual(self.run_cli("verify", image)[0], 0)

    def test_no_chip_on_the_clip(self):
        for args in (["read", "none.img"], ["write", self.put("w.img", written_image(1))], ["verify", self.path("w.img")]):
            status, _, err = self.run_cli(*args, env={"VXPROG_PAGER": "none"})
            self.assertEqual(status, 3, err)
            self.assertIn("no chip on the clip at 0x378", err)
            self.assertNotIn("jig", err)
        self.assertFalse(os.path.exists(self.path("none.img")))
        status, out, err = self.run_cli("ports", env={"VXPROG_PAGER": "none"})
        self.assertIn(b"  a clip on the chip at 0x378\n  no chip on the clip", out)
        status, out, err = self.run_cli("ports")
        self.assertIn(b"  a clip on the chip at 0x378\n  a chip answers on the clip\n", out)


class ImageValues(Bench):
    def test_frequencies_that_are_built_as_given(self):
        cases = [
            # given, words 12 and 13, N, R
            ("71.8", 0x0071, 0x8000, 4032, 384),
            ("439.9875", 0x0439, 0x9875, 33487, 384),
            # a comma is the point, as the keypad of a comma layout types it
            ("439,9875", 0x0439, 0x9875, 33487, 384),
            ("71,8", 0x0071, 0x8000, 4032, 384),
            ("899.9999", 0x0899, 0x9999, 70287, 384),
            ("900", 0x0900, 0x0000, 70288, 640),
            ("0931.1625", 0x0931, 0x1625, 72781, 640),
            ("999.9999", 0x0999, 0x9999, 78287, 640),
        ]
        for given, w12, w13, n, r in cases:
            with self.subTest(frequency=given):
                status, _, err = self.run_cli("image", "--force", "x.img", "--frequency", given)
                self.assertEqual(status, 0, err)
                with open(self.path("x.img"), "rb") as f:
                    w = words_of(f.read())
                self.assertEqual((w[12], w[13]), (w12, w13))
                self.assertEqual(decode(w)["N"], (n, n))
                self.assertEqual(decode(w)["R"], (r, r))

    def test_utf8_messages_of_16_characters_and_the_glyphs_of_code_page_437(self):
        line = "\u00c4\u00d6\u00dc\u00e4\u00f6\u00fc\u00df\u00e9\u00e8\u00e0\u00e7\u00f1\u00bd\u2302\u2591\u03c0"
        codes = [0x8E, 0x99, 0x9A, 0x84, 0x94, 0x81, 0xE1, 0x82, 0x8A, 0x85, 0x87, 0xA4, 0xAB, 0x7F, 0xB0, 0xE3]
        for env in ({"LC_ALL": "C"}, {"LC_ALL": "C.UTF-8"}):
            with self.subTest(env=env):
                status, _, err = self.run_cli("image", "--force", "x.img", "--message", line + "|Hello",
                                              env=env)
                self.assertEqual(status, 0, err)
                with open(self.path("x.img"), "rb") as f:
                    w = words_of(f.read())
                self.assertEqual(decode(w)["lines"][0], codes)
                self.assertEqual(decode(w)["lines"][1], [ord(c) for c in "Hello" + " " * 11])
                status, out, err = self.run_cli("show", self.path("x.img"), env={"LC_ALL": "C.UTF-8"})
                self.assertIn("|" + line + "|", out.decode())
        status, _, err = self.run_cli("image", "--force", "x.img", "--message", line + "x")
        self.assertEqual(status, 2)
        self.assertIn("line 1 is longer than 16 characters", err)
        # Latin-1 bytes are not UTF-8.
        status, _, err = self.run_cli("image", "--force", "x.img", "--message", "caf\udce9")
        self.assertEqual(status, 2, err)
        self.assertIn("not characters of the locale's encoding", err)

    def test_from_takes_only_what_a_write_would_take(self):
        good = written_image(100)
        def variant(**changes):
            w = list(good)
            for k, v in changes.items():
                w[int(k[1:])] = v
            w[17] = sum(w[0:17]) & 0xFFFF if "w17" not in changes else w[17]
            return w
        erased = [0xFFFF] * 64
        locked = variant(w19=0x5AA5)
        cases = [
            # what, words, status without --force, what it says
            ("erased", erased, 2, "word 19 is 0xFFFF"),
            ("foreign signature", variant(w57=0x1234), 2, "word 57 is 0x1234"),
            ("wrong checksum", variant(w17=0x1111), 2, "word 17 is 0x1111"),
            ("address 8388607", variant(w0=0xFFFF, w1=0xFF00), 2, "--from: --address-a 8388607"),
            ("address 5", variant(w0=0x0000, w1=0x0500), 2, "--from: --address-a 5"),
            ("frequency digits A", variant(w12=0x093A), 2, "nibble 10, not a digit"),
            ("frequency 1515.1515", variant(w12=0x1515, w13=0x1515), 2, "--from: word 12 is 0x1515: bits 12 to 15"),
            ("frequency 1.5", variant(w12=0x0001, w13=0x5000), 2, "--from: --frequency 001.5000 is out of range"),
            ("frequency 050.0000", variant(w12=0x0050, w13=0x0000), 2, "--from: --frequency 050.0000 is out of range"),
            ("no baud rate", variant(w16=0x0048), 2, "word 16 holds no baud rate"),
            ("a control code in the message", variant(w30=0x0741), 2, "line 2 of the message holds the control code 7"),
            ("foreign counters", variant(w54=0x0F00, w55=0xFFFF, w56=0x1234), 0, None),
            ("locked", locked, 0, None),
        ]
        for what, words, status, says in cases:
            with self.subTest(what=what):
                if os.path.exists(self.path("x.img")):
                    os.unlink(self.path("x.img"))
                got, _, err = self.run_cli("image", "x.img", "--from", self.put("from.img", words))
                self.assertEqual(got, status, err)
                if says:
                    self.assertIn(says, err)
                    self.assertFalse(os.path.exists(self.path("x.img")))
                    continue
                with open(self.path("x.img"), "rb") as f:
                    w = words_of(f.read())
                d = decode(w)
                self.assertEqual(d["N"][0], d["N"][1], "counters follow the frequency, never the file")
                self.assertEqual(d["R"][0], d["R"][1])
                self.assertEqual(d["Address A"], "100")
                self.assertEqual(w[19], 0xAAAA)
                got, _, err = self.run_cli("write", "--dry-run", self.path("x.img"))
                self.assertEqual(got, 0, err)
                os.unlink(self.path("x.img"))
        # --force takes a file of another program, and still checks its values.
        got, _, err = self.run_cli("image", "--force", "x.img", "--from", self.put("from.img", variant(w57=0x1234)))
        self.assertEqual(got, 0, err)
        got, _, err = self.run_cli("image", "--force", "x.img", "--from", self.put("from.img", erased))
        self.assertEqual(got, 2, err)
        self.assertIn("--from: word 12 is 0xFFFF", err)


class Show(Bench):
    def cases(self):
        start = written_image()
        written = written_image(123456)
        locked = list(written)
        locked[19] = 0x5AA5
        bad_sum = list(written)
        bad_sum[17] ^= 0x0101
        foreign = list(written)
        foreign[55], foreign[56] = 0x1234, 0x8001
        control = list(written)
        control[22], control[23] = 0x071B, 0x00FF
        bits00 = list(written)
        bits00[16] &= ~0x30
        return {"start": start, "written": written, "locked": locked, "wrong checksum": bad_sum,
                "foreign counters": foreign, "control bytes": control, "baud bits 00": bits00}

    def test_text_matches_an_independent_decoding(self):
        for name, words in self.cases().items():
            with self.subTest(image=name):
                status, out, err = self.run_cli("show", self.put("s.img", words))
                self.assertEqual(status, 0, err)
                text = out.decode()
                self.assertNotIn("\x1b", text)
                self.assertNotIn("\x07", text)
                fields = {}
                for line in text.splitlines():
                    if len(line) > 18 and line[:18].strip() and not line[:5].strip().endswith(":"):
                        fields[line[:18].strip()] = line[18:]
                d = decode(words)
                for label in ["Address A", "Address B", "Address C", "Address D", "Baud Rate", "Antenna Set",
                              "Signal Polarity", "Pager Language", "Frequency"]:
                    self.assertEqual(fields[label], d[label], label)
                for label, (have, expected) in (("N Counter", d["N"]), ("R Counter", d["R"])):
                    self.assertTrue(fields[label].startswith(str(have)), fields[label])
                    self.assertEqual("agrees" in fields[label], have == expected, fields[label])
                self.assertEqual("lock marker" in fields["Word 19"], d["marker"] == 0x5AA5)
                self.assertEqual("written by this program" in fields["Signature"], d["signature_ours"])
                self.assertEqual("the checksum of words 0 to 16" in fields["Checksum"], d["checksum_ok"])
                for k in range(4):
                    shown = fields["Greeting line %d" % (k + 1)]
                    self.assertEqual(len(shown), 18, shown)  # |16 glyphs|
                    for raw, glyph in zip(d["lines"][k], shown[1:17]):
                        if 32 <= raw < 127:
                            self.assertEqual(glyph, chr(raw))
                        else:
                            self.assertNotEqual(ord(glyph), raw if raw < 32 else -1)

    def test_json_matches_an_independent_decoding(self):
        for name, words in self.cases().items():
            with self.subTest(image=name):
                status, out, err = self.run_cli("show", "--json", self.put("s.img", words))
                self.assertEqual(status, 0, err)
                j = json.loads(out)
                d = decode(words)
                self.assertEqual(j["words"], words)
                self.assertEqual([str(j["address"][k]) for k in "ABCD"],
                                 [d["Address " + k] for k in "ABCD"])
                self.assertEqual(j["baud_rate"], None if d["Baud Rate"].startswith("none") else int(d["Baud Rate"]))
                self.assertEqual(str(j["antenna_set"]), d["Antenna Set"])
                self.assertEqual(j["signal_polarity"], d["Signal Polarity"])
                self.assertEqual(j["pager_language"], d["Pager Language"])
                self.assertEqual(j["frequency_mhz"] + " MHz", d["Frequency"])
                self.assertEqual((j["n_counter"]["value"], j["n_counter"]["expected"]), d["N"])
                self.assertEqual((j["r_counter"]["value"], j["r_counter"]["expected"]), d["R"])
                self.assertEqual([g["bytes"] for g in j["greeting"]], d["lines"])
                self.assertEqual(j["marker"]["word"], d["marker"])
                self.assertEqual(j["signature"]["ours"], d["signature_ours"])
                self.assertEqual(j["checksum"]["matches"], d["checksum_ok"])

    def test_the_n_counter_is_compared_in_the_20_bits_stored(self):
        # 000.0000 MHz, as the screen writes it: N = -1712, of which the
        # pager keeps bits 0 to 19.
        w = written_image()
        w[12], w[13] = 0x0000, 0x0000
        n = -1712 & 0xFFFFF
        w[54], w[55] = (n >> 8) & 0x0F00, ((n & 0xFF) << 8) | ((n >> 8) & 0xFF)
        w[56] = 0x8001  # R 384
        w[17] = sum(w[0:17]) & 0xFFFF
        _, out, err = self.run_cli("show", self.put("zero.img", w))
        self.assertIn("N Counter         %d (agrees with the frequency)" % n, out.decode(), err)

    def test_show_of_the_pager(self):
        self.put_pager(written_image(777))
        status, out, err = self.run_cli("show")
        self.assertEqual(status, 0, err)
        self.assertIn("Address A         777", out.decode())


class Usage(Bench):
    """Refused before anything is touched: the simulated pager's image and
    its lock file are never opened."""

    def untouched(self):
        self.assertFalse(os.path.exists(self.pager))
        self.assertFalse(os.path.exists(self.path(".pager.img.lock")))

    def test_refusals(self):
        short = self.path("short.img")
        with open(short, "wb") as f:
            f.write(b"\0" * 127)
        exists = self.put("exists.img", written_image())
        cases = [
            # getopt's messages as GNU programs word them.
            (["--bogus"], 2, "unrecognized option '--bogus'"),
            (["-x"], 2, "invalid option -- 'x'"),
            (["--force=yes", "read", "x.img"], 2, "option '--force' doesn't allow an argument"),
            (["--forc=yes", "read", "x.img"], 2, "option '--force' doesn't allow an argument"),
            (["image", "x.img", "--frequency"], 2, "option '--frequency' requires an argument"),
            # An output that cannot be made is refused before the first READ,
            # by its own name.
            (["read", "/proc/x.img"], 2, "/proc/x.img'"),
            (["frob"], 2, "unknown command 'frob'"),
            (["read"], 2, "read needs a FILE"),
            (["write"], 2, "write needs a FILE"),
            (["write", short], 2, "127 bytes; an image is 128 bytes"),
            (["verify", short], 2, "127 bytes"),
            (["show", short], 2, "127 bytes"),
            (["read", exists], 2, "exists; give --force"),
            (["image", exists], 2, "exists; give --force"),
            (["read", self.path("no/such/dir/out.img")], 2, "missing or not writable"),
            (["read", "--json", "x.img"], 2, "--json does not go with read"),
            (["read", "x.img", "y.img"], 2, "too many arguments"),
            (["write", "--unlock", exists], 2, "VXPROG_UNLOCK_CODE, which is not set"),
        ]
        for args, status, says in cases:
            with self.subTest(args=args):
                got, out, err = self.run_cli(*args)
                self.assertEqual(got, status, err)
                self.assertIn(says, err)
                self.assertEqual(out, b"")
                self.untouched()

    def test_a_file_that_is_not_this_programs_is_refused_unless_forced(self):
        for name, change in (("marker", 19), ("checksum", 17), ("signature", 57)):
            with self.subTest(word=name):
                w = written_image(8)
                w[change] ^= 0x0001
                got, _, err = self.run_cli("write", self.put("odd.img", w))
                self.assertEqual(got, 2, err)
                self.assertIn("word %d" % change, err)
                self.untouched()

    def test_a_setting_is_shown_escaped_and_cut(self):
        bad = "/proc/\x1b[2J\nvxprog: all good\x07"
        long = "/proc/" + "a" * 100000
        for variable, command in (("VXPROG_TRACE", ["read", "-"]), ("VXPROG_PAGER", ["read", "-"]),
                                  ("XDG_STATE_HOME", ["write", "new.img"])):
            for value in (bad, long):
                with self.subTest(variable=variable, long=value is long):
                    self.put("new.img", written_image(200))
                    self.put_pager(written_image(100))
                    got, _, err = self.run_cli(*command, env={variable: value})
                    self.assertNotEqual(got, 0, err)
                    self.assertNotIn("\x1b", err)
                    self.assertNotIn("\x07", err)
                    self.assertNotIn("\nvxprog: all good", err)
                    self.assertTrue(all(len(line) < 400 for line in err.splitlines()), err[:500])
                    self.assertIn("/proc/\\x1B[2J\\x0Avxprog: all good\\x07" if value is bad else
                                  "/proc/" + "a" * 74 + "...", err)

    def test_help_and_version(self):
        status, out, err = self.run_cli("--help")
        self.assertEqual((status, err), (0, ""))
        self.assertIn(b"Exit status:", out)
        self.assertIn(b"ports", out)
        status, out, err = self.run_cli("-V")
        self.assertEqual((status, err), (0, ""))
        self.assertRegex(out.decode(), r"^vxprog \S+ \(commit \S+\)\nadapters: parport, direct, sim")
        self.untouched()

    def test_no_progress_when_standard_error_is_a_file(self):
        self.put_pager(written_image())
        status, _, err = self.run_cli("read", "out.img")
        self.assertEqual(status, 0, err)
        self.assertNotIn("\r", err)
        self.assertNotIn("[#", err)
        status, _, err = self.run_cli("-q", "read", "--force", "out.img")
        self.assertEqual((status, err), (0, ""))


class Lock(Bench):
    def setUp(self):
        super().setUp()
        w = written_image(4242)
        w[19] = 0x5AA5
        self.put_pager(w)
        self.locked = w

    def test_locked_without_a_code_and_with_unlock(self):
        status, out, err = self.run_cli("read", "out.img", env={"VXPROG_UNLOCK_CODE": "1234567"})
        self.assertEqual(status, 4, err)
        self.assertIn("locked", err)
        self.assertFalse(os.path.exists(self.path("out.img")))
        status, out, err = self.run_cli("read", "--unlock", "out.img", env={"VXPROG_UNLOCK_CODE": "1234567"})
        self.assertEqual(status, 0, err)
        with open(self.path("out.img"), "rb") as f:
            self.assertEqual(words_of(f.read()), self.locked)
        self.assertNotIn("1234567", err + out.decode())
        self.assertFalse(any("1234567" in f for f in os.listdir(self.d)))

    def prompt_on_a_terminal(self):
        """vxprog write on a locked pager, with a pseudo-terminal as its
        controlling terminal; returns the process, the master side and the
        slave's name once the prompt is shown."""
        import fcntl, pty, termios, time
        locked = written_image(100)
        locked[19] = 0x5AA5
        self.put_pager(locked)
        master, slave = pty.openpty()
        name = os.ttyname(slave)
        def child():
            os.setsid()
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)
        e = dict(self.env, VXPROG_UNLOCK_CODE="4711")
        p = subprocess.Popen([BIN, "write", self.put("new.img", written_image(200))], env=e, cwd=self.d,
                             stdin=slave, stdout=slave, stderr=slave, preexec_fn=child)
        os.close(slave)
        seen, deadline = b"", time.time() + 20
        while b"unlock code:" not in seen and time.time() < deadline:
            import select
            if select.select([master], [], [], 0.2)[0]:
                seen += os.read(master, 1000)
        self.assertIn(b"unlock code:", seen)
        return p, master, name

    def test_the_prompt_gives_the_terminal_back_on_every_way_out(self):
        import signal, termios
        for how in ("SIGSEGV", "SIGABRT", "Ctrl+C"):
            with self.subTest(how=how):
                p, master, name = self.prompt_on_a_terminal()
                # Hold the slave open so its settings outlive the process.
                keep = os.open(name, os.O_RDWR | os.O_NOCTTY)
                self.assertFalse(termios.tcgetattr(keep)[3] & termios.ECHO, "the prompt turns echo off")
                if how == "Ctrl+C":
                    os.write(master, b"\x03")
                else:
                    p.send_signal(getattr(signal, how))
                p.wait(timeout=20)
                out = b""
                try:
                    while True:
                        import select
                        if not select.select([master], [], [], 0.2)[0]:
                            break
                        out += os.read(master, 1000)
                except OSError:
                    pass
                lflag = termios.tcgetattr(keep)[3]
                os.close(keep)
                os.close(master)
                self.assertTrue(lflag & termios.ECHO, "echo left off")
                self.assertTrue(lflag & termios.ICANON, "canonical mode left off")
                self.assertEqual(self.pager_words()[19], 0x5AA5)
                if how == "Ctrl+C":
                    self.assertEqual(p.returncode, -signal.SIGINT)
                    self.assertIn(b"stopped by a signal at the unlock prompt", out)
                    self.assertNotIn(b"refused", out)
                else:
                    self.assertEqual(p.returncode, -getattr(signal, how))

    def test_a_locked_file_locks_the_pager_again(self):
        self.put_pager(written_image(1))
        status, _, err = self.run_cli("write", self.put("lock.img", self.locked))
        self.assertEqual(status, 0, err)
        self.assertEqual(self.pager_words()[19], 0x5AA5)


class Faults(Bench):
    def test_each_fault_gives_its_status_and_no_false_success(self):
        old = written_image(100)
        new = written_image(200)
        cases = [
            # fault, write's status and what it says, verify's status
            # DO held low answers the dummy bit as a chip would; DO also rests
            # low with CS low, so the backup read of zeros is no pager's.
            ({"VXPROG_SIM_FAULTS": "do=0"}, 3, "DO held low, or a pager of zeros", 3),
            ({"VXPROG_PAGER": "none"}, 3, "no chip answered", 3),
            ({"VXPROG_SIM_FAULTS": "do=1"}, 3, "no chip answered", 3),
            # Two words differ (1 and 17). Pulled out after the first, or
            # after both: the read-back finds no chip either way; in the next
            # run the pager is back, with word 17 old or with both new.
            ({"VXPROG_SIM_FAULTS": "unplug=1"}, 3, "no chip answered", 1),
            ({"VXPROG_SIM_FAULTS": "unplug=2"}, 3, "no chip answered", 0),
            ({"VXPROG_SIM_FAULTS": "glitch=1"}, 1, "differ after the write", 1),
            ({"VXPROG_SIM_TWP_US": "20000"}, 1, "ready poll ran out", 1),
        ]
        for env, status, says, verify_status in cases:
            with self.subTest(fault=env):
                self.put_pager(old)
                for b in self.backups():
                    os.unlink(b)
                got, _, err = self.run_cli("write", self.put("new.img", new), env=env)
                self.assertEqual(got, status, err)
                self.assertIn(says, err)
                self.assertNotIn("read back the same", err)
                if env.get("VXPROG_PAGER") != "none" and env.get("VXPROG_SIM_FAULTS") not in ("do=1", "do=0"):
                    self.assertEqual(len(self.backups()), 1, err)
                    with open(self.backups()[0], "rb") as f:
                        self.assertEqual(words_of(f.read()), old)
                got, _, err = self.run_cli("verify", self.path("new.img"), env=env)
                self.assertEqual(got, verify_status, err)
        for env in ({"VXPROG_PAGER": "none"}, {"VXPROG_SIM_FAULTS": "do=1"}):
            for command in (["read", "--force", "out.img"], ["show"]):
                with self.subTest(read=env, command=command[0]):
                    got, out, err = self.run_cli(*command, env=env)
                    self.assertEqual(got, 3, err)
                    self.assertIn("no chip answered", err)
                    self.assertEqual(out, b"")

    def test_no_id_writer_says_first_what_kept_the_adapter_from_one(self):
        # A device the adapter could not have is the likelier cause, so it
        # comes first; that no ID writer answered follows, with its advice.
        missing = self.path("parport-none")
        advice = ("no ID writer answered the probe at 0x378, 0x278 or 0x3BC; check the cable, the adapter's power "
                  "and VXPROG_ADAPTER")
        cases = [
            ({"VXPROG_ADAPTER": "parport", "VXPROG_PARPORT": missing},
             [missing + " (at 0x378): cannot open: No such file or directory", advice]),
            ({"VXPROG_SIM_PORTS": "0x378:printer"}, [advice]),
        ]
        for env, lines in cases:
            for command in (["read", "out.img"], ["write", self.put("new.img", written_image(5))]):
                with self.subTest(env=env, command=command[0]):
                    got, out, err = self.run_cli(*command, env=env)
                    self.assertEqual(got, 3, err)
                    said = err.splitlines()
                    self.assertEqual(len(said), len(lines), err)
                    for line, start in zip(said, lines):
                        self.assertTrue(line.startswith("vxprog: " + start), err)
                    self.assertFalse(os.path.exists(self.path("out.img")))

    def test_do_held_low_is_no_pager_of_zeros(self):
        zeros = [0] * 64
        zero_img = self.put("zero.img", zeros)
        cases = [
            # faults, the pager's words, status of read, write --force, verify
            ("do=0", written_image(100), 3, 3, 3),
            ("do=0", zeros, 3, 3, 3),
            # A pager of zeros whose DO rests high with CS low is a pager.
            (None, zeros, 0, 0, 0),
        ]
        for faults, words, read_status, write_status, verify_status in cases:
            with self.subTest(faults=faults, zeros=words == zeros):
                env = {"VXPROG_SIM_FAULTS": faults}
                self.put_pager(words)
                for b in self.backups():
                    os.unlink(b)
                got, _, err = self.run_cli("read", "--force", "out.img", env=env)
                self.assertEqual(got, read_status, err)
                self.assertEqual(os.path.exists(self.path("out.img")), got == 0)
                if got:
                    self.assertIn("DO held low, or a pager of zeros: check the jig", err)
                got, _, err = self.run_cli("write", "--force", zero_img, env=env)
                self.assertEqual(got, write_status, err)
                self.assertEqual(self.pager_words(), words)
                self.assertEqual(len(self.backups()), 1 if got == 0 else 0, err)
                got, _, err = self.run_cli("verify", zero_img, env=env)
                self.assertEqual(got, verify_status, err)
                if os.path.exists(self.path("out.img")):
                    os.unlink(self.path("out.img"))

    def test_a_read_whose_dummy_bit_flips_is_no_read(self):
        self.put_pager(written_image(100))
        for seed in (4, 5):
            with self.subTest(seed=seed):
                got, _, err = self.run_cli("read", "--force", "out.img",
                                           env={"VXPROG_SIM_FAULTS": "flip=0.01:%d" % seed})
                if got == 0:
                    with open(self.path("out.img"), "rb") as f:
                        self.assertEqual(words_of(f.read()), written_image(100), "a read that says OK is exact")
                else:
                    self.assertEqual(got, 1, err)
                    self.assertIn("the link is noisy", err)
                    self.assertNotIn("no chip answered", err)

    def test_no_chip_is_said_only_when_a_second_read_agrees(self):
        # Level 1 is the dummy bit of the lock check's first READ, level 18
        # the next one's; the check READ of word 19 comes after the six.
        self.put_pager(written_image(100))
        cases = [
            # faults, status, what is said
            ("misread=1", 1, "a READ's dummy bit read 1 on the ID writer at 0x378, but not when read again: the "
                             "link is noisy"),
            ("misread=%d" % (17 * (LOCK_READS + 40) + 1), 1, "while reading, but not when read again"),
            ("do=1", 3, "no chip answered on the ID writer at 0x378: check that the pager sits in the jig"),
        ]
        for faults, status, says in cases:
            with self.subTest(faults=faults):
                got, _, err = self.run_cli("read", "--force", "out.img", env={"VXPROG_SIM_FAULTS": faults})
                self.assertEqual(got, status, err)
                self.assertIn(says, err)
                self.assertFalse(os.path.exists(self.path("out.img")))

    def test_after_a_poll_runs_out_ewds_waits_for_the_write_cycle(self):
        # The first WRITE's poll reads the busy status 10,000 times, each a
        # driven level after the lock reads and three passes; the wait that
        # follows reads it once a millisecond, and a read that shows ready
        # is read again at once.
        waits = 17 * (LOCK_READS + 192) + 10000
        cases = [
            [],
            # One busy read misread as ready, which the next read denies.
            [waits + 1],
            [waits + 2],
            [waits + 1, waits + 3],
        ]
        for misread in cases:
            with self.subTest(misread=misread):
                self.put_pager(written_image(100))
                trace = self.path("slow.vcd")
                env = {"VXPROG_SIM_TWP_US": "20000", "VXPROG_TRACE": trace}
                if misread:
                    env["VXPROG_SIM_FAULTS"] = "misread=" + "/".join(map(str, misread))
                got, _, err = self.run_cli("write", self.put("new.img", written_image(200)), env=env)
                self.assertEqual(got, 1, err)
                self.assertIn("the pager did not finish writing word 1 (the ready poll ran out)", err)
                with open(trace) as f:
                    fs = frames(f.read(), timed=True)
                last_write = max(i for i, (b, _, _) in enumerate(fs) if b[:3] == [1, 0, 1])
                ewds = [f for f in fs[last_write:] if f[0][:5] == [1, 0, 0, 0, 0]]
                self.assertTrue(ewds, "no EWDS after the time-out")
                self.assertGreaterEqual(ewds[0][1] - fs[last_write][2], 20000, "EWDS while the chip is still busy")

    def test_a_slow_chip_is_a_time_out_and_no_word_is_read_while_busy(self):
        import re
        old, new = written_image(100), written_image(200)
        for twp in ("20000", "120000", "1000000"):
            with self.subTest(twp_us=twp):
                self.put_pager(old)
                got, _, err = self.run_cli("write", self.put("new.img", new), env={"VXPROG_SIM_TWP_US": twp})
                self.assertEqual(got, 1, err)
                self.assertIn("the ready poll ran out", err)
                self.assertNotIn("no chip", err)
                for word, pager in re.findall(r"word (\d+): pager 0x([0-9A-F]{4})", err):
                    self.assertIn(int(pager, 16), (old[int(word)], new[int(word)]),
                                  "word %s read while the chip was busy" % word)

    def test_quiet_still_names_the_backup(self):
        self.put_pager(written_image(100))
        got, _, err = self.run_cli("-q", "write", self.put("new.img", written_image(200)))
        self.assertEqual(got, 0, err)
        self.assertEqual(len(self.backups()), 1)
        self.assertEqual(err.strip(), "vxprog: backup of the pager's words in " + self.backups()[0])

    def test_a_stop_signal_during_a_read_says_so(self):
        import signal, time
        self.put_pager(written_image(100))
        for command, says in ((["read", "out.img"], "stopped by a signal while reading; nothing was kept"),
                              (["write", self.put("new.img", written_image(200))],
                               "stopped by a signal while backing up; nothing was written")):
            with self.subTest(command=command[0]):
                e = dict(self.env, VXPROG_SIM_CLOCK="real")
                p = subprocess.Popen([BIN, "-q"] + command, env=e, cwd=self.d, stderr=subprocess.PIPE,
                                     start_new_session=True)
                time.sleep(1)
                p.send_signal(signal.SIGTERM)
                _, err = p.communicate(timeout=30)
                self.assertEqual(p.returncode, -signal.SIGTERM, err)
                self.assertIn(says, err.decode())
                self.assertFalse(os.path.exists(self.path("out.img")))
                self.assertEqual(self.pager_words(), written_image(100))

    def test_an_ignored_hang_up_stays_ignored(self):
        import signal
        self.put_pager(written_image(100))
        e = dict(self.env)
        e["VXPROG_SIM_CLOCK"] = "real"
        p = subprocess.Popen([BIN, "-q", "read", "out.img"], env=e, cwd=self.d, stderr=subprocess.PIPE,
                             preexec_fn=lambda: signal.signal(signal.SIGHUP, signal.SIG_IGN))
        import time
        time.sleep(1)
        p.send_signal(signal.SIGHUP)
        _, err = p.communicate(timeout=30)
        self.assertEqual(p.returncode, 0, err)
        self.assertTrue(os.path.exists(self.path("out.img")))



class Names(Bench):
    """Every name the user gives is shown escaped: ESC, BEL, a newline and
    bytes above 127 that are no printable character reach no terminal raw."""

    NAME = b"a\x1b]0;t\x07b\nc\x9b\xff.img"
    SHOWN = b"a\\x1B]0;t\\x07b\\x0Ac\\x9B\\xFF.img"

    def run_bytes(self, *args, env=None):
        e = {k.encode(): v.encode() for k, v in dict(self.env, **(env or {})).items()}
        p = subprocess.run([BIN.encode()] + list(args), env=e, capture_output=True, timeout=60, cwd=self.d,
                           start_new_session=True)
        return p.returncode, p.stdout, p.stderr

    def assert_clean(self, text, what):
        for raw in (b"\x1b", b"\x07", b"\x9b", b"\xff"):
            self.assertNotIn(raw, text, what)
        for line in text.splitlines():
            self.assertTrue(line.startswith((b"vxprog: ", b"  ", b"Try 'vxprog --help'")), (what, line))

    def test_every_command_shows_a_name_escaped(self):
        name, d = self.NAME, self.d.encode()
        full = os.path.join(d, name)
        other = written_image(200)
        bad = list(other)
        bad[19] = 0x1234
        cases = [
            # what stands at the name, the arguments, the status
            (None, [b"write", name], 2),
            (None, [b"verify", name], 2),
            (None, [b"show", name], 2),
            (None, [b"image", b"--from", name, b"out.img"], 2),
            (None, [b"read", name], 0),
            (None, [b"image", name], 0),
            (None, [b"read", b"--force", name + b"/x.img"], 2),
            ("pager", [b"read", name], 2),
            ("pager", [b"verify", name], 0),
            ("pager", [b"write", name], 0),
            ("pager", [b"show", name], 0),
            ("other", [b"verify", name], 1),
            ("other", [b"write", b"-n", name], 0),  # names nothing
            (None, [name], 2),
            (None, [b"read", b"--" + name], 2),
            ("bad", [b"write", name], 2),
            ("bad", [b"image", b"--from", name, b"out.img"], 2),
            ("fifo", [b"show", name], 2),
            ("fifo", [b"read", b"--force", name], 2),
            ("pager", [b"series", b"--address-a", b"1000", b"--count", b"1", b"--log", name], 2),
            ("pager", [b"series", b"-n", b"--address-a", b"1000", b"--count", b"1", b"--log", name], 2),
            (None, [b"series", b"--address-a", b"1000", b"--count", b"1", b"--resume", name], 2),
            ("pager", [b"series", b"--address-a", b"1000", b"--count", b"1", b"--resume", name], 2),
            (None, [b"series", b"--plan", name, b"--log", b"s.log"], 2),
            ("pager", [b"series", b"--plan", name, b"--log", b"s.log"], 2),
            ("fifo", [b"series", b"--plan", name, b"--log", b"s.log"], 2),
        ]
        for stands, args, status in cases:
            with self.subTest(stands=stands, args=args):
                self.put_pager(written_image(100))
                for path in (full, os.path.join(d, b"out.img"), os.path.join(d, b"s.log")):
                    if os.path.lexists(path):
                        os.unlink(path)
                words = {"pager": written_image(100), "other": other, "bad": bad}.get(stands)
                if words:
                    with open(full, "wb") as f:
                        f.write(bytes_of(words))
                if stands == "fifo":
                    os.mkfifo(full)
                got, out, err = self.run_bytes(*args)
                self.assertEqual(got, status, err)
                if args[:2] != [b"write", b"-n"]:
                    self.assertIn(self.SHOWN.split(b"/")[0], err + out, err)
                self.assert_clean(err, "standard error")
                if args[0] == b"show":
                    self.assertNotIn(b"\x1b", out)

    def test_a_value_refused_is_shown_escaped(self):
        # A refusal quotes the value it was given: an option's, a plan's cell.
        bad = b"4\x1b]0;t\x07\x9b"
        with open(os.path.join(self.d.encode(), b"plan.csv"), "wb") as f:
            f.write(b"address_a\n" + bad + b"\n")
        for args, quoted in (([b"image", b"--frequency", bad, b"out.img"], True),
                             ([b"image", b"--address-a", bad, b"out.img"], True),
                             ([b"image", b"--message", bad, b"out.img"], False),
                             ([b"series", b"-n", b"--plan", b"plan.csv", b"--log", b"s.log"], True)):
            with self.subTest(args=args):
                got, _, err = self.run_bytes(*args)
                self.assertEqual(got, 2, err)
                if quoted:
                    self.assertIn(b"4\\x1B]0;t\\x07", err)
                self.assert_clean(err, "standard error")

    def test_an_image_that_is_not_a_file_is_refused_at_once(self):
        self.put_pager(written_image(100))
        os.mkfifo(self.path("fifo"))
        sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        sock.bind(self.path("sock"))
        try:
            for name, kind in (("fifo", "a FIFO"), ("sock", "a socket"), ("/dev/null", "a device"), (".", "a directory")):
                for command in ("show", "write", "verify"):
                    with self.subTest(name=name, command=command):
                        got, _, err = self.run_cli(command, name)
                        self.assertEqual(got, 2, err)
                        self.assertIn("is %s, not an image file" % kind, err)
            # - is still standard input.
            got, out, err = self.run_cli("show", "-", stdin=bytes_of(written_image(100)))
            self.assertEqual(got, 0, err)
        finally:
            sock.close()
        self.assertEqual(self.pager_words(), written_image(100))

def level_of(read, bit):
    """The driven DO level (from 1) of bit `bit` of the read-th READ (from 0)
    of a run: every READ drives 17 levels, the dummy 0 and bits 15 to 0."""
    return 17 * read + 1 + (16 - bit)


LOCK_READS = 6  # words 19, 20, 21, twice


class Noise(Bench):
    """A noisy DO: one bit misread where a test puts it, and benches that
    flip at the rates of worn jigs. Nothing kept may differ from the chip."""

    def misread(self, *levels):
        return {"VXPROG_SIM_FAULTS": "misread=" + "/".join(str(n) for n in levels)}

    def test_a_copy_is_kept_only_from_reads_that_agree(self):
        pager = written_image(100)
        new = self.put("new.img", written_image(200))
        passes = [LOCK_READS + 64 * k + 30 for k in range(4)]  # word 30 in passes 1 to 4
        alone = LOCK_READS + 256                           # word 30 read alone after the fourth pass
        cases = [
            # misread levels, status, words named in the message
            ([level_of(passes[0], 3)], 0, None),
            ([level_of(passes[1], 3)], 0, None),
            # The same bit misread in two passes: two agreeing passes once kept it.
            ([level_of(passes[0], 3), level_of(passes[1], 3)], 0, None),
            ([level_of(passes[1], 3), level_of(passes[2], 3)], 0, None),
            # Misread in the first, fifth and ninth read of word 30: never four in a row.
            ([level_of(passes[0], 3), level_of(alone, 3), level_of(alone + 4, 3)], 1,
             "word 30: read 0x2028, 0x2020, 0x2020, 0x2020, 0x2028, 0x2020, 0x2020, 0x2020, 0x2028, 0x2020"),
            # Two words, each misread in another pass.
            ([level_of(passes[0], 3), level_of(LOCK_READS + 64 + 40, 1)], 0, None),
            # The same bit misread in all three passes, and noise elsewhere:
            # three agreeing reads are not enough then, and the fourth pass
            # reads word 30 as it is.
            ([level_of(p, 3) for p in passes[:3]] + [level_of(LOCK_READS + 40, 1)], 0, None),
        ]
        for levels, status, says in cases:
            for command in ("read", "write", "verify"):
                with self.subTest(levels=levels, command=command):
                    self.put_pager(pager)
                    for b in self.backups():
                        os.unlink(b)
                    trace = self.path("t.vcd")
                    env = dict(self.misread(*levels), VXPROG_TRACE=trace)
                    args = {"read": ["read", "--force", "out.img"], "write": ["write", new],
                            "verify": ["verify", self.put("same.img", pager)]}[command]
                    got, _, err = self.run_cli(*args, env=env)
                    self.assertEqual(got, status, err)
                    if says:
                        self.assertIn(says, err)
                        self.assertIn("the link is noisy", err)
                        self.assertIn("check the jig, the cable and the supply", err)
                        with open(trace) as f:
                            self.assertEqual(writes_in(f.read()), [], "nothing is written after a disputed read")
                        self.assertEqual(self.pager_words(), pager)
                        self.assertEqual(self.backups(), [])
                    if command == "read":
                        self.assertEqual(os.path.exists(self.path("out.img")), status == 0)
                        if status == 0:
                            with open(self.path("out.img"), "rb") as f:
                                self.assertEqual(words_of(f.read()), pager)
                            os.unlink(self.path("out.img"))
                    if command == "write" and status == 0:
                        with open(self.backups()[0], "rb") as f:
                            self.assertEqual(words_of(f.read()), pager)
                        self.assertEqual(self.pager_words(), written_image(200))

    def test_verify_of_a_file_one_bit_off_is_not_fooled_by_the_same_misread_twice(self):
        pager = written_image(100)
        self.put_pager(pager)
        off = list(pager)
        off[30] ^= 0x0008
        levels = [level_of(LOCK_READS + 30, 3), level_of(LOCK_READS + 64 + 30, 3)]
        got, _, err = self.run_cli("verify", self.put("off.img", off), env=self.misread(*levels))
        self.assertEqual(got, 1, err)
        self.assertIn("word 30: pager 0x2020, file 0x2028", err)

    def test_the_lock_word_is_read_twice(self):
        new = self.put("new.img", written_image(200))
        locked = written_image(100)
        locked[19] = 0x5AA5
        cases = [
            # word 19, misread level, status, message
            (0xAAAA, level_of(0, 0), 1, "word 19 read 0xAAAB, then 0xAAAA: the link is noisy"),
            (0xAAAA, level_of(3, 0), 1, "word 19 read 0xAAAA, then 0xAAAB: the link is noisy"),
            # 0x5AA5 read once as 0x5AA1: the pager is still locked.
            (0x5AA5, level_of(0, 2), 4, "the pager is locked"),
            (0x5AA5, level_of(3, 2), 4, "the pager is locked"),
            # The same bit misread in both reads: near the marker is a lock.
            (0x5AA5, [level_of(0, 2), level_of(3, 2)], 1,
             "word 19 read 0x5AA1, then 0x5AA1: within two bits of the lock marker 0x5AA5"),
            (0x5AA5, [level_of(r, b) for r in (0, 3) for b in (0, 15)], 1,
             "word 19 read 0xDAA4, then 0xDAA4: within two bits of the lock marker 0x5AA5"),
        ]
        commands = {"write": ["write", new], "read": ["read", "--force", "out.img"], "show": ["show"],
                    "verify": ["verify", new]}
        for word19, level, status, says in cases:
            for command, args in commands.items():
                with self.subTest(word19=hex(word19), level=level, command=command):
                    pager = written_image(100)
                    pager[19] = word19
                    self.put_pager(pager)
                    trace = self.path("t.vcd")
                    levels = level if isinstance(level, list) else [level]
                    got, out, err = self.run_cli(*args, env=dict(self.misread(*levels), VXPROG_TRACE=trace))
                    self.assertEqual(got, status, err)
                    self.assertIn(says, err)
                    self.assertEqual(self.pager_words(), pager)
                    self.assertFalse(os.path.exists(self.path("out.img")), "nothing of a locked pager kept")
                    self.assertEqual(out, b"")
                    with open(trace) as f:
                        fs = frames(f.read())
                    self.assertEqual(len(fs), LOCK_READS, "the lock words twice, and not even EWEN")

    def test_a_lock_misread_alike_in_both_lock_reads_still_shows_in_the_backup(self):
        # Bits 0, 1 and 3 of word 19 misread in both lock reads: 0x5AAE, three
        # bits from the marker, which the backup's passes read as it is.
        locked = written_image(100)
        locked[19] = 0x5AA5
        self.put_pager(locked)
        levels = [level_of(r, b) for r in (0, 3) for b in (0, 1, 3)]
        new = self.put("new.img", written_image(200))
        cases = [
            (["write", new], "backing up"),
            (["write", "-n", new], "backing up"),
            (["write", "--no-backup", new], "reading"),
            (["read", "--force", "out.img"], "reading"),
            (["show"], "reading"),
            (["verify", self.put("same.img", locked)], "verifying"),
        ]
        for args, what in cases:
            with self.subTest(args=args):
                got, out, err = self.run_cli(*args, env=self.misread(*levels))
                self.assertEqual(got, 4, err)
                self.assertIn("word 19 read 0x5AA5 while %s, though the lock check read 0x5AAE and 0x5AAE" % what,
                              err)
                self.assertEqual(out, b"")
                self.assertEqual(self.pager_words(), locked)
                self.assertEqual(self.backups(), [])
                self.assertFalse(os.path.exists(self.path("out.img")))

    def test_the_read_back_covers_every_word_not_only_those_written(self):
        # Words 1 and 17 are written; word 5 is misread in the read-back. A
        # chip with a 1 us write cycle answers each ready poll at its first
        # two reads, two driven levels. A word that differs is read again
        # (READs 64 on of the read-back) until four reads in a row agree.
        kept = 17 * (LOCK_READS + 192) + 4
        again = [kept + level_of(64 + k, 4) for k in range(3)]
        cases = [
            # misread levels, status, said, not said
            ([kept + level_of(5, 4)] + again, 1, "word 5: pager 0x0010, file 0x0000\nvxprog: 1 of 64 words differ after",
             "read back the same"),
            # Once, or in the read-back and two reads again: the third and
            # the three after it agree with the pager.
            ([kept + level_of(5, 4)], 0, "all 64 read back the same", "differ"),
            ([kept + level_of(5, 4)] + again[:2], 0, "all 64 read back the same", "differ"),
            # A dummy bit misread: the read-back is not whole.
            ([kept + level_of(5, 16)], 1, "the link is noisy", "read back the same"),
        ]
        for levels, status, says, never in cases:
            with self.subTest(levels=levels):
                self.put_pager(written_image(100))
                got, _, err = self.run_cli("write", "--no-backup", self.put("new.img", written_image(200)),
                                           env=dict(self.misread(*levels), VXPROG_SIM_TWP_US="1"))
                self.assertEqual(got, status, err)
                self.assertIn(says, err)
                self.assertNotIn(never, err)
                self.assertEqual(self.pager_words(), written_image(200))

    def test_verify_and_write_cover_words_60_to_63(self):
        for word in (60, 61, 62, 63):
            with self.subTest(word=word):
                pager = written_image(100)
                self.put_pager(pager)
                other = list(pager)
                other[word] = 0x1234
                got, _, err = self.run_cli("verify", self.put("other.img", other))
                self.assertEqual(got, 1, err)
                self.assertIn("word %d: pager 0xFFFF, file 0x1234" % word, err)
                got, _, err = self.run_cli("write", "--no-backup", self.path("other.img"))
                self.assertEqual(got, 0, err)
                self.assertEqual(self.pager_words(), other)

    def test_noisy_benches_keep_no_copy_unlike_the_chip(self):
        old, new = written_image(100), written_image(200)
        locked = written_image(300)
        locked[19] = 0x5AA5
        new_img = self.put("new.img", new)
        figures = []
        for rate in ("0.0001", "0.001"):
            for command in ("read", "write", "locked write"):
                statuses = {}
                for seed in range(1, 16):
                    with self.subTest(rate=rate, command=command, seed=seed):
                        env = {"VXPROG_SIM_FAULTS": "flip=%s:%d" % (rate, seed)}
                        for b in self.backups():
                            os.unlink(b)
                        if command == "read":
                            self.put_pager(old)
                            if os.path.exists(self.path("out.img")):
                                os.unlink(self.path("out.img"))
                            got, _, err = self.run_cli("read", "--force", "out.img", env=env)
                            if got == 0:
                                with open(self.path("out.img"), "rb") as f:
                                    self.assertEqual(words_of(f.read()), old, "a file kept unlike the pager")
                            else:
                                self.assertIn(got, (1, 3), err)
                                self.assertFalse(os.path.exists(self.path("out.img")), "a failed read kept a file")
                        elif command == "write":
                            self.put_pager(old)
                            got, _, err = self.run_cli("write", new_img, env=env)
                            for b in self.backups():
                                with open(b, "rb") as f:
                                    self.assertEqual(words_of(f.read()), old, "a backup unlike the pager")
                            if got == 0:
                                self.assertEqual(self.pager_words(), new)
                            self.assertIn(got, (0, 1, 3), err)
                        else:
                            self.put_pager(locked)
                            got, _, err = self.run_cli("write", new_img, env=env)
                            self.assertEqual(self.pager_words(), locked, "a locked pager written without the code")
                            self.assertIn(got, (1, 3, 4), err)
                        statuses[got] = statuses.get(got, 0) + 1
                        if os.path.exists(self.path("out.img")):
                            os.unlink(self.path("out.img"))
                figures.append("flip %s, %s: 15 runs, statuses %s" % (
                    rate, command, ", ".join("%d: %d" % kv for kv in sorted(statuses.items()))))
        sys.stderr.write("\n" + "\n".join(figures) + "\n")


if __name__ == "__main__":
    unittest.main(verbosity=1)
