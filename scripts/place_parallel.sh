#!/bin/bash
# A placement search split into shards on this machine, run by GNU parallel (Debian: parallel):
# the candidates' responses are computed once, every shard scores its slice of the layouts from
# them, and the merge prints exactly the ranking one whole run would print.
#
# usage: scripts/place_parallel.sh [-j JOBS] [-w FOLDER] SHARDS PROJECT SEARCH-OPTIONS... [-- RESULT-OPTIONS...]
#
#   SHARDS          how many slices the layouts are split into (more than JOBS evens out the load)
#   SEARCH-OPTIONS  the options of `zelvaton-cli place` that define the search, the same for every
#                   step: --group, --mics, --lo, --hi, --points-per-octave, --weight, --ring, --box,
#                   --box-step, --keep, --top
#   RESULT-OPTIONS  what the merge does with the ranking: --refine K, --csv FILE or --json,
#                   --out NEW.zvproj (without them the ranking goes to standard output as CSV)
#   -j JOBS         shards run at once (default: one per core)
#   -w FOLDER       keeps the responses and partial rankings there (default: a temporary folder,
#                   removed at the end)
#
# The batch tool is $ZELVATON_CLI, else build/zelvaton-cli beside this script, else zelvaton-cli
# on the PATH. Exits with the first failing step's exit code.
#
# Example: four subwoofers on the default ring, sixteen seats, eight shards:
#   scripts/place_parallel.sh 8 room.zvproj --group 1 --mics 1-16 --lo 20 --hi 80 -- --refine 10 --json
set -euo pipefail

usage() {
    sed -n 's/^# usage: /usage: /p' "$0" >&2
    exit 2
}

jobs=0
work=""
while getopts "j:w:" opt; do
    case $opt in
        j) jobs=$OPTARG ;;
        w) work=$OPTARG ;;
        *) usage ;;
    esac
done
shift $((OPTIND - 1))
[ $# -ge 2 ] || usage
shards=$1
project=$2
shift 2
[[ $shards =~ ^[1-9][0-9]*$ ]] || { echo "place_parallel.sh: SHARDS must be a whole number above 0" >&2; exit 2; }
search=()
result=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    search+=("$1")
    shift
done
[ $# -gt 0 ] && shift
result=("$@")

command -v parallel >/dev/null || { echo "place_parallel.sh: GNU parallel is missing (apt-get install parallel)" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
cli=${ZELVATON_CLI:-}
if [ -z "$cli" ]; then
    if [ -x "$here/../build/zelvaton-cli" ]; then
        cli="$here/../build/zelvaton-cli"
    else
        cli=zelvaton-cli
    fi
fi
if [ -z "$work" ]; then
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
else
    mkdir -p "$work"
fi

"$cli" place "$project" "${search[@]}" --save-responses "$work/responses.zvplr"
# -q quotes the command, so paths and options with spaces pass through whole; --halt stops the
# other shards when one fails and returns its exit code.
[ "$jobs" = 0 ] && jobs=100%
parallel -q --halt now,fail=1 --jobs "$jobs" \
    "$cli" place "$project" "${search[@]}" --responses "$work/responses.zvplr" \
    --shard "{}/$shards" --part "$work/part.{}" ::: $(seq 1 "$shards")
merge=()
for ((i = 1; i <= shards; i++)); do
    merge+=(--merge "$work/part.$i")
done
"$cli" place "$project" "${search[@]}" --responses "$work/responses.zvplr" "${merge[@]}" "${result[@]}"
