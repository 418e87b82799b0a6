#!/usr/bin/env bash
# check on the program's own traces after sigrok-cli has read them and
# written them out again in its own dialect of VCD.
# Usage: cli_check_trace_sigrok.sh path/to/vxprog
set -euo pipefail
command -v python3 >/dev/null || { echo "skipped: no python3"; exit 77; }
exec python3 "$(dirname "$0")/../cli/check_trace_test.py" "$1" sigrok
