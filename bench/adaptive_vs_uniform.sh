#!/usr/bin/env bash
# Orvane's adaptive phase against uniform production on one scene (default examples/caustic.kfa):
# what its stopping costs in brightness, and whether it reaches equal error sooner.
#
# Brightness: the scene rendered adaptively and uniformly (TOVRA_UNIFORM_PRODUCTION=1) at its own
# samples limit and target noise (or -s SPP), twice each, the second time with the camera turned
# half a turn so that its pixels draw other sample sequences. bench/relmse/image_agreement -p
# compares them paired: both first runs draw the same sequences, and so do both second runs, so
# the noise they share cancels and a bias of a few tenths of a percent stands out.
#
# Time to equal error (with -r): a ladder of adaptive renders over target noise levels at a high
# samples limit and a ladder of uniform renders over samples per pixel, interleaved step by step
# and pinned to the same cores. Each image's relMSE against REF, a long uniform render of the
# scene (TOVRA_UNIFORM_PRODUCTION=1 tovra-render SCENE -o REF --spp 8192), is corrected for the
# samples it shares with it (x R / (R - N), N the image's mean samples per pixel, R the
# reference's); the CPU time (user + system) at each relMSE target is interpolated log-log between
# the two steps around it.
#
# Usage: bench/adaptive_vs_uniform.sh [-s SPP] [-r REF] [-R REF_SPP] [-a TARGETS] [-l LIMIT]
#            [-u SPPS] [-e RELMSES] [-c CPUS] [-j THREADS] [-k DIR] [-B] [SCENE]
#   -s SPP      samples limit of the brightness renders (default: the scene's own)
#   -r REF      the scene's long uniform render, for the ladders (none: no ladders)
#   -R REF_SPP  its samples per pixel (default 8192)
#   -a TARGETS  the adaptive ladder's target noise levels (default "10 8 6 4 2")
#   -l LIMIT    the adaptive ladder's samples limit (default 1024)
#   -u SPPS     the uniform ladder (default "64 128 256 512 1024")
#   -e RELMSES  the relMSE targets (default "0.007 0.003 0.002")
#   -c CPUS     cores every render is pinned to, as taskset takes them (default 8-15)
#   -j THREADS  render threads (default 8)
#   -k DIR      keep the scenes, images and logs in DIR (default: a scratch folder)
#   -B          use the programs in the build folder as they are, without building them
# The scene names its pass "beauty", its camera "cam" and the camera's transform "camXf", as the
# examples do. Builds tovra-render, image_agreement and image_relmse into build/ (or
# $TOVRA_BUILD_DIR) first.
set -euo pipefail

spp= ref= refspp=8192 targets="10 8 6 4 2" limit=1024 uspps="64 128 256 512 1024"
goals="0.007 0.003 0.002" cpus=8-15 threads=8 keep= make=1
while getopts "s:r:R:a:l:u:e:c:j:k:Bh" o; do
    case $o in
    s) spp=$OPTARG ;; r) ref=$OPTARG ;; R) refspp=$OPTARG ;; a) targets=$OPTARG ;; l) limit=$OPTARG ;;
    u) uspps=$OPTARG ;; e) goals=$OPTARG ;; c) cpus=$OPTARG ;; j) threads=$OPTARG ;; k) keep=$OPTARG ;;
    B) make= ;;
    *) sed -n '19,35p' "$0"; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
scene=$(realpath "${1:-$root/examples/caustic.kfa}")
[[ -f $scene ]] || { echo "no scene $scene" >&2; exit 2; }
[[ -z $ref || -f $ref ]] || { echo "no reference $ref" >&2; exit 2; }
build="${TOVRA_BUILD_DIR:-$root/build}"
[[ -z $make ]] || cmake --build "$build" --target tovra-render image_agreement image_relmse --parallel 5 >&2
render="$build/examples/tovra-render"

if [[ -n $keep ]]; then
    mkdir -p "$keep"
    work=$(cd "$keep" && pwd)
else
    work=$(mktemp -d /tmp/adaptive_vs_uniform.XXXXXX)
    trap 'rm -rf "$work"' EXIT
fi

# The scene, run $1 (2: the camera turned half a turn), target noise $2 (empty: the scene's).
variant() {
    cat "$scene"
    [[ -z $2 ]] || printf '\nbeauty.targetNoise = %su;\n' "$2"
    if [[ $1 == 2 ]]; then
        printf '\nxform camTurn:\n  .steps[0].xform = mat4(-1 0 0 0  0 -1 0 0  0 0 1 0  0 0 0 1);\n'
        printf '  .children[0] = cam;\ncamXf.children[0] = camTurn;\n'
    fi
}

