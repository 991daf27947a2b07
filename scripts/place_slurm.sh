#!/bin/bash
# A placement search split into shards on a Slurm cluster, as a job array: one job computes the
# candidates' responses, an array of SHARDS jobs scores the slices of the layouts (each starts when
# the responses are written), and one job merges the partial rankings into exactly the ranking of
# one whole run (when every shard succeeded).
#
# usage: scripts/place_slurm.sh [-p MAX-RUNNING] SHARDS FOLDER PROJECT SEARCH-OPTIONS... [-- RESULT-OPTIONS...]
#
#   SHARDS          how many slices (array tasks) the layouts are split into
#   FOLDER          a folder every node sees (shared file system): the responses, the partial
#                   rankings, the ranking and the jobs' logs go there
#   PROJECT         the project file, on the shared file system too
#   SEARCH-OPTIONS  the options of `zelvaton-cli place` that define the search (--group, --mics,
#                   --lo, --hi, --ring, --box, --keep, --top, ...), the same for every step
#   RESULT-OPTIONS  for the merge: --refine K, --json or --csv FILE, --out NEW.zvproj; the ranking
#                   goes to FOLDER/ranking.csv (FOLDER/ranking.json with --json) unless --csv names
#                   another file
#   -p MAX-RUNNING  at most this many array tasks at once (sbatch --array=1-SHARDS%MAX-RUNNING)
#
# Partition, account, time limit and so on come from Slurm's own input variables (SBATCH_PARTITION,
# SBATCH_ACCOUNT, SBATCH_TIMELIMIT, ...). The batch tool is $ZELVATON_CLI, else
# build/zelvaton-cli beside this script, else zelvaton-cli on the PATH; it must run on the nodes.
# Prints the three job ids. Slurm runs this same script for each step (--step).
#
# Example: scripts/place_slurm.sh -p 64 500 /shared/place /shared/room.zvproj --group 1 --mics 1-16 -- --refine 10
set -euo pipefail

usage() {
    sed -n 's/^# usage: /usage: /p' "$0" >&2
    exit 2
}

# Splits "ARGS... [-- RESULT...]" into the arrays search and result.
split_options() {
    search=()
    result=()
    while [ $# -gt 0 ] && [ "$1" != "--" ]; do
        search+=("$1")
        shift
    done
    [ $# -gt 0 ] && shift
    result=("$@")
}

# One step, run by Slurm: --step responses|shard|merge SHARDS FOLDER PROJECT OPTIONS...
if [ "${1:-}" = "--step" ]; then
    step=$2 shards=$3 work=$4 project=$5
    shift 5
    split_options "$@"
    cli=${ZELVATON_CLI:?}
    case $step in
        responses)
            exec "$cli" place "$project" "${search[@]}" --save-responses "$work/responses.zvplr" ;;
        shard)
            i=${SLURM_ARRAY_TASK_ID:?}
            exec "$cli" place "$project" "${search[@]}" --responses "$work/responses.zvplr" \
                --shard "$i/$shards" --part "$work/part.$i" ;;
        merge)
            merge=()
            for ((i = 1; i <= shards; i++)); do
                merge+=(--merge "$work/part.$i")
            done
            run=("$cli" place "$project" "${search[@]}" --responses "$work/responses.zvplr" "${merge[@]}"
                 "${result[@]}")
            for o in "${result[@]}"; do
                case $o in
                    --json) exec "${run[@]}" >"$work/ranking.json" ;;
                    --csv) exec "${run[@]}" ;;
                esac
            done
            exec "${run[@]}" --csv "$work/ranking.csv" ;;
    esac
    echo "place_slurm.sh: unknown step $step" >&2
    exit 2
fi

throttle=""
while getopts "p:" opt; do
    case $opt in
        p) throttle="%$OPTARG" ;;
        *) usage ;;
    esac
done
shift $((OPTIND - 1))
[ $# -ge 3 ] || usage
shards=$1
work=$(mkdir -p "$2" && cd "$2" && pwd)
project=$(cd "$(dirname "$3")" && pwd)/$(basename "$3")
shift 3
[[ $shards =~ ^[1-9][0-9]*$ ]] || { echo "place_slurm.sh: SHARDS must be a whole number above 0" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${ZELVATON_CLI:-}" ]; then
    if [ -x "$here/../build/zelvaton-cli" ]; then
        ZELVATON_CLI="$here/../build/zelvaton-cli"
    else
        ZELVATON_CLI=$(command -v zelvaton-cli) || { echo "place_slurm.sh: zelvaton-cli not found" >&2; exit 2; }
    fi
fi
ZELVATON_CLI=$(cd "$(dirname "$ZELVATON_CLI")" && pwd)/$(basename "$ZELVATON_CLI")
export ZELVATON_CLI
me="$here/$(basename "$0")"
args=("$shards" "$work" "$project" "$@")

responses=$(sbatch --parsable --job-name=place-responses --output="$work/slurm-responses-%j.out" \
    "$me" --step responses "${args[@]}")
array=$(sbatch --parsable --job-name=place-shards --dependency="afterok:$responses" \
    --array="1-$shards$throttle" --output="$work/slurm-shard-%A_%a.out" "$me" --step shard "${args[@]}")
merge=$(sbatch --parsable --job-name=place-merge --dependency="afterok:$array" \
    --output="$work/slurm-merge-%j.out" "$me" --step merge "${args[@]}")
echo "responses: $responses  shards: $array  merge: $merge  (results in $work)"
