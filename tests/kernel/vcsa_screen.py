# In the lab's guest: keeps the VGA console's screen (/dev/vcsa1) as text in
# a file, row by row, and the cursor as "cursor COLUMN,ROW" (0-based) on its
# first line, every 50 ms, until killed. The host reads it over 9p.
import os, sys, time

out = sys.argv[1]
while True:
    with open("/dev/vcsa1", "rb") as f:
        data = f.read()
    rows, cols, x, y = data[0], data[1], data[2], data[3]
    cells = data[4:]
    text = ["cursor %d,%d" % (x, y)]
    for r in range(rows):
        line = cells[2 * cols * r:2 * cols * (r + 1):2]
        text.append("".join(chr(c) if 32 <= c < 127 else "?" for c in line).rstrip())
    with open(out + ".tmp", "w") as f:
        f.write("\n".join(text) + "\n")
    os.replace(out + ".tmp", out)
    time.sleep(0.05)
