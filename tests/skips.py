#!/usr/bin/env python3
"""The tests that did not run, one line each with the reason it gave, from
the JUnit files that `ctest --output-junit` wrote.

Usage: skips.py JUNIT_XML..."""
import os
import re
import sys
import xml.etree.ElementTree as ET


def reason(case):
    skipped = case.find("skipped")
    why = skipped.get("message", "") if skipped is not None else ""
    out = [line.strip() for line in (case.findtext("system-out") or "").splitlines()]
    out = [line for line in out if line]
    if why == "SKIP_REGULAR_EXPRESSION_MATCHED":
        # GoogleTest prints FILE:LINE: Skipped, then the message, then
        # [  SKIPPED ] NAME.
        for k, line in enumerate(out):
            if re.search(r": Skipped$", line):
                message = []
                for rest in out[k + 1:]:
                    if rest.startswith("[  SKIPPED ]"):
                        break
                    message.append(rest)
                return " ".join(message) or "skipped without a reason"
        return "skipped without a reason"
    if why == "SKIP_RETURN_CODE=77":
        # A script's reason is the last thing it says.
        return out[-1] if out else "status 77, without a reason"
    return why + (": " + out[-1] if out else "")


def main(paths):
    status = 0
    for path in paths:
        name = os.path.basename(os.path.dirname(os.path.abspath(path)))
        try:
            suite = ET.parse(path).getroot()
        except (OSError, ET.ParseError) as e:
            print("skipped in %s: no list of the tests (%s)" % (name, e))
            status = 1
            continue
        cases = [c for c in suite.iter("testcase") if c.get("status") in ("notrun", "disabled")]
        print("skipped in %s: %d" % (name, len(cases)))
        for c in cases:
            print("  %s: %s" % (c.get("name"), reason(c)))
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
