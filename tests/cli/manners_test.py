#!/usr/bin/env python3
"""The command line as users of the field's other programmers expect it:
the adapter by -p, the narrative of -v, JSON for scripts, getopt's words,
checked writes to standard output, and texts that agree."""
import json
import os
import pty
import select
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cli_test import BIN, LOCK_READS, Bench, bytes_of, level_of, written_image  # noqa: E402


def on_a_terminal(args, env, keys_after, wait_for, timeout=20):
    """Runs the program on a pseudo-terminal of 80 x 25; once wait_for has
    been drawn, types keys_after. Returns the exit status and what was drawn."""
    pid, fd = pty.fork()
    if pid == 0:
        os.execve(BIN, [BIN] + list(args), env)
    import fcntl
    import struct
    import termios
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    drawn, typed, deadline = b"", False, time.time() + timeout
    while time.time() < deadline:
        ready, _, _ = select.select([fd], [], [], 0.1)
        if ready:
            try:
                chunk = os.read(fd, 65536)
            except OSError:
                break
            if not chunk:
                break
            drawn += chunk
        if not typed and wait_for in drawn:
            os.write(fd, keys_after)
            typed = True
    else:
        os.kill(pid, signal.SIGKILL)
    _, status = os.waitpid(pid, 0)
    os.close(fd)
    return os.waitstatus_to_exitcode(status), drawn


