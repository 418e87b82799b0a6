#!/usr/bin/env python3
"""The image file formats of read, write, verify, show, image and the
series' template: raw, raw-le and Intel HEX, checked against an
independent encoding, and each refused when broken."""
import os
import struct
import sys
import unittest

# The shared module is imported from the source tree, which the tests
# leave as they found it: no byte-code cache beside it.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cli_test import Bench, bytes_of, words_of, written_image  # noqa: E402


def raw_le(words):
    return struct.pack("<64H", *words)


def record(address, data, kind=0):
    body = bytes([len(data), address >> 8, address & 0xFF, kind]) + bytes(data)
    return ":" + body.hex().upper() + "%02X" % (-sum(body) & 0xFF)


def ihex(data, size=16, extra_before=(), extra_after=(), end=True):
    lines = list(extra_before)
    lines += [record(at, data[at:at + size]) for at in range(0, len(data), size)]
    lines += list(extra_after)
    if end:
        lines.append(":00000001FF")
    return "\n".join(lines) + "\n"


def parse_ihex(text):
    """The bytes of an Intel HEX text, records in any order."""
    out = {}
    for line in text.splitlines():
        body = bytes.fromhex(line[1:])
        assert line[0] == ":" and sum(body) & 0xFF == 0, line
        if body[3] == 0:
            for k, b in enumerate(body[4:-1]):
                out[(body[1] << 8 | body[2]) + k] = b
    return bytes(out[k] for k in range(len(out)))


