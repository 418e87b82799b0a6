#!/usr/bin/env bash
# A series of pagers on the simulator's jig, and the image file formats.
# Usage: cli_series.sh path/to/vxprog
set -euo pipefail
command -v python3 >/dev/null || exit 77
python3 "$(dirname "$0")/../cli/formats_test.py" "$1"
python3 "$(dirname "$0")/../cli/series_test.py" "$1"