class AdapterOption(Bench):
    def test_p_names_the_adapter_and_its_settings_over_the_environment(self):
        mine = [(n * 0x0101 + 3) & 0xFFFF for n in range(64)]
        self.put_pager(mine)
        other = self.put("other.img", written_image(77))
        cases = [
            # what the environment holds besides; -p's text
            ("the default adapter", {"VXPROG_ADAPTER": None, "VXPROG_PAGER": None, "VXPROG_SIM_CLOCK": None},
             "sim:pager=%s,clock=virtual" % self.pager),
            ("another adapter and another pager", {"VXPROG_ADAPTER": "parport", "VXPROG_PAGER": other},
             "sim:pager=%s" % self.pager),
            ("a clock that would be slow", {"VXPROG_SIM_CLOCK": "real"}, "sim:clock=virtual"),
        ]
        for what, env, given in cases:
            with self.subTest(what=what):
                status, out, err = self.run_cli("-p", given, "read", "-", env=env)
                self.assertEqual((status, out), (0, bytes_of(mine)), err)
                status, out, err = self.run_cli("--adapter=" + given, "read", "-", env=env)
                self.assertEqual((status, out), (0, bytes_of(mine)), err)

    def test_a_value_with_commas_keeps_them(self):
        self.put_pager(written_image(8))
        status, _, err = self.run_cli("-p", "sim:ports=0x378:printer,0x278:adapter,clock=virtual", "read", "-")
        self.assertEqual(status, 0, err)
        self.assertIn("from the pager at 0x278", err)
        status, _, err = self.run_cli("-p", "sim:faults=unplug=30,do=0,clock=virtual", "read", "-")
        self.assertEqual(status, 3, err)
        self.assertIn("DO held low", err)

    def test_refusals_name_what_there_is(self):
        cases = [
            # -p's text, the command, what the refusal says
            ("frob", "read", "-p frob: no such adapter; give parport, direct, sim"),
            ("sim:clok=virtual", "read", "'clok' is no setting of sim; give pager, ports, clock, twp_us, "
                                         "faults or jig as SETTING=VALUE"),
            ("sim:virtual", "read", "'virtual' is no setting of sim"),
            ("sim:clock=fast", "read", "-p sim:clock=fast is not valid: real or virtual"),
            ("sim:clock=", "read", "-p sim:clock= is not valid: it is empty; leave the setting out"),
            ("sim:clock=real,clock=virtual", "read", "-p sim: clock is given twice"),
            ("sim:twp_us=0", "show", "-p sim:twp_us=0 is not valid"),
            ("sim", "image", "--adapter does not go with image"),
        ]
        for given, command, says in cases:
            with self.subTest(given=given):
                status, out, err = self.run_cli("-p", given, command, "x.img")
                self.assertEqual((status, out), (2, b""), err)
                self.assertIn(says, err)
                self.assertFalse(os.path.exists(self.pager))

    def test_the_unlock_code_is_refused_and_never_shown(self):
        for key in ("unlock_code", "VXPROG_UNLOCK_CODE"):
            with self.subTest(key=key):
                status, _, err = self.run_cli("-p", "sim:%s=4242" % key, "read", "-")
                self.assertEqual(status, 2, err)
                self.assertIn("any user's ps can read it", err)
                self.assertIn("set VXPROG_UNLOCK_CODE in the environment", err)
                self.assertNotIn("4242", err)

    def test_no_value_after_a_misspelt_name_is_shown_anywhere(self):
        # The name may be the unlock code's, misspelt: its value appears in no
        # line and no file's name, whichever value it follows, and the refusal
        # names the part.
        cases = [
            # -p's text, what the refusal names
            ("sim:clock=virtual,mycode=4242", "'mycode' is no setting of sim"),
            ("sim:pager=x.img,code=4242", "'code' is no setting of sim"),
            ("sim:ports=0x378:adapter,unlock=4242", "'unlock' is no setting of sim"),
            ("sim:faults=do=0,code=4242", "unknown fault 'code'"),
            ("gpio:pins=DI=GPIO17,mycode=4242", "'mycode' is no line of the ID writer"),
            ("ftdi:pins=DI=0,pin=4242", "'pin' is no line of the ID writer"),
        ]
        for given, says in cases:
            for args in (["-v", "-p", given, "read", "-"], ["-p", given, "ports", "--json"]):
                with self.subTest(args=args):
                    status, out, err = self.run_cli(*args)
                    self.assertEqual((status, out), (2, b""), err)
                    self.assertIn(says, err)
                    self.assertNotIn("4242", err)
                    self.assertEqual([f for f in os.listdir(self.d) if "4242" in f], [])

    def test_the_environments_other_adapter_is_left_unread_not_refused(self):
        self.put_pager(written_image(8))
        env = {"VXPROG_ADAPTER": "gpio", "VXPROG_GPIOCHIP": "/dev/gpiochip9"}
        status, _, err = self.run_cli("-v", "-p", "sim", "read", "-", env=env)
        self.assertEqual(status, 0, err)
        self.assertIn("VXPROG_GPIOCHIP left unread: it is gpio's, and -p chose sim", err)
        # Without an adapter of its own the environment's variable is a mistake.
        status, _, err = self.run_cli("-p", "sim", "read", "-", env={"VXPROG_GPIOCHIP": "/dev/gpiochip9"})
        self.assertEqual(status, 2, err)
        self.assertIn("VXPROG_GPIOCHIP=/dev/gpiochip9 is not valid: -p sim does not read it", err)

    def test_the_adapters_notes_name_a_setting_as_p_gave_it(self):
        _, version, _ = self.run_cli("--version")
        built = version.decode().split("adapters: ")[1].split("\n")[0].split(", ")
        chip = self.path("no-gpiochip")
        cases = [
            # -p's text, the environment, the form a note names, the form it must not
            ("gpio:chip=" + chip, {}, "-p gpio:chip=" + chip + ": cannot use", "VXPROG_GPIOCHIP="),
            ("gpio:chip=gpiochip9", {}, "no GPIO chip has the label -p gpio:chip=gpiochip9", "VXPROG_GPIOCHIP="),
            ("ftdi:device=s:0x0403:0x6001:NOSUCH", {}, "-p ftdi:device=s:0x0403:0x6001:NOSUCH", "VXPROG_FTDI="),
            ("ftdi:serial=NOSUCH9", {}, "-p ftdi:serial=NOSUCH9: no FTDI device has this serial", "VXPROG_FTDI_SERIAL="),
            # What the environment gave is named as the environment's.
            ("gpio", {"VXPROG_GPIOCHIP": chip}, "VXPROG_GPIOCHIP=" + chip + ": cannot use", "-p gpio:chip="),
        ]
        for given, env, says, never in cases:
            if given.split(":")[0] not in built:
                continue
            for args in (["-v", "-p", given, "read", "-"], ["-p", given, "ports"], ["-p", given, "ports", "--json"]):
                with self.subTest(args=args, env=env):
                    status, out, err = self.run_cli(*args, env=env)
                    said = out.decode() + err
                    self.assertIn(says, said)
                    self.assertNotIn(never, said)

    def test_ports_with_p_lists_that_adapter_only(self):
        status, out, err = self.run_cli("-p", "sim", "ports")
        self.assertEqual(status, 0, err)
        heads = [line.split(":")[0] for line in out.decode().splitlines() if not line.startswith(" ")]
        self.assertEqual(heads, ["sim"])

    def test_p_without_a_command_is_the_full_screen_on_that_adapter(self):
        self.put_pager(written_image(12345))
        env = {"PATH": self.env["PATH"], "HOME": self.d, "TERM": "xterm", "LANG": "C.UTF-8"}
        status, drawn = on_a_terminal(["-p", "sim:pager=%s,clock=virtual" % self.pager], env, b"\x1b", b"Esc-Exit")
        self.assertEqual(status, 0, drawn[-400:])
        self.assertIn(b"Esc-Exit", drawn)
        self.assertNotIn(b"Please connect", drawn)
        for args, says in ((["-q", "-p", "sim"], "--quiet does not go with the full screen"),
                           (["-q"], "no command given")):
            with self.subTest(args=args):
                status, _, err = self.run_cli(*args)
                self.assertEqual(status, 2, err)
                self.assertIn(says, err)


