#!/usr/bin/env bash
# The command line's options and manners as the field's users expect them.
# Usage: cli_manners.sh path/to/vxprog
set -euo pipefail
command -v python3 >/dev/null || exit 77
exec python3 "$(dirname "$0")/../cli/manners_test.py" "$1"