class Formats(Bench):
    def setUp(self):
        super().setUp()
        self.words = written_image(654321)
        self.words[40] = 0x12AB  # a word whose two bytes differ clearly
        self.put_pager(self.words)
        self.raw = bytes_of(self.words)

    def encodings(self):
        # Each format: its name, a file name, the bytes, and whether the
        # name alone says the format.
        return [("raw", "p.bin", self.raw, True), ("raw-le", "p.img", raw_le(self.words), False),
                ("ihex", "p.hex", ihex(self.raw).encode(), True)]

    def test_read_writes_each_format(self):
        for name, file, data, by_name in self.encodings():
            with self.subTest(format=name):
                status, _, err = self.run_cli("read", "--force", "--format", name, file)
                self.assertEqual(status, 0, err)
                with open(self.path(file), "rb") as f:
                    got = f.read()
                if name == "ihex":
                    self.assertEqual(parse_ihex(got.decode()), self.raw)
                    lines = got.decode().splitlines()
                    self.assertEqual(len(lines), 9)
                    self.assertTrue(all(len(line) == 43 for line in lines[:8]))
                    self.assertEqual(lines[8], ":00000001FF")
                self.assertEqual(got, data)
                if by_name:
                    status, _, err = self.run_cli("read", "--force", file)
                    with open(self.path(file), "rb") as f:
                        self.assertEqual((status, f.read()), (0, data), err)

    def test_write_verify_and_show_take_each_format(self):
        for name, file, data, by_name in self.encodings():
            with self.subTest(format=name):
                self.put_pager(written_image(8))
                with open(self.path(file), "wb") as f:
                    f.write(data)
                given = [] if by_name else ["--format", name]
                status, _, err = self.run_cli("write", *given, file)
                self.assertEqual(status, 0, err)
                self.assertEqual(self.pager_words(), self.words)
                self.assertEqual(self.run_cli("verify", *given, file)[0], 0)
                status, out, err = self.run_cli("show", *given, file)
                self.assertEqual(status, 0, err)
                self.assertRegex(out.decode(), r"Address A +654321\n")
                # Read as another format, the same bytes are another image.
                wrong = ["--format", "raw-le" if name == "raw" else "raw"]
                if name != "ihex":
                    status, _, err = self.run_cli("verify", *wrong, file)
                    self.assertEqual(status, 1, err)
                    self.assertIn("word 40: pager 0x12AB, file 0xAB12", err)

    def test_image_and_from_in_each_format(self):
        status, _, err = self.run_cli("image", "t.hex", "--address-a", "4096")
        self.assertEqual(status, 0, err)
        with open(self.path("t.hex")) as f:
            built = words_of(parse_ihex(f.read()))
        self.assertEqual(built, written_image(4096)[:60] + [0xFFFF] * 4)
        status, _, err = self.run_cli("image", "--from", "t.hex", "--address-b", "16", "--format", "raw-le", "u.img")
        self.assertEqual(status, 2, err)  # --format names every file: t.hex is not raw-le
        self.assertIn("the image 't.hex' is", err)
        status, _, err = self.run_cli("image", "--from", "t.hex", "--address-b", "16", "u.img")
        self.assertEqual(status, 0, err)
        with open(self.path("u.img"), "rb") as f:
            w = words_of(f.read())
        self.assertEqual((w[0], w[1], w[2], w[3]), (built[0], built[1], 0x8000, 0x1000))

    def test_intel_hex_that_other_tools_write_is_taken(self):
        variants = {
            "32-byte records": ihex(self.raw, size=32),
            "one byte a record": ihex(self.raw, size=1),
            "lower case, CR LF": ihex(self.raw).lower().replace("\n", "\r\n"),
            "records out of order": "\n".join(list(reversed(ihex(self.raw, end=False).split())) + [":00000001FF"]),
            "extended addresses of base 0": ihex(self.raw, extra_before=[record(0, [0, 0], 4), record(0, [0, 0], 2)]),
        }
        for name, text in variants.items():
            with self.subTest(variant=name):
                self.put_pager(written_image(8))
                with open(self.path("v.hex"), "w", newline="") as f:
                    f.write(text)
                status, _, err = self.run_cli("write", "v.hex")
                self.assertEqual(status, 0, err)
                self.assertEqual(self.pager_words(), self.words)

    def test_broken_files_are_refused_with_the_reason(self):
        good = ihex(self.raw)
        lines = good.splitlines()
        bad_sum = lines[2][:-2] + "%02X" % ((int(lines[2][-2:], 16) + 1) & 0xFF)
        cases = [
            ("raw 127 bytes", "x.bin", [], self.raw[:127], "is 127 bytes; an image is 128 bytes"),
            ("raw 129 bytes", "x.bin", [], self.raw + b"\0", "is more than 128 bytes"),
            ("raw-le 0 bytes", "x.img", ["--format", "raw-le"], b"", "is 0 bytes; a raw-le image is 128 bytes"),
            ("a raw file called .hex", "x.hex", [], self.raw, "line 1 does not start with ':' but with the byte \\x"),
            ("a checksum off by one", "x.hex", [], "\n".join(lines[:2] + [bad_sum] + lines[3:]) + "\n",
             "line 3: checksum"),
            ("a gap", "x.hex", [], "\n".join(lines[:3] + lines[4:]) + "\n", "lacks bytes 0x30 to 0x3F"),
            ("a byte given twice", "x.hex", [], ihex(self.raw, extra_after=[record(0x45, [0])]),
             "line 9: byte 0x45 was already given on line 5"),
            ("overlapping records", "x.hex", [], ihex(self.raw, size=16, extra_after=[record(0x78, [0] * 16)]),
             "byte 0x78 was already given"),
            ("a byte past 0x7F", "x.hex", [], ihex(self.raw + b"\0"), "byte address 0x0080 is past"),
            ("an extended linear address", "x.hex", [], ihex(self.raw, extra_before=[record(0, [0, 1], 4)]),
             "extended linear address 0x0001"),
            ("an extended segment address", "x.hex", [], ihex(self.raw, extra_before=[record(0, [0x10, 0], 2)]),
             "extended segment address 0x1000"),
            ("a start address", "x.hex", [], ihex(self.raw, extra_after=[record(0, [0, 0, 0, 0], 5)]),
             "record type 0x05 (a start address) has no place"),
            ("no end record", "x.hex", [], ihex(self.raw, end=False), "has no end record"),
            ("a record after the end", "x.hex", [], good + record(0, [1]) + "\n", "line 10 comes after the end record"),
            ("a short record", "x.hex", [], "\n".join([lines[0][:-4] + lines[0][-2:]] + lines[1:]) + "\n",
             "line 1: the record says 16 data bytes but holds 15"),
            ("not hex", "x.hex", [], "\n".join([lines[0][:9] + "ZZ" + lines[0][11:]] + lines[1:]) + "\n",
             "line 1 holds 'ZZ', not a hex byte"),
            ("an empty line", "x.hex", [], lines[0] + "\n\n" + "\n".join(lines[1:]) + "\n", "line 2 is empty"),
            # A blank or a control byte is named where it stands, never quoted raw.
            ("a blank after a record", "x.hex", [], "\n".join(lines[:4] + [lines[4] + " "] + lines[5:]) + "\n",
             "line 5 has a blank at column 44, after the record; a record is ':' and hex digits only"),
            ("a blank inside a record", "x.hex", [], "\n".join([lines[0][:9] + " " + lines[0][9:]] + lines[1:]) + "\n",
             "line 1 has a blank at column 10; a record is"),
            ("CR line ends", "x.hex", [], good.replace("\n", "\r"),
             "line 1 has a CR at column 44: the lines end in CR alone? end each line in LF or CR LF"),
            ("a control byte", "x.hex", [], "\n".join([lines[0][:9] + "\x1b[2J" + lines[0][13:]] + lines[1:]) + "\n",
             "line 1 has the control byte \\x1B at column 10"),
            ("a byte-order mark", "x.hex", [], "\ufeff" + good,
             "line 1 has a byte-order mark (EF BB BF) at column 1; save the file without it"),
            ("a control byte at column 1", "x.hex", [], "\x01" + good,
             "line 1 does not start with ':' but with the control byte \\x01"),
            ("a letter outside ASCII", "x.hex", [], "\n".join([lines[0][:9] + "\u00e9" + lines[0][11:]] + lines[1:]) + "\n",
             "line 1 has the byte \\xC3 (not ASCII) at column 10; a record is ':' and hex digits only"),
            ("a byte outside UTF-8", "x.hex", [], good.encode()[:-1] + b"\xff\xfe\n",
             "line 9 has the byte \\xFF (not ASCII) at column 12"),
            ("a digit short", "x.hex", [], "\n".join([lines[0][:-1]] + lines[1:]) + "\n",
             "line 1 is not a record: 41 characters after ':', where a record has an even number"),
        ]
        for name, file, given, data, says in cases:
            with self.subTest(case=name):
                with open(self.path(file), "wb") as f:
                    f.write(data.encode() if isinstance(data, str) else data)
                for command in (["write"], ["verify"], ["show"]):
                    status, _, err = self.run_cli(*command, *given, file)
                    self.assertEqual(status, 2, err)
                    self.assertIn(says, err)
                    self.assertFalse(any(c in err for c in "\r\x1b\x01"), repr(err))
                    self.assertTrue(err.isascii(), repr(err))
                self.assertEqual(self.pager_words(), self.words)

    def test_format_is_refused_where_it_has_no_file_and_when_unknown(self):
        status, _, err = self.run_cli("read", "--format", "srec", "x.srec")
        self.assertEqual(status, 2)
        self.assertIn("--format srec: give raw, raw-le or ihex", err)
        status, _, err = self.run_cli("ports", "--format", "raw")
        self.assertEqual(status, 2)
        self.assertIn("--format does not go with ports", err)

    def test_backups_stay_raw(self):
        self.put_pager(written_image(8))
        with open(self.path("n.hex"), "w") as f:
            f.write(ihex(self.raw))
        status, _, err = self.run_cli("write", "n.hex")
        self.assertEqual(status, 0, err)
        with open(self.backups()[0], "rb") as f:
            self.assertEqual(f.read(), bytes_of(written_image(8)))


if __name__ == "__main__":
    unittest.main(verbosity=1)
