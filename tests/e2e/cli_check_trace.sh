#!/usr/bin/env bash
# check on the program's own traces and on captures made from them.
# Usage: cli_check_trace.sh path/to/vxprog
set -euo pipefail
command -v python3 >/dev/null || { echo "skipped: no python3"; exit 77; }
exec python3 "$(dirname "$0")/../cli/check_trace_test.py" "$1"
