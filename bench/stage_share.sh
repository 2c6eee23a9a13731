#!/usr/bin/env bash
# Profiles two tovra-render programs on the same scene, interleaved over rounds, and prints for a
# group of functions (by default the material stage: the hit frame, the stage itself, the shading
# point and the medium test) its share of the samples and that share divided by Embree's. Embree's
# work per ray is the same in both programs, so the ratio measures the group's cost per ray even
# when the load of a busy machine moves the plain timings of bench/orvane_ab.sh by several percent.
# Needs perf; the programs should keep their symbols (objcopy --strip-debug keeps them).
#
# Usage: bench/stage_share.sh [-n ROUNDS] [-s SPP] [-c CPUS] [-t THREADS] [-g REGEX] BASE NEW [SCENE]
#   -n ROUNDS   interleaved rounds (default 3)
#   -s SPP      camera samples per pixel (default 128)
#   -c CPUS     cores both are pinned to, as taskset takes them (default 8-15)
#   -t THREADS  render threads (default 8)
#   -g REGEX    the functions of the group, an extended regular expression on their names
#   SCENE       default /work/shared/perf/cornell.kfa
set -euo pipefail

rounds=3 spp=128 cpus=8-15 threads=8
group='Solver::runMaterialSample|Mesh::hitDetails|setShadingPoint|MediumStack::onSurfaceHit'
while getopts "n:s:c:t:g:h" o; do
    case $o in
    n) rounds=$OPTARG ;; s) spp=$OPTARG ;; c) cpus=$OPTARG ;; t) threads=$OPTARG ;; g) group=$OPTARG ;;
    *) sed -n '9,15p' "$0"; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
(($# >= 2)) || { sed -n '9,15p' "$0"; exit 2; }
base=$1 new=$2 scene=${3:-/work/shared/perf/cornell.kfa}
for p in "$base" "$new"; do [[ -x $p ]] || { echo "no program $p" >&2; exit 1; }; done
command -v perf >/dev/null || { echo "perf is not installed" >&2; exit 1; }

work=$(mktemp -d /tmp/stage_share.XXXXXX)
trap 'rm -rf "$work"' EXIT
"$(dirname "$0")/copy_scene.sh" "$scene" "$work/scene.kfa"

# Prints "group-share embree-share" of one profiled render. The build-id cache is left alone: it
# would keep a copy of every program profiled.
one() {
    taskset -c "$cpus" perf record --no-buildid-cache -q -o "$work/perf.data" "$1" "$work/scene.kfa" \
        -o "$work/out.exr" --spp "$spp" --threads "$threads" >"$work/log" 2>&1
    perf report -i "$work/perf.data" --no-children --sort dso,symbol 2>/dev/null | grep -v '^#' |
        awk -v g="$group" '/%/ { p = $1; sub("%", "", p); if ($2 ~ /libembree/) e += p; else if ($0 ~ g) s += p }
                           END { printf "%.2f %.2f\n", s, e }'
    rm -f "$work/perf.data"
}

echo "$(basename "$scene"), $spp spp, $threads threads on cores $cpus, $rounds rounds; group /$group/"
for ((r = 1; r <= rounds; ++r)); do
    if ((r % 2)); then a=$(one "$base"); b=$(one "$new"); else b=$(one "$new"); a=$(one "$base"); fi
    read -r as ae <<<"$a"
    read -r bs be <<<"$b"
    awk -v as="$as" -v ae="$ae" -v bs="$bs" -v be="$be" -v r="$r" 'BEGIN {
        printf "round %d: base %.2f %% (Embree %.2f %%, ratio %.3f)  new %.2f %% (Embree %.2f %%, ratio %.3f)\n",
               r, as, ae, as / ae, bs, be, bs / be }'
done