class Verbose(Bench):
    def said(self, err, start):
        return [line[len("vxprog: "):] for line in err.splitlines() if line.startswith("vxprog: " + start)]

    def test_v_tells_the_probe_and_vv_each_command_with_its_word(self):
        crafted = [(n * 0x0F1F + 0x1234) & 0xFFFF for n in range(64)]
        self.put_pager(crafted)
        env = {"VXPROG_SIM_PORTS": "0x378:printer,0x278:adapter"}
        status, _, err = self.run_cli("-v", "read", "-", env=env)
        self.assertEqual(status, 0, err)
        self.assertEqual(self.said(err, "0x"), [
            "0x378: wrote 0x55, the data register reads 0x55: a port is there",
            "0x378: LOOP_IN reads high with LOOP_OUT low, high with LOOP_OUT high: no ID writer",
            "0x278: wrote 0x55, the data register reads 0x55: a port is there",
            "0x278: LOOP_IN reads low with LOOP_OUT low, high with LOOP_OUT high: the ID writer answers",
            "0x278: the pager's supply on; CS low, SK low, DI low"])
        self.assertEqual(self.said(err, "READ"), [])
        status, _, err = self.run_cli("-vv", "read", "-", env=env)
        self.assertEqual(status, 0, err)
        reads = self.said(err, "READ")
        # The lock check's words 19 to 21 twice, then the three passes of a copy that is kept.
        expected = ["READ word %d: 0x%04X" % (n, crafted[n]) for n in (19, 20, 21, 19, 20, 21)]
        expected += ["READ word %d: 0x%04X" % (n, crafted[n]) for n in list(range(64)) * 3]
        self.assertEqual(reads, expected)

    def test_vv_tells_the_words_written(self):
        old = written_image(12345)
        self.put_pager(old)
        new = written_image(54321)
        status, _, err = self.run_cli("-vv", "write", "--no-backup", self.put("new.img", new))
        self.assertEqual(status, 0, err)
        writes = self.said(err, "WRITE")
        self.assertEqual(writes, ["WRITE word %d 0x%04X" % (n, new[n]) for n in range(64) if new[n] != old[n]])
        commands = [line for line in self.said(err, "") if line.split()[0] in ("EWEN", "EWDS", "WRITE")]
        self.assertEqual(commands[0], "EWEN")
        self.assertEqual(commands[-1], "EWDS")

    def test_an_adapter_with_no_device_is_told_unopened(self):
        # Its ports are lines that answer nothing: no probe of them is told as
        # a port's, and the text and the JSON say that nothing was opened.
        _, version, _ = self.run_cli("--version")
        built = version.decode().split("adapters: ")[1].split("\n")[0].split(", ")
        cases = [
            # -p's text, what the narrative gives as the reason
            ("parport:devices=%s" % self.path("no-parport"), "cannot open: No such file or directory"),
            ("gpio:chip=%s" % self.path("no-gpiochip"), "cannot use the GPIO chip: No such file or directory"),
            ("ftdi:device=s:0x0403:0x6001:NOSUCH", "cannot open the device"),
        ]
        for given, why in cases:
            name = given.split(":")[0]
            if name not in built:
                continue
            with self.subTest(adapter=name):
                status, _, err = self.run_cli("-v", "-p", given, "read", "-")
                self.assertEqual(status, 3, err)
                told = [line for line in self.said(err, name + ": no device opened, so nothing answers the probe: ")]
                self.assertEqual(len(told), 1, err)
                self.assertIn(why, told[0])
                self.assertEqual(self.said(err, "0x"), [])
                status, out, err = self.run_cli("-v", "-p", given, "ports")
                self.assertEqual(status, 0, err)
                self.assertIn("\n  no device opened, so nothing answers the probe\n", out.decode())
                self.assertEqual(self.said(err, "0x"), [])
                status, out, err = self.run_cli("-p", given, "ports", "--json")
                self.assertEqual(status, 0, err)
                entry = json.loads(out)["adapters"][0]
                self.assertEqual((entry["opened"], entry["answers"], entry["refused"]), (False, False, None))
                self.assertIn(why, " ".join(entry["notes"]))
        # The simulated ID writer is a device, with a port that has nothing on it too.
        status, out, err = self.run_cli("-p", "sim:ports=0x378:printer", "ports", "--json")
        self.assertEqual(status, 0, err)
        self.assertEqual(json.loads(out)["adapters"][0]["opened"], True)

    def test_no_chip_is_told_as_such(self):
        status, _, err = self.run_cli("-vv", "read", "-", env={"VXPROG_PAGER": "none"})
        self.assertEqual(status, 3, err)
        self.assertIn("READ word 19: the dummy bit read 1, no chip", err)

    def test_quiet_silences_the_narrative_and_no_level_shows_the_code(self):
        self.put_pager(written_image(8))
        for args in (["-q", "-v"], ["-vv", "-q"]):
            with self.subTest(args=args):
                status, out, err = self.run_cli(*args, "read", "-")
                self.assertEqual((status, err), (0, ""))
        locked = written_image(8)
        locked[19] = 0x5AA5
        self.put_pager(locked)
        status, _, err = self.run_cli("-vv", "--unlock", "read", "-", env={"VXPROG_UNLOCK_CODE": "8675309"})
        self.assertEqual(status, 0, err)
        self.assertIn("READ word 19: 0x5AA5", err)
        self.assertNotIn("8675309", err)


