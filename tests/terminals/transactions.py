#!/usr/bin/env python3
"""The transactions of a trace directory (a file for each), one line each:
what the ID writer sent the EEPROM, from the CS, SK and DI lines of the VCD.
A 93C46 command is CS high, a start bit 1, two opcode bits and six address
bits, each taken by the chip at the rise of SK.

  lock        the lock check's READs of words 19 to 21 and nothing more
  read        READs beyond the lock check (an F4, or a write's read-back) and no WRITE
  write N     N WRITE commands
  idle        no command (the file of a start without a transaction)
"""
import os
import sys


def commands(path):
    ids = {}
    level = {}
    cmds = []
    bits = None
    with open(path) as f:
        for line in f:
            line = line.strip()
            if line.startswith('$var'):
                parts = line.split()
                ids[parts[3]] = parts[4]
                continue
            if not line or line[0] not in '01' or len(line) < 2:
                continue
            name = ids.get(line[1:])
            if name is None:
                continue
            value = int(line[0])
            before = level.get(name, 0)
            level[name] = value
            if name == 'CS':
                if value and not before:
                    bits = []
                elif before and not value and bits is not None:
                    cmds.append(bits)
                    bits = None
            elif name == 'SK' and value and not before and bits is not None and level.get('CS'):
                bits.append(level.get('DI', 0))
    out = []
    for b in cmds:
        try:
            start = b.index(1)
        except ValueError:
            continue
        head = b[start:start + 9]
        if len(head) < 9:
            continue
        op = head[1] * 2 + head[2]
        address = int(''.join(map(str, head[3:9])), 2)
        out.append(({2: 'READ', 1: 'WRITE', 3: 'ERASE', 0: 'OTHER'}[op], address))
    return out


def summary(cmds):
    writes = sum(1 for c, _ in cmds if c == 'WRITE')
    if writes:
        return 'write %d' % writes
    reads = [a for c, a in cmds if c == 'READ']
    if not reads:
        return 'idle'
    if all(19 <= a <= 21 for a in reads):
        return 'lock'
    return 'read'


def main():
    directory = sys.argv[1]
    for name in sorted(os.listdir(directory)):
        if name.endswith('.vcd'):
            print(summary(commands(os.path.join(directory, name))))


if __name__ == '__main__':
    main()
