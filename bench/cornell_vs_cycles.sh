#!/usr/bin/env bash
# The orvane solver against Blender Cycles on the same Cornell box (512 x 512, 8 bounces, no
# denoising), both pinned to the same cores with the same thread count, interleaved over rounds
# (the order alternates), so that machine drift falls on both alike. Absolute times drift; the
# ratios are what to compare.
#
# Usage: bench/cornell_vs_cycles.sh [-n ROUNDS] [-s SPP] [-c CPUS] [-t THREADS] [-b BUILD] [-p PEERS] [-e]
#   -n ROUNDS   interleaved rounds (default 3)
#   -s SPP      camera samples per pixel for both (default 128)
#   -c CPUS     cores both are pinned to, as taskset takes them (default 8-15)
#   -t THREADS  render threads of both (default 8)
#   -b BUILD    the build tree holding examples/tovra-render (default: build beside this script)
#   -p PEERS    folder of cornell.kfa, cycles_cornell.py, embree_rays.cpp (default /work/shared/perf)
#   -e          also build embree_rays.cpp (into a temporary folder) and run it pinned the same
#               way: the bare single-ray Embree rate, against tovra's rays per second
#
# Per round: the wall time of each whole command (tovra: scene load, Embree build, render, EXR
# write; Cycles: Blender start-up, scene build, render, EXR write) and its render time, and the
# ratio of camera samples per second, tovra over Cycles, by wall time, by render time and by the
# CPU time (user + system) of the whole command; on a shared machine the CPU-time ratio holds best,
# since time the cores spend on other work counts for neither.
# tovra's samples and rays per second are those its summary line prints: camera samples (the
# preview's few included) and every ray sent to Embree (path, shadow and bevel rays) over the
# render time.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
rounds=3 spp=128 cpus=8-15 threads=8 build="$here/build" peers=/work/shared/perf embree=0
while getopts "n:s:c:t:b:p:eh" o; do
    case $o in
    n) rounds=$OPTARG ;; s) spp=$OPTARG ;; c) cpus=$OPTARG ;; t) threads=$OPTARG ;;
    b) build=$OPTARG ;; p) peers=$OPTARG ;; e) embree=1 ;;
    *) sed -n '7,15p' "$0"; exit 2 ;;
    esac
done
render="$build/examples/tovra-render"
[[ -x $render ]] || { echo "no $render: ninja -C $build tovra-render" >&2; exit 1; }
command -v blender >/dev/null || { echo "blender is not installed" >&2; exit 1; }

# The scene is copied: its pass saves an image beside the scene file, which must not land
# among the peers.
work=$(mktemp -d /tmp/cornell_vs_cycles.XXXXXX)
trap 'rm -rf "$work"' EXIT
"$(dirname "$0")/copy_scene.sh" "$peers/cornell.kfa" "$work/cornell.kfa"
res=512
pixels=$((res * res))