class Json(Bench):
    VERIFY_FIELDS = ["version", "file", "pager", "outcome", "status", "signal", "differences", "messages"]

    @staticmethod
    def lines_of(err):
        return [line[len("vxprog: "):] if line.startswith("vxprog: ") else line for line in err.splitlines()]

    def test_verify_says_each_outcome_with_its_status(self):
        held = written_image(100)
        locked = list(held)
        locked[19] = 0x5AA5
        changed = list(held)
        changed[40] ^= 0x0101
        # Word 30 misread in its first, fifth and ninth reads (a fourth pass, then
        # word 30 alone): never four alike in a row.
        alone = LOCK_READS + 4 * 64
        noisy = "misread=%d/%d/%d" % (level_of(LOCK_READS + 30, 3), level_of(alone, 3), level_of(alone + 4, 3))
        cases = [
            # the pager, its faults, the file, outcome, status, the differences
            (held, None, held, "same", 0, []),
            (held, None, changed, "differs", 1, [{"word": 40, "pager": held[40], "file": changed[40]}]),
            (locked, None, held, "locked", 4, []),
            (None, None, held, "absent", 3, []),
            (held, "do=0", held, "absent", 3, []),
            (held, noisy, held, "noisy", 1, []),
        ]
        for pager, faults, file, outcome, status, differences in cases:
            with self.subTest(outcome=outcome, faults=faults):
                if pager:
                    self.put_pager(pager)
                env = {"VXPROG_PAGER": self.pager if pager else "none", "VXPROG_SIM_FAULTS": faults}
                got, out, err = self.run_cli("verify", "--json", self.put("f.img", file), env=env)
                self.assertEqual(got, status, err)
                report = json.loads(out)
                self.assertEqual(list(report), self.VERIFY_FIELDS)
                self.assertEqual((report["version"], report["outcome"], report["status"]), (1, outcome, status))
                self.assertEqual(report["differences"], differences)
                self.assertEqual(report["file"], self.path("f.img"))
                self.assertEqual(report["pager"], "the pager at 0x378")
                # What it said on standard error, line for line.
                self.assertEqual(report["messages"], [line[len("vxprog: "):] for line in err.splitlines()])

    def test_a_run_refused_before_it_began_is_still_a_document(self):
        image = self.put("f.img", written_image(100))
        cases = [
            # the arguments, the environment, the file named, what the refusal says
            (["verify", "--json", "--force", image], {}, image, "--force does not go with verify"),
            (["verify", "--nosuch", "--json", image], {}, None, "unrecognized option '--nosuch'"),
            (["verify", "--nosuch", "--js", image], {}, None, "unrecognized option '--nosuch'"),
            (["verify", "--json"], {}, None, "verify needs a FILE"),
            (["verify", "--json", image, "extra"], {}, None, "too many arguments for verify"),
            (["-p", "sim:clock=fast", "verify", "--json", image], {}, image, "-p sim:clock=fast is not valid"),
            (["verify", "--json", image], {"VXPROG_VERIFY": "most"}, image, "VXPROG_VERIFY=most is not valid"),
        ]
        for args, env, file, says in cases:
            with self.subTest(args=args, env=env):
                status, out, err = self.run_cli(*args, env=env)
                self.assertEqual(status, 2, err)
                report = json.loads(out)
                self.assertEqual(list(report), self.VERIFY_FIELDS)
                self.assertEqual((report["outcome"], report["status"], report["signal"], report["file"]),
                                 ("error", 2, None, file))
                self.assertEqual(report["messages"], self.lines_of(err))
                self.assertIn(says, report["messages"][0])
        # Without --json a refusal is the lines alone.
        status, out, err = self.run_cli("verify", "--force", image)
        self.assertEqual((status, out), (2, b""), err)

    def test_a_stop_signal_is_the_status_the_shell_sees(self):
        self.put_pager(written_image(100))
        image = self.put("f.img", written_image(100))
        for sig in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(signal=sig.name):
                e = dict(self.env, VXPROG_SIM_CLOCK="real")
                p = subprocess.Popen([BIN, "verify", "--json", image], env=e, cwd=self.d, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, start_new_session=True)
                time.sleep(1)
                p.send_signal(sig)
                out, err = p.communicate(timeout=30)
                self.assertEqual(p.returncode, -sig, err)
                report = json.loads(out)
                self.assertEqual((report["outcome"], report["status"], report["signal"]),
                                 ("stopped", 128 + sig, int(sig)))

    def test_the_lines_said_while_the_settings_are_read_are_among_the_messages(self):
        image = self.put("f.img", written_image(100))
        self.put_pager(written_image(100))
        env = {"VXPROG_ADAPTER": "gpio", "VXPROG_PINS": "clip"}
        status, out, err = self.run_cli("-v", "-p", "sim", "verify", "--json", image, env=env)
        self.assertEqual(status, 0, err)
        unread = "VXPROG_PINS left unread: it is gpio's, and -p chose sim"
        # Two adapters read VXPROG_PINS: it is told once.
        self.assertEqual(self.lines_of(err).count(unread), 1, err)
        self.assertEqual(json.loads(out)["messages"], self.lines_of(err))

    def test_every_document_carries_its_version_first(self):
        self.put_pager(written_image(100))
        image = self.put("f.img", written_image(100))
        for args in (["show", "--json", image], ["show", "--json"], ["verify", "--json", image],
                     ["ports", "--json", "-p", "sim"], ["series", "-n", "--json", "--address-a", "1000", "--count", "2"]):
            with self.subTest(args=args):
                status, out, err = self.run_cli(*args)
                self.assertEqual(status, 0, err)
                self.assertEqual(list(json.loads(out).items())[0], ("version", 1))

    def test_verify_of_a_file_it_cannot_read(self):
        got, out, err = self.run_cli("verify", "--json", "missing.img")
        self.assertEqual(got, 2, err)
        report = json.loads(out)
        self.assertEqual((report["outcome"], report["status"], report["pager"]), ("error", 2, None))
        self.assertIn("missing.img", report["messages"][0])

    def test_ports_lists_what_the_text_lists(self):
        env = {"VXPROG_SIM_PORTS": "0x378:printer,0x278:adapter"}
        status, text, err = self.run_cli("ports", env=env)
        self.assertEqual(status, 0, err)
        status, out, err = self.run_cli("ports", "--json", env=env)
        self.assertEqual(status, 0, err)
        report = json.loads(out)
        self.assertEqual(report["version"], 1)
        names = [line.split(":")[0] for line in text.decode().splitlines() if not line.startswith(" ")]
        self.assertEqual([a["name"] for a in report["adapters"]], names)
        sim = next(a for a in report["adapters"] if a["name"] == "sim")
        self.assertEqual((sim["opened"], sim["answers"], sim["base"], sim["refused"]), (True, True, 0x278, None))
        self.assertEqual(sim["found"], ["0x378: a printer port with nothing on it", "0x278: an ID writer"])
        for a in report["adapters"]:
            self.assertEqual(list(a), ["name", "description", "found", "opened", "refused", "answers", "base",
                                       "device", "clip", "chip_answers", "facts", "notes"])
            if a["answers"]:
                self.assertIn("  the ID writer answers at 0x%X" % a["base"], text.decode())


