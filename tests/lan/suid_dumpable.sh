#!/usr/bin/env bash
# Runs COMMAND [ARGS…] with fs.suid_dumpable at 1, as admins set it to get core dumps, and puts the
# machine-wide value back however the command ends. Exits 77 (skipped) when not root.
set -euo pipefail
readonly setting=/proc/sys/fs/suid_dumpable
if [ "$(id -u)" -ne 0 ] || [ ! -w "$setting" ]; then
    echo "SKIP: setting fs.suid_dumpable needs root" >&2
    exit 77
fi
previous="$(cat "$setting")"
trap 'echo "$previous" > "$setting"' EXIT
trap 'exit 130' INT TERM
echo 1 > "$setting"
"$@"
