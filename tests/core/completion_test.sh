#!/usr/bin/env bash
# lumo-scan's bash completion, word by word as bash hands it the words: with COMP_WORDBREAKS as bash
# has it ("--format=" split at "=") and without "=" in it. Its interfaces come from a stand-in.
# Usage: completion_test.sh COMPLETION_FILE
set -uo pipefail
source "$1"
lumo-scan() { printf 'eth0\t198.51.100.1\neth0\t192.0.2.7\nwlan0\t203.0.113.5\n'; }

failed=0
expect() {  # expect "REPLIES" WORD…: the completion of the last word
    local want="$1"
    shift
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _lumo_scan
    if [ "${COMPREPLY[*]}" != "$want" ]; then
        echo "FAIL: [$*] gave [${COMPREPLY[*]}], not [$want]"
        failed=1
    fi
}

expect "table csv tsv json prometheus" lumo-scan --format =
expect "table tsv" lumo-scan --format = t
expect "--format=table --format=tsv" lumo-scan --format=t
expect "json" lumo-scan -f j
expect "eth0 wlan0" lumo-scan --interface =
expect "wlan0" lumo-scan -i eth0 --interface = w
expect "--interface=eth0" lumo-scan --interface=e
expect "eth0 wlan0" lumo-scan -i ""
expect "--history --help" lumo-scan --h
expect "--no-names --no-history" lumo-scan -i eth0 --no-
expect "-h" lumo-scan -h
expect "" lumo-scan --no-names = x
expect "--watch --watch-id" lumo-scan --wa
expect "--watch-id" lumo-scan --watch --watch-
expect "" lumo-scan --watch --watch-id ""  # a name of the user's own: neither options nor files
expect "" lumo-scan --watch --watch-id = up
expect "30s 1m 5m 15m 1h" lumo-scan --watch =
expect "--watch=1m --watch=15m --watch=1h" lumo-scan --watch=1
expect "--grace" lumo-scan --watch --gr  # the interval is only ever glued to --watch
expect "" lumo-scan --watch 5
expect "0" lumo-scan --watch --grace 0
hooks="$(mktemp -d)"
touch "$hooks/tell-me"
expect "--exec=$hooks/tell-me" lumo-scan --watch --exec="$hooks/te"
touch "$hooks/leases.csv"
expect "$hooks/leases.csv" lumo-scan --import "$hooks/le"
expect "--import=$hooks/leases.csv" lumo-scan --import="$hooks/le"
expect "--dry-run" lumo-scan --import x --dr
expect "--replace" lumo-scan --import x --re
rm -r "$hooks"
exit $failed
