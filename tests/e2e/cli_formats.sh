#!/usr/bin/env bash
# The image file formats of the command line on the simulated ID writer.
# Usage: cli_formats.sh path/to/vxprog
set -euo pipefail
command -v python3 >/dev/null || exit 77
exec python3 "$(dirname "$0")/../cli/formats_test.py" "$1"