# "1.52 M" -> 1520000
rate() { awk -v v="$1" -v u="$2" 'BEGIN { m = u == "k" ? 1e3 : u == "M" ? 1e6 : u == "G" ? 1e9 : 1; print v * m }'; }
# Runs the command pinned, recording its wall and CPU seconds in $work/time.
timed() { /usr/bin/time -f "%e %U %S" -o "$work/time" taskset -c "$cpus" "$@"; }
median() { sort -g | awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
stats() { sort -g | awk '{ v[NR] = $1 } END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2;
                                               printf "median %.3f  range %.3f .. %.3f", m, v[1], v[NR] }'; }

run_tovra() {
    local line
    timed "$render" "$work/cornell.kfa" -o "$work/tovra.exr" --spp "$spp" --threads "$threads" \
        --resolution ${res}x$res >"$work/tovra.log" 2>&1
    read -r t_wall t_cpu < <(awk '{ print $1, $2 + $3 }' "$work/time")
    # Rendered 128 spp in 00:23 (1.52 M samples/s, 8.47 M rays/s).
    line=$(grep '^Rendered' "$work/tovra.log" | tail -1)
    read -r t_spp t_sps t_spsu t_rps t_rpsu < <(sed -E \
        's/^Rendered ([0-9]+) spp .*\(([0-9.e+]+) ?([kMG]?) samples\/s, ([0-9.e+]+) ?([kMG]?) rays\/s\).*/\1 \2 \3 \4 \5/' \
        <<<"$line")
    t_sps=$(rate "$t_sps" "${t_spsu}") t_rps=$(rate "$t_rps" "${t_rpsu}")
}

run_cycles() {
    timed blender -b --factory-startup --python "$peers/cycles_cornell.py" -- \
        "$work/cycles.exr" "$spp" "$res" "$threads" >"$work/cycles.log" 2>&1
    read -r c_wall c_cpu < <(awk '{ print $1, $2 + $3 }' "$work/time")
    c_render=$(sed -nE 's/^CYCLES_RESULT seconds=([0-9.]+).*/\1/p' "$work/cycles.log" | tail -1)
}

echo "Cornell box ${res}x$res, $spp spp, $threads threads on cores $cpus, $rounds rounds; load $(cut -d' ' -f1-3 /proc/loadavg)"
: >"$work/wall" >"$work/rend" >"$work/cpu" >"$work/rays" >"$work/rpc" >"$work/rcpu"
for ((r = 1; r <= rounds; ++r)); do
    if ((r % 2)); then run_tovra; run_cycles; else run_cycles; run_tovra; fi
    # Camera samples per second: tovra's by the spp it reports (its adaptive phase may stop
    # pixels early), Cycles' by the spp asked.
    read -r wall rend cpu rpc < <(awk -v p="$pixels" -v ts="$t_spp" -v tw="$t_wall" -v tc="$t_cpu" -v tsps="$t_sps" \
        -v trps="$t_rps" -v cs="$spp" -v cw="$c_wall" -v cr="$c_render" -v cc="$c_cpu" \
        'BEGIN { print (ts / tw) / (cs / cw), tsps / (p * cs / cr), (ts / tc) / (cs / cc), trps / tsps }')
    awk -v r="$rpc" -v p="$pixels" -v ts="$t_spp" -v tc="$t_cpu" 'BEGIN { print r * p * ts / tc }' >>"$work/rcpu"
    printf "round %d: tovra %6.2f s wall %6.1f s cpu (%s spp; render %.3g M samples/s, %.3g M rays/s)  " \
        "$r" "$t_wall" "$t_cpu" "$t_spp" "$(awk -v v="$t_sps" 'BEGIN { print v / 1e6 }')" \
        "$(awk -v v="$t_rps" 'BEGIN { print v / 1e6 }')"
    printf "cycles %6.2f s wall %6.1f s cpu (render %.2f s)  ratio wall %.3f render %.3f cpu %.3f\n" \
        "$c_wall" "$c_cpu" "$c_render" "$wall" "$rend" "$cpu"
    echo "$wall" >>"$work/wall"; echo "$rend" >>"$work/rend"; echo "$cpu" >>"$work/cpu"
    echo "$t_rps" >>"$work/rays"; echo "$rpc" >>"$work/rpc"
done
echo "samples/s tovra/cycles, whole commands: $(stats <"$work/wall")"
echo "samples/s tovra/cycles, render only:    $(stats <"$work/rend")"
echo "samples per CPU second tovra/cycles:    $(stats <"$work/cpu")"
echo "tovra rays per camera sample:           $(stats <"$work/rpc")"
echo "tovra rays/s (M):                       $(awk '{ print $1 / 1e6 }' "$work/rays" | stats)"
echo "tovra rays per CPU second (M):          $(awk '{ print $1 / 1e6 }' "$work/rcpu" | stats)"

if ((embree)); then
    g++ -O2 -std=c++17 "$peers/embree_rays.cpp" -lembree3 -ltbb -o "$work/embree_rays"
    e=$(timed "$work/embree_rays" | grep '^EMBREE_RESULT')
    echo "$e"
    read -r erate ecpu < <(awk -v e="$e" '{ match(e, /Mrays_per_s=[0-9.]+/); split(e, a, " rays=");
                                            print substr(e, RSTART + 12, RLENGTH - 12), (a[2] + 0) / ($2 + $3) / 1e6 }' "$work/time")
    trate=$(awk '{ print $1 / 1e6 }' "$work/rays" | median) tcpu=$(awk '{ print $1 / 1e6 }' "$work/rcpu" | median)
    awk -v e="$erate" -v ec="$ecpu" -v t="$trate" -v tc="$tcpu" 'BEGIN { printf "bare Embree %.1f M rays/s, %.2f M per CPU second; tovra (medians) %.2f M rays/s = %.3f of it, %.2f M per CPU second = %.3f of it\n", e, ec, t, t / e, tc, tc / ec }'
fi
