#!/usr/bin/env bash
# How long each solver takes to stop on Ctrl-C: renders the caustic example with a long time limit,
# sends SIGINT a given number of seconds into each render, and prints the seconds from the signal
# to the command's exit (the image written), per solver and moment, and the largest per solver.
# The solvers are orvane (examples/caustic.kfa), the bidirectional Tiki (caustic_tiki.kfa) and
# path guiding (caustic_guided.kfa).
#
# Usage: bench/stop_latency.sh [-m "SECONDS..."] [-r RES] [-j THREADS] [-S "SOLVER..."]
#   -m MOMENTS   seconds into the render at which SIGINT is sent (default "1 3 6 10")
#   -r RES       square resolution (default 256)
#   -j THREADS   render threads (default 6)
#   -S SOLVERS   of orvane, tiki and guided (default all three)
# Builds tovra-render into build/ (or $TOVRA_BUILD_DIR) first.
set -euo pipefail

moments="1 3 6 10" res=256 threads=6 chosen="orvane tiki guided"
while getopts "m:r:j:S:h" o; do
    case $o in
    m) moments=$OPTARG ;; r) res=$OPTARG ;; j) threads=$OPTARG ;; S) chosen=$OPTARG ;;
    *) sed -n '8,13p' "$0"; exit 2 ;;
    esac
done

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TOVRA_BUILD_DIR:-$root/build}"
cmake --build "$build" --target tovra-render --parallel 6 >&2
render="$build/examples/tovra-render"
work=$(mktemp -d /tmp/stop_latency.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/user"
export TOVRA_USER_DIR="$work/user"

declare -A scene=([orvane]=caustic.kfa [tiki]=caustic_tiki.kfa [guided]=caustic_guided.kfa)
read -ra solvers <<<"$chosen"
for s in "${solvers[@]}"; do
    [[ -n ${scene[$s]:-} ]] || { echo "unknown solver '$s' (orvane, tiki, guided)" >&2; exit 2; }
    # No level or noise target ends the render first: only the signal does.
    sed -E -e 's/^  \.targetLevel = [0-9]+u;/  .targetLevel = 100u;/' \
        -e 's/^  \.solver = "orvane";/&\n  .targetNoise = 1u;/' "$root/examples/${scene[$s]}" >"$work/$s.kfa"
done

echo "caustic ${res}x$res, $threads threads; SIGINT at: $moments s; load $(cut -d' ' -f1-3 /proc/loadavg)"
for s in "${solvers[@]}"; do
    worst=0
    for m in $moments; do
        "$render" "$work/$s.kfa" -o "$work/$s-$m.exr" --threads "$threads" --resolution "${res}x$res" \
            --time 600 --spp 99999 >"$work/$s-$m.log" 2>&1 &
        pid=$!
        sleep "$m"
        t0=$(date +%s.%N)
        kill -INT "$pid"
        wait "$pid" || true
        t1=$(date +%s.%N)
        took=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.2f", b - a }')
        written=no
        [[ -s $work/$s-$m.exr ]] && written=yes
        printf "%-7s SIGINT at %4s s: exit after %6s s (image written: %s)\n" "$s" "$m" "$took" "$written"
        worst=$(awk -v a="$worst" -v b="$took" 'BEGIN { print (b > a ? b : a) }')
    done
    printf "%-7s slowest stop: %s s\n" "$s" "$worst"
done
