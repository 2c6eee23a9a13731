#!/usr/bin/env bash
# The caustic example rendered by each solver at equal wall time, against a long orvane reference:
# prints the relative mean squared error (relMSE) of every render, then per solver the median over
# the rounds and its ratio to orvane's. The solvers are orvane (examples/caustic.kfa), the
# bidirectional Tiki (caustic_tiki.kfa) and path guiding (caustic_guided.kfa); each gets the same
# --time, the same threads and cores, and the order rotates from round to round, so the load of a
# shared machine falls on all alike. "scaled" is the relMSE after scaling the image to the
# reference's mean: it keeps the noise and takes out an overall brightness error, which "ratio"
# (the image's mean over the reference's) shows on its own. The wall time each render took is
# printed with it: a solver may overrun its time limit. "tiki-off" is the Tiki with its directional
# guiding (the emission guides its light paths start from) switched off, rendered by
# bench/relmse/tiki_guiding_render.cpp, beside "tiki" with it on, as every scene renders it. orvane
# draws the same sample sequences in every run, so its equal-time image shares its first samples with
# the reference and its relMSE reads low (a lower bound); the reference's own samples per pixel are
# printed (orvane's pixels stop once below their target noise, whatever the limit).
#
# Usage: bench/caustic_relmse.sh [-n ROUNDS] [-t SECONDS] [-s REF_SPP] [-r RES] [-j THREADS]
#                                [-c CPUS] [-k DIR] [-S "SOLVER..."] [-e STEM] [-R SECONDS]
#   -n ROUNDS    interleaved rounds (default 3)
#   -t SECONDS   time limit of each solver's render (default 30)
#   -s REF_SPP   samples per pixel of the orvane reference (default 8192)
#   -r RES       square resolution (default 256)
#   -j THREADS   render threads (default 8)
#   -c CPUS      cores every render is pinned to, as taskset takes them (default 8-15)
#   -k DIR       keep the images in DIR (default: a scratch folder, removed at the end)
#   -S SOLVERS   the solvers compared, of orvane, tiki, tiki-off and guided (default
#                "orvane tiki guided"); orvane's figures are the ratios' base when it is among them
#   -e STEM      another scene, as files STEM.kfa (orvane and the reference), STEM_tiki.kfa and
#                STEM_guided.kfa under the repository (default examples/caustic; e.g.
#                bench/scenes/open_caustic, which has no path-guiding file)
#   -R SECONDS   the reference is the Tiki with its guiding off, rendered for SECONDS with plain
#                random numbers for every draw (its sample table would give it the runs' own
#                samples), instead of orvane: the Tiki's runs are then read against their own
#                expectation, without the difference of the two solvers' caustics (orvane's
#                blurs it), which on the caustic example is some 40 % of the Tiki's relMSE
#                against orvane
# Builds tovra-render, tiki_guiding_render and image_relmse into build/ (or $TOVRA_BUILD_DIR) first.
set -euo pipefail

rounds=3 seconds=30 refspp=8192 res=256 threads=8 cpus=8-15 keep= chosen="orvane tiki guided"
stem=examples/caustic tikiref=
while getopts "n:t:s:r:j:c:k:S:e:R:h" o; do
    case $o in
    n) rounds=$OPTARG ;; t) seconds=$OPTARG ;; s) refspp=$OPTARG ;; r) res=$OPTARG ;;
    j) threads=$OPTARG ;; c) cpus=$OPTARG ;; k) keep=$OPTARG ;; S) chosen=$OPTARG ;; e) stem=$OPTARG ;; R) tikiref=$OPTARG ;;
    *) sed -n '17,37p' "$0"; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