class SeriesJson(Bench):
    def test_the_dry_run_gives_the_rows_of_its_table(self):
        import csv
        import io
        args = ["series", "-n", "--address-a", "1000", "--address-b-step", "16", "--address-b", "5000", "--count",
                "3", "--message", "ONE, TWO|\"Q\"||END", "--language", "german"]
        status, text, err = self.run_cli(*args)
        self.assertEqual(status, 0, err)
        status, out, err = self.run_cli("--json", *args)
        self.assertEqual(status, 0, err)
        report = json.loads(out)
        self.assertEqual(list(report), ["version", "count", "shared", "pagers"])
        self.assertEqual((report["version"], report["count"], report["shared"]), (1, 3, ["c", "d"]))
        table = list(csv.DictReader(io.StringIO(text.decode())))
        self.assertEqual(len(report["pagers"]), 3)
        for row, pager in zip(table, report["pagers"]):
            columns = {k.replace(" (shared)", ""): v for k, v in row.items()}
            self.assertEqual(pager["message"], columns.pop("message").split("|"))
            self.assertEqual({k: str(v) for k, v in pager.items() if k != "message"}, columns)
        self.assertEqual([p["address_b"] for p in report["pagers"]], [5000, 5016, 5032])
        self.assertEqual(report["pagers"][0]["message"][:2], ["ONE, TWO", '"Q"'])
        status, out, err = self.run_cli("--json", "series", "--count", "2", "--log", "s.log")
        self.assertEqual((status, out), (2, b""), err)
        self.assertIn("--json goes with series -n", err)
        self.assertFalse(os.path.exists(self.path("s.log")))


