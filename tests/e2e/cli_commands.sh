#!/usr/bin/env bash
# The command line's commands on the simulated ID writer.
# Usage: cli_commands.sh path/to/vxprog
set -euo pipefail
command -v python3 >/dev/null || exit 77
exec python3 "$(dirname "$0")/../cli/cli_test.py" "$1"
