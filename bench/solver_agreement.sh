#!/usr/bin/env bash
# One scene set, three solvers, one image? Renders each scene by orvane, the
# bidirectional Tiki ("quorin") and path guiding ("tessimar") at equal
# settings and compares their images region by region in the images' own
# noise (bench/relmse/image_agreement.cpp): a GRID x GRID grid of region
# means, each pair's differences in sigma and percent, the largest and the
# count above 3 sigma. The noise comes from two independent renders of every
# solver, the second with the camera turned half a turn about its view axis
# (the tool turns the image back): orvane draws the same sample sequences in
# every run, the turned pixels draw others.
#
# The scenes: the furnace (bench/scenes/furnace.kfa, a grey Lambert sphere in
# a uniform dome), an emissive panel (bench/scenes/panel.kfa), the Cornell box
# (examples/cornell.kfa), the caustic example (examples/caustic.kfa) and a
# scene of layered materials (bench/scenes/layered.kfa: a clear coat over a
# red diffuse base, a sheet over glass). Each is copied with its solver named
# and its pass made alike for all three: the samples limit ends every render
# (no target level, orvane's adaptive phase off so that every pixel takes
# them all), no denoising, and the settings that trade bias for noise
# set to none (glossy clamp 0, every caustic path kept, orvane's caustics kept
# sharp). The exposure is lowered where the scene shows its lights, so that
# no pixel reaches 1: the tile solvers' pass image is
# limited to 1 per channel, which would cut their lights short.
#
# Usage: bench/solver_agreement.sh [-s SPP] [-r RES] [-j THREADS] [-g GRID] [-c CPUS] [-k DIR] [-B] [SCENE...]
#   -s SPP       samples per pixel of every render (default 64)
#   -r RES       square resolution (default 128)
#   -j THREADS   render threads (default 6)
#   -g GRID      regions per side (default 4)
#   -c CPUS      cores every render is pinned to, as taskset takes them (default: not pinned)
#   -k DIR       keep the scenes, images and logs in DIR (default: a scratch folder, removed at the end)
#   -B           use the programs in the build folder as they are, without building them
#   SCENE        furnace, panel, cornell, caustic, layered (default: all five)
# Builds tovra-render and image_agreement into build/ (or $TOVRA_BUILD_DIR) first.
set -euo pipefail

spp=64 res=128 threads=6 grid=4 cpus= keep= make=1
while getopts "s:r:j:g:c:k:Bh" o; do
    case $o in
    s) spp=$OPTARG ;; r) res=$OPTARG ;; j) threads=$OPTARG ;; g) grid=$OPTARG ;; c) cpus=$OPTARG ;;
    k) keep=$OPTARG ;; B) make= ;;
    *) sed -n '25,34p' "$0"; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
scenes=("$@")
((${#scenes[@]} > 0)) || scenes=(furnace panel cornell caustic layered)

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TOVRA_BUILD_DIR:-$root/build}"
[[ -z $make ]] || cmake --build "$build" --target tovra-render image_agreement --parallel 8 >&2
render="$build/examples/tovra-render"
agreement="$build/bench/image_agreement"

declare -A source=([furnace]=bench/scenes/furnace.kfa [panel]=bench/scenes/panel.kfa
                   [cornell]=examples/cornell.kfa [caustic]=examples/caustic.kfa
                   [layered]=bench/scenes/layered.kfa)
# Stops of exposure taken away, so that the brightest pixel stays below 1.
declare -A darker=([furnace]=0 [panel]=3 [cornell]=5 [caustic]=5 [layered]=1)
for s in "${scenes[@]}"; do
    [[ -n ${source[$s]:-} ]] || { echo "unknown scene '$s' (furnace, panel, cornell, caustic, layered)" >&2; exit 2; }
done

if [[ -n $keep ]]; then
    mkdir -p "$keep"
    work=$(cd "$keep" && pwd)
else
    work=$(mktemp -d /tmp/solver_agreement.XXXXXX)
    trap 'rm -rf "$work"' EXIT
fi
# Path guiding writes debug images into the user folder: a scratch one.
mkdir -p "$work/user"
export TOVRA_USER_DIR="$work/user"
# Orvane's adaptive phase stops a pixel once its noise reads low, even at the
# lowest target: on the caustic example at 256 samples its pixels took 75 on
# average and its image read 0.35 % darker than a uniform render, its caustic
# 3 %. Only orvane reads the switch.
export TOVRA_UNIFORM_PRODUCTION=1

pin=()
[[ -z $cpus ]] || pin=(taskset -c "$cpus")

solvers=(orvane quorin tessimar)

# Scene $1 for solver $2, run $3 (2: the camera turned half a turn), to stdout.
# Every example names its pass "beauty", its camera "cam" and the camera's
# transform "camXf"; later assignments override the file's own.
variant() {
    cat "$root/${source[$1]}"
    printf '\nbeauty.solver = "%s";\nbeauty.targetLevel = 100u;\nbeauty.targetNoise = 1u;\n' "$2"
    printf 'beauty.denoiseImage = "never";\nbeauty.clampGlossyInd = 0;\nbeauty.caustics = "all";\nbeauty.causticSharpness = 100;\n'
    local ev
    ev=$(sed -nE 's/^  \.ev = ([0-9.]+);.*/\1/p' "$root/${source[$1]}")
    printf 'cam.ev = %s;\n' "$(echo "${ev:-0} + ${darker[$1]}" | bc)"
    if [[ $3 == 2 ]]; then
        printf 'xform camTurn:\n  .steps[0].xform = mat4(-1 0 0 0  0 -1 0 0  0 0 1 0  0 0 0 1);\n'
        printf '  .children[0] = cam;\ncamXf.children[0] = camTurn;\n'
    fi
}

echo "solver agreement: ${res}x$res, $spp spp, $threads threads${cpus:+ on cores $cpus}, $grid x $grid regions;" \
    "load $(cut -d' ' -f1-3 /proc/loadavg)"
for scene in "${scenes[@]}"; do
    args=()
    for run in 1 2; do
        for solver in "${solvers[@]}"; do
            base="$work/$scene-$solver-$run"
            variant "$scene" "$solver" "$run" >"$base.kfa"
            t0=$(date +%s.%N)
            "${pin[@]}" "$render" "$base.kfa" -o "$base.exr" --spp "$spp" --threads "$threads" \
                --resolution "${res}x$res" >"$base.log" 2>&1 ||
                { echo "render failed ($base.kfa), see $base.log:" >&2; tail -5 "$base.log" >&2; exit 1; }
            t1=$(date +%s.%N)
            printf "%-8s %-8s run %d: %6.1f s, %s\n" "$scene" "$solver" "$run" "$(echo "$t1 - $t0" | bc)" \
                "$(sed -nE 's/^(Rendered [0-9]+ spp).*/\1/p' "$base.log")"
        done
    done
    for solver in "${solvers[@]}"; do
        args+=("$solver" "$work/$scene-$solver-1.exr" "$work/$scene-$solver-2.exr")
    done
    echo "== $scene"
    "$agreement" -g "$grid" "${args[@]}"
done