class Getopt(Bench):
    def test_words_as_getopt_long_says_them(self):
        cases = [
            (["--fo", "read", "x.img"], "option '--fo' is ambiguous; possibilities: '--force' '--format'"),
            (["--fo=raw", "read", "x.img"], "option '--fo=raw' is ambiguous; possibilities: '--force' '--format'"),
            (["image", "--address-c", "8", "--address", "9", "x.img"],
             "option '--address' is ambiguous; possibilities: '--address-a' '--address-b' '--address-c' "
             "'--address-d' '--address-a-step' '--address-b-step' '--address-c-step' '--address-d-step'"),
            (["--adapt"], "option '--adapter' requires an argument"),
            (["-p"], "option requires an argument -- 'p'"),
        ]
        for args, says in cases:
            with self.subTest(args=args):
                status, out, err = self.run_cli(*args)
                self.assertEqual((status, out), (2, b""), err)
                self.assertEqual(err.splitlines()[0], "vxprog: " + says)
                self.assertEqual(err.splitlines()[1], "Try 'vxprog --help' for more information.")

    def test_the_commands_options_follow_it_also_under_posixly_correct(self):
        self.put_pager(written_image(8))
        for env in ({}, {"POSIXLY_CORRECT": "1"}):
            with self.subTest(env=env):
                status, _, err = self.run_cli("-q", "read", "--forc", "--format", "ihex", "out.hex", env=env)
                self.assertEqual((status, err), (0, ""))
                with open(self.path("out.hex")) as f:
                    self.assertTrue(f.read().startswith(":10000000"))
        status, _, err = self.run_cli("read", "out.hex", "--force", env={"POSIXLY_CORRECT": "1"})
        self.assertEqual(status, 2, err)
        self.assertIn("too many arguments for read: '--force'", err)
        status, _, err = self.run_cli("read", "--force", "out.hex")
        self.assertEqual(status, 0, err)


def statuses_of_help(text):
    """{status: meaning} of --help's "Exit status:" list."""
    found, last = {}, None
    for line in text.split("Exit status:\n")[1].splitlines():
        head = line[:6].strip()
        if head:
            last = int(head)
            found[last] = line[6:].strip()
        else:
            found[last] += " " + line.strip()
    return found


def statuses_of_page(page):
    """{status: meaning} of the command line's entries under EXIT STATUS."""
    part = page[page.index("The command line:\n"):page.index(".SH DIAGNOSTICS")].split(".PP\n.B series")[0]
    found = {}
    for entry in part.split(".TP\n")[1:]:
        lines = entry.strip().splitlines()
        found[int(lines[0].split()[1])] = " ".join(lines[1:])
    return found


def statuses_of_doc(text):
    rows = [line.split("|") for line in text.splitlines() if line.startswith("| ") and line[2:3].isdigit()]
    return {int(r[1]): r[2].strip() for r in rows}


