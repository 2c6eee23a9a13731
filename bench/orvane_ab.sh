#!/usr/bin/env bash
# Two tovra-render programs on the same scene, interleaved over rounds (the order alternates) and
# pinned to the same cores with the same thread count, so that the load of a shared machine falls
# on both alike. Prints per round and as medians the ratio NEW / BASE of camera samples per CPU
# second (user + system time of the whole command; it holds best on a busy machine, since time the
# cores give to other work counts for neither) and of the render's own samples per second.
# Build the base beside the new one (for instance a worktree of main) and compare those binaries.
#
# Usage: bench/orvane_ab.sh [-n ROUNDS] [-s SPP] [-c CPUS] [-t THREADS] [-r RES] BASE NEW [SCENE]
#   -n ROUNDS   interleaved rounds (default 6)
#   -s SPP      camera samples per pixel (default 64)
#   -c CPUS     cores both are pinned to, as taskset takes them (default 8-15)
#   -t THREADS  render threads (default 8)
#   -r RES      square resolution (default 512)
#   SCENE       default /work/shared/perf/cornell.kfa
set -euo pipefail

rounds=6 spp=64 cpus=8-15 threads=8 res=512
while getopts "n:s:c:t:r:h" o; do
    case $o in
    n) rounds=$OPTARG ;; s) spp=$OPTARG ;; c) cpus=$OPTARG ;; t) threads=$OPTARG ;; r) res=$OPTARG ;;
    *) sed -n '9,15p' "$0"; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
(($# >= 2)) || { sed -n '9,15p' "$0"; exit 2; }
base=$1 new=$2 scene=${3:-/work/shared/perf/cornell.kfa}
for p in "$base" "$new"; do [[ -x $p ]] || { echo "no program $p" >&2; exit 1; }; done

# The scene is copied: a pass may save an image beside its scene file.
work=$(mktemp -d /tmp/orvane_ab.XXXXXX)
trap 'rm -rf "$work"' EXIT
"$(dirname "$0")/copy_scene.sh" "$scene" "$work/scene.kfa"

# Prints "cpu-seconds samples-per-second spp" of one render.
one() {
    /usr/bin/time -f "%U %S" -o "$work/time" taskset -c "$cpus" "$1" "$work/scene.kfa" -o "$work/out.exr" \
        --spp "$spp" --threads "$threads" --resolution "${res}x$res" >"$work/log" 2>&1
    local line
    line=$(grep '^Rendered' "$work/log" | tail -1)
    # Rendered 64 spp in 00:08 (2.12 M samples/s, 11.8 M rays/s).
    sed -E 's/^Rendered ([0-9]+) spp .*\(([0-9.e+]+) ?([kMG]?) samples\/s.*/\1 \2 \3/' <<<"$line" |
        awk -v t="$(awk '{ print $1 + $2 }' "$work/time")" \
            '{ m = $3 == "k" ? 1e3 : $3 == "M" ? 1e6 : $3 == "G" ? 1e9 : 1; print t, $2 * m, $1 }'
}
median() { sort -g | awk '{ v[NR] = $1 } END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2;
                                               printf "median %.3f  range %.3f .. %.3f", m, v[1], v[NR] }'; }

echo "$(basename "$scene") ${res}x$res, $spp spp, $threads threads on cores $cpus, $rounds rounds; load $(cut -d' ' -f1-3 /proc/loadavg)"
: >"$work/cpu" >"$work/sps"
for ((r = 1; r <= rounds; ++r)); do
    if ((r % 2)); then a=$(one "$base"); b=$(one "$new"); else b=$(one "$new"); a=$(one "$base"); fi
    read -r ac as asp <<<"$a"
    read -r bc bs bsp <<<"$b"
    awk -v ac="$ac" -v bc="$bc" -v as="$as" -v bs="$bs" -v asp="$asp" -v bsp="$bsp" -v r="$r" 'BEGIN {
        printf "round %d: base %.1f cpu-s (%s spp)  new %.1f cpu-s (%s spp)  per CPU second %.3f  render samples/s %.3f\n",
               r, ac, asp, bc, bsp, (bsp / bc) / (asp / ac), bs / as }'
    awk -v ac="$ac" -v bc="$bc" -v asp="$asp" -v bsp="$bsp" 'BEGIN { print (bsp / bc) / (asp / ac) }' >>"$work/cpu"
    awk -v as="$as" -v bs="$bs" 'BEGIN { print bs / as }' >>"$work/sps"
done
echo "camera samples per CPU second, new/base: $(median <"$work/cpu")"
echo "render samples per second, new/base:     $(median <"$work/sps")"
