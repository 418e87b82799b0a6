#!/usr/bin/env bash
# The words a series leaves to each pager (erased, another system's, words
# at random), on the virtual and the real clock, with a pager resumed; and a
# series killed in the middle of a write.
# Usage: cli_series_words.sh path/to/vxprog
set -euo pipefail
command -v python3 >/dev/null || exit 77
exec python3 "$(dirname "$0")/../cli/series_shop_test.py" "$1" OnBothClocks