class OneTruth(Bench):
    def test_help_the_manual_page_and_the_doc_give_the_same_statuses(self):
        _, out, _ = self.run_cli("--help")
        with open(os.path.join(SOURCE, "man", "vxprog.1")) as f:
            page = f.read()
        with open(os.path.join(SOURCE, "doc", "command-line.md")) as f:
            doc = f.read()
        from_help = statuses_of_help(out.decode())
        self.assertEqual(sorted(from_help), [0, 1, 2, 3, 4, 70])
        self.assertEqual(statuses_of_page(page), from_help)
        self.assertEqual(statuses_of_doc(doc), from_help)

    def test_help_fits_a_terminal_of_eighty_columns(self):
        status, out, err = self.run_cli("--help")
        self.assertEqual(status, 0, err)
        long = [line for line in out.decode().splitlines() if len(line) > 79]
        self.assertEqual(long, [])
        # Each text starts on the line of its names or, when they reach its
        # column, alone on the next: never at a column of its own.
        lines = out.decode().splitlines()
        for k, line in enumerate(lines):
            if line.startswith("  -") and "   " not in line.strip() and k + 1 < len(lines):
                with self.subTest(option=line.strip()):
                    self.assertTrue(lines[k + 1].startswith(" " * 19), lines[k + 1])

    def test_the_description_names_every_command(self):
        _, out, _ = self.run_cli("--help")
        listed = out.decode().split("Commands:\n")[1].split("\n\n")[0]
        names = [line.split()[0] for line in listed.splitlines() if line.startswith("  ") and line[2] != " "]
        self.assertEqual(names, ["read", "write", "verify", "show", "image", "series", "ports", "check"])
        with open(os.path.join(SOURCE, "man", "vxprog.1")) as f:
            page = f.read()
        description = page[page.index(".SH DESCRIPTION"):page.index(".SH KEYS")]
        for name in names:
            self.assertIn("\n.B %s\n" % name, description, name)
        with open(os.path.join(SOURCE, "doc", "command-line.md")) as f:
            doc = f.read()
        for name in names:
            self.assertIn("vxprog %s" % name, doc, name)

    def test_a_bad_setting_is_refused_by_every_command_alike(self):
        image = self.put("p.img", written_image(8))
        runs = [["read", "out.img"], ["write", image], ["verify", image], ["show"], ["show", image],
                ["image", "new.img"], ["ports"], ["series", "--count", "1", "--log", "s.log"]]
        for variable, value, says in (("VXPROG_VERIFY", "fast", "VXPROG_VERIFY=fast is not valid: checksum or full"),
                                      ("VXPROG_SIM_CLOCK", "fast", "VXPROG_SIM_CLOCK=fast is not valid")):
            for args in runs:
                with self.subTest(variable=variable, args=args):
                    status, out, err = self.run_cli(*args, env={variable: value})
                    self.assertEqual((status, out), (2, b""), err)
                    self.assertIn(says, err)
                    self.assertFalse(os.path.exists(self.path("new.img")))
                    self.assertFalse(os.path.exists(self.pager))
        # Help and version read no setting and judge no value: they tell how
        # to fix one, given in the environment or in an option.
        for answer in (["--help"], ["--version"]):
            for before, after in (([], []), (["-p", "nosuch"], []), ([], ["-p", "sim:clock=fast"]),
                                  (["--format=elf"], []), (["read", "--format=elf"], [])):
                with self.subTest(args=before + answer + after):
                    status, out, err = self.run_cli(*before, *answer, *after, env={"VXPROG_VERIFY": "fast"})
                    self.assertEqual((status, err), (0, ""))
                    self.assertEqual(out, self.run_cli(*answer)[1])
        # An option that is none stays a usage error.
        status, out, err = self.run_cli("--nosuch", "--help")
        self.assertEqual((status, out), (2, b""), err)
        self.assertIn("unrecognized option '--nosuch'", err)
        # Without them the first value refused is named, before a later mistake.
        status, _, err = self.run_cli("-p", "nosuch", "read", "--nosuch", "x.img")
        self.assertEqual(status, 2, err)
        self.assertIn("-p nosuch: no such adapter", err.splitlines()[0])


