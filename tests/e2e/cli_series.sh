#!/usr/bin/env bash
# A series of pagers on the simulator's jig, the test playing the operator.
# Usage: cli_series.sh path/to/vxprog
set -euo pipefail
command -v python3 >/dev/null || exit 77
exec python3 "$(dirname "$0")/../cli/series_test.py" "$1"