(($# == 0)) || { sed -n '17,37p' "$0"; exit 2; }

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TOVRA_BUILD_DIR:-$root/build}"
cmake --build "$build" --target tovra-render tiki_guiding_render image_relmse --parallel 8 >&2
render="$build/examples/tovra-render"
relmse="$build/bench/image_relmse"

if [[ -n $keep ]]; then
    mkdir -p "$keep"
    work=$(cd "$keep" && pwd)
else
    work=$(mktemp -d /tmp/caustic_relmse.XXXXXX)
    trap 'rm -rf "$work"' EXIT
fi

# Path guiding writes debug images into the user folder: a scratch one, not the home folder.
mkdir -p "$work/user"
export TOVRA_USER_DIR="$work/user"

# The scenes are copied (a pass may save files beside its scene) with the level-based solvers'
# target level lifted and orvane's target noise at its lowest (its pixels stop once below it), so
# that the time limit, or for the reference the samples, ends every render.
read -ra solvers <<<"$chosen"
declare -A scene=([orvane]=$stem.kfa [tiki]=${stem}_tiki.kfa [tiki-off]=${stem}_tiki.kfa
                  [guided]=${stem}_guided.kfa)
declare -A program=([orvane]="$render" [tiki]="$render" [tiki-off]="$build/bench/tiki_guiding_render off"
                    [guided]="$render")
for s in "${solvers[@]}"; do
    [[ -n ${scene[$s]:-} ]] || { echo "unknown solver '$s' (orvane, tiki, tiki-off, guided)" >&2; exit 2; }
done
for s in "${solvers[@]}"; do
    sed -E -e 's/^  \.targetLevel = [0-9]+u;/  .targetLevel = 100u;/' \
        -e 's/^  \.solver = "orvane";/&\n  .targetNoise = 1u;/' "$root/${scene[$s]}" >"$work/$s.kfa"
done

# The samples per pixel a render reached, from its log ("-" when the solver does not say).
spp() { sed -nE 's/^Rendered ([0-9]+) spp.*/\1/p' "$1.log" | grep . || echo -; }

# Renders scene $1 to image $2 by program $3 (a command with its first words) with the further
# options; prints the wall seconds it took.
one() {
    local kfa=$1 exr=$2 by
    read -ra by <<<"$3"
    shift 3
    local t0 t1
    t0=$(date +%s.%N)
    taskset -c "$cpus" "${by[@]}" "$kfa" -o "$exr" --threads "$threads" --resolution "${res}x$res" "$@" \
        >"$exr.log" 2>&1 || { echo "render failed ($kfa), see $exr.log:" >&2; tail -5 "$exr.log" >&2; exit 1; }
    t1=$(date +%s.%N)
    awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.1f", b - a }'
}

if [[ -n $tikiref ]]; then
    refname="the Tiki, guiding off, $tikiref s"
else
    refname="orvane $refspp spp"
fi
echo "$(basename "$stem") ${res}x$res, $seconds s per render, $threads threads on cores $cpus, $rounds rounds;" \
    "reference $refname; load $(cut -d' ' -f1-3 /proc/loadavg)"
if [[ -n $tikiref ]]; then
    sed -E -e 's/^  \.targetLevel = [0-9]+u;/  .targetLevel = 100u;/' "$root/${stem}_tiki.kfa" >"$work/reference.kfa"
    reftime=$(one "$work/reference.kfa" "$work/reference.exr" "${program[tiki-off]} random" --time "$tikiref" \
        --spp 99999)
else
    sed -E -e 's/^  \.targetLevel = [0-9]+u;/  .targetLevel = 100u;/' \
        -e 's/^  \.solver = "orvane";/&\n  .targetNoise = 1u;/' "$root/$stem.kfa" >"$work/reference.kfa"
    reftime=$(one "$work/reference.kfa" "$work/reference.exr" "$render" --spp "$refspp")
fi
echo "reference: $reftime s, $(spp "$work/reference.exr") spp"

: >"$work/results"
for ((r = 1; r <= rounds; ++r)); do
    # Rotate the order: each solver goes first, second and last in turn.
    order=()
    for ((i = 0; i < ${#solvers[@]}; ++i)); do order+=("${solvers[(i + r - 1) % ${#solvers[@]}]}"); done
    for s in "${order[@]}"; do
        exr="$work/$s-$r.exr"
        # The samples limit is lifted as far as the command takes it.
        wall=$(one "$work/$s.kfa" "$exr" "${program[$s]}" --time "$seconds" --spp 99999)
        read -r _ rel _ scaled _ ratio _ < <("$relmse" "$work/reference.exr" "$exr")
        printf "round %d  %-8s %6s s %5s spp  relmse %-12s scaled %-12s ratio %s\n" "$r" "$s" "$wall" \
            "$(spp "$exr")" "$rel" "$scaled" "$ratio"
        echo "$s $rel $scaled $ratio $wall" >>"$work/results"
    done
done

# Medians per solver (the upper one of an even count); "inf" and "-" (a black image has no scaled
# figure) sort last.
median() {
    awk -v s="$1" -v f="$2" '$1 == s { print $f }' "$work/results" |
        sed 's/^-$/inf/' | sort -g | awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : v[NR / 2 + 1] }'
}
echo "medians over $rounds rounds (ratio to orvane in brackets):"
o_rel=$(median orvane 2) o_scaled=$(median orvane 3)
for s in "${solvers[@]}"; do
    rel=$(median "$s" 2) scaled=$(median "$s" 3) ratio=$(median "$s" 4) wall=$(median "$s" 5)
    awk -v s="$s" -v rel="$rel" -v sc="$scaled" -v ra="$ratio" -v w="$wall" -v orel="$o_rel" -v osc="$o_scaled" '
        function q(a, b) { return (a == "inf" || b == "inf" || b + 0 == 0) ? "n/a" : sprintf("%.3g", a / b) }
        BEGIN { printf "%-8s relmse %-10s (%s)  scaled %-10s (%s)  mean ratio %s  wall %s s\n",
                       s, rel, q(rel, orel), sc, q(sc, osc), ra, w }'
done