class StandardOutput(Bench):
    def test_a_full_standard_output_is_a_write_error(self):
        self.put_pager(written_image(8))
        image = self.put("p.img", written_image(8))
        for args in (["--help"], ["--version"], ["ports"], ["show", image], ["show"], ["verify", "--json", image],
                     ["ports", "--json"], ["show", "--json", image]):
            with self.subTest(args=args):
                e = {k: v for k, v in self.env.items()}
                with open("/dev/full", "wb") as full:
                    p = subprocess.run([BIN] + args, env=e, stdout=full, stderr=subprocess.PIPE, timeout=60,
                                       cwd=self.d, start_new_session=True)
                self.assertEqual(p.returncode, 2, p.stderr)
                self.assertIn(b"vxprog: write error: No space left on device\n", p.stderr)
                self.assertEqual(p.stderr.count(b"write error"), 1, p.stderr)

    def test_a_pipe_whose_reader_has_gone_ends_the_run_as_in_other_tools(self):
        # Quietly by SIGPIPE (141 in the shell), as `vxprog show | head -1`
        # ends; where SIGPIPE is ignored, a write error with status 2.
        self.put_pager(written_image(8))
        image = self.put("p.img", written_image(8))
        for args in (["show", image], ["show"], ["read", "-"], ["--help"], ["ports", "-p", "sim"],
                     ["verify", "--json", image]):
            for ignored in (False, True):
                with self.subTest(args=args, ignored=ignored):
                    reader, writer = os.pipe()
                    os.close(reader)
                    e = {k: v for k, v in self.env.items()}
                    ignore = (lambda: signal.signal(signal.SIGPIPE, signal.SIG_IGN)) if ignored else None
                    p = subprocess.run([BIN] + args, env=e, stdout=writer, stderr=subprocess.PIPE, timeout=60,
                                       cwd=self.d, preexec_fn=ignore)
                    os.close(writer)
                    if ignored:
                        self.assertEqual(p.returncode, 2, p.stderr)
                        # read writes its image itself, and names it.
                        says = b"cannot write the image to 'standard output': " if args[0] == "read" else b"write error: "
                        self.assertIn(b"vxprog: " + says + b"Broken pipe\n", p.stderr)
                    else:
                        self.assertEqual(p.returncode, -signal.SIGPIPE, p.stderr)
                        self.assertNotIn(b"write error", p.stderr)


SOURCE = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
USAGE_ERRORS = ("too many arguments", "unrecognized option", "invalid option", "does not go with", "is ambiguous",
                "unknown command", "requires an argument", "needs a FILE")


def command_words(line):
    """The words of the command that starts at "vxprog" in a shell line, up
    to a pipe, a ';' or a comment, without its redirections."""
    import re
    import shlex
    line = re.sub(r"\s\d*[<>]+&?[^\s;|]*", " ", line)
    lexer = shlex.shlex(line, posix=True, punctuation_chars="|;&")
    lexer.whitespace_split = True
    words = list(lexer)
    if "vxprog" not in words:
        return None
    words = words[words.index("vxprog") + 1:]
    for k, w in enumerate(words):
        if w and w[0] in "|;&":
            return words[:k]
    return words


def examples():
    """Every command line of the docs' examples: (where, arguments)."""
    import glob
    found = []
    for path in sorted(glob.glob(os.path.join(SOURCE, "doc", "*.md"))) + [os.path.join(SOURCE, "README.md")]:
        with open(path) as f:
            text = f.read().replace("\\\n", " ")
        for line in text.splitlines():
            if line.strip().startswith("vxprog "):
                found.append((os.path.basename(path), command_words(line)))
    with open(os.path.join(SOURCE, "man", "vxprog.1")) as f:
        page = f.read()
    page = page[page.index(".SH EXAMPLES"):page.index(".SH \"SEE ALSO\"")]
    page = page.replace("\\e\n", " ").replace("\\-", "-").replace("\\(aq", "'")
    for line in page.splitlines():
        words = command_words(line) if "vxprog" in line and not line.startswith(".") else None
        if words is not None:
            found.append(("vxprog.1", words))
    return found


class Examples(Bench):
    def test_every_example_keeps_its_options_under_posixly_correct(self):
        found = examples()
        self.assertGreater(len([w for w, _ in found if w == "command-line.md"]), 10)
        self.assertGreater(len([w for w, _ in found if w == "vxprog.1"]), 5)
        commands = {"read", "write", "verify", "show", "image", "series", "ports"}
        for where, args in found:
            # The full screen would wait for a terminal.
            if not commands & set(args):
                continue
            with self.subTest(where=where, args=args):
                e = dict(self.env, POSIXLY_CORRECT="1", VXPROG_PAGER="none")
                p = subprocess.Popen([BIN] + args, env=e, cwd=self.d, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, start_new_session=True)
                try:
                    _, err = p.communicate(timeout=5)
                except subprocess.TimeoutExpired:
                    p.kill()
                    _, err = p.communicate()
                for words in USAGE_ERRORS:
                    self.assertNotIn(words, err.decode())


if __name__ == "__main__":
    unittest.main(verbosity=1)