# Renders $1 (scene file) to $2 (image) with --spp $3, uniformly when $4 is "uniform"; prints
# "MEAN_SPP CPU_SECONDS".
one() {
    local env=() mean
    [[ $4 == uniform ]] && env=(TOVRA_UNIFORM_PRODUCTION=1)
    env "${env[@]}" /usr/bin/time -f "%U %S" -o "$2.time" taskset -c "$cpus" "$render" "$1" -o "$2" \
        ${3:+--spp "$3"} --threads "$threads" >"$2.log" 2>&1 ||
        { echo "render failed ($1), see $2.log" >&2; exit 1; }
    mean=$(sed -nE 's/^Rendered ([0-9]+) spp.*/\1/p' "$2.log" | tail -1)
    echo "$mean $(awk '{ print $1 + $2 }' "$2.time")"
}

echo "adaptive against uniform: $(basename "$scene"), $threads threads on cores $cpus;" \
    "load $(cut -d' ' -f1-3 /proc/loadavg)"
variant 1 "" >"$work/run1.kfa"
variant 2 "" >"$work/run2.kfa"
for run in 1 2; do
    for mode in adaptive uniform; do
        read -r mean cpu < <(one "$work/run$run.kfa" "$work/$mode$run.exr" "$spp" $mode)
        printf "%-8s run %d: %5s spp, %7.1f s cpu\n" $mode $run "$mean" "$cpu"
    done
done
"$build/bench/image_agreement" -p -b 8 uniform "$work/uniform1.exr" "$work/uniform2.exr" \
    adaptive "$work/adaptive1.exr" "$work/adaptive2.exr" | grep -v 'warning: pixels reach'

[[ -n $ref ]] || exit 0
echo "ladders against $(basename "$ref") ($refspp spp): adaptive at target noise $targets (limit $limit)," \
    "uniform at $uspps spp"
read -r -a ta <<<"$targets"
read -r -a us <<<"$uspps"
: >"$work/ladder"
for ((i = 0; i < (${#ta[@]} > ${#us[@]} ? ${#ta[@]} : ${#us[@]}); ++i)); do
    # The first one rotates from step to step.
    for mode in $( ((i % 2)) && echo "uniform adaptive" || echo "adaptive uniform"); do
        if [[ $mode == adaptive ]]; then
            ((i < ${#ta[@]})) || continue
            variant 1 "${ta[i]}" >"$work/ladder.kfa"
            read -r mean cpu < <(one "$work/ladder.kfa" "$work/step.exr" "$limit" adaptive)
            step="target ${ta[i]}"
        else
            ((i < ${#us[@]})) || continue
            read -r mean cpu < <(one "$work/run1.kfa" "$work/step.exr" "${us[i]}" uniform)
            step="${us[i]} spp"
        fi
        read -r rel ratio < <("$build/bench/image_relmse" "$ref" "$work/step.exr" |
            awk -v n="$mean" -v r="$refspp" '{ printf "%.6g %s\n", $2 * r / (r - n), $6 }')
        printf "  %-8s %-10s %5s spp %7.1f s cpu  relMSE %-9s mean ratio %s\n" "$mode" "$step" "$mean" "$cpu" \
            "$rel" "$ratio"
        echo "$mode $cpu $rel" >>"$work/ladder"
    done
done
for goal in $goals; do
    line="relMSE $goal:"
    for mode in adaptive uniform; do
        # Steps in the order of their CPU time; the first crossing below the goal.
        t=$(awk -v m=$mode '$1 == m { print $2, $3 }' "$work/ladder" | sort -n | awk -v t="$goal" '
            { ++n; c[n] = $1; e[n] = $2 }
            END { for (i = 1; i < n; ++i) if (e[i] > t && e[i + 1] <= t) {
                      f = (log(t) - log(e[i])) / (log(e[i + 1]) - log(e[i]))
                      printf "%.1f", exp(log(c[i]) + f * (log(c[i + 1]) - log(c[i]))); exit }
                  if (n > 0 && e[1] <= t) { printf "<%.1f", c[1]; exit }
                  printf "-" }')
        line+=" $mode $t s cpu;"
        eval "t_$mode=\$t"
    done
    # shellcheck disable=SC2154
    line+=" adaptive/uniform $(awk -v a="$t_adaptive" -v b="$t_uniform" 'BEGIN {
        if (a ~ /^[0-9.]+$/ && b ~ /^[0-9.]+$/) printf "%.2f", a / b; else printf "-" }')"
    echo "$line"
done
