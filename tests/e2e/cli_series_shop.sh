#!/usr/bin/env bash
# A series as a shop runs it on the simulator's jig: the pagers' own words,
# a plan file, a dry run, and a log that survives a full disk and a kill.
# Usage: cli_series_shop.sh path/to/vxprog
set -euo pipefail
command -v python3 >/dev/null || exit 77
exec python3 "$(dirname "$0")/../cli/series_shop_test.py" "$1" Shop
