#!/usr/bin/env bash
# Time to equal quality on the Cornell box (512 x 512, 8 bounces, no denoising): the orvane solver
# (one or two builds, e.g. main beside a branch) and Blender Cycles render a ladder of samples per
# pixel, interleaved step by step (the order rotates) and pinned to the same cores, so that the
# load of a shared machine falls on all alike. Each image's relMSE against its own renderer's long
# uniform reference (the two differ by one global scale) gives, per renderer, the time at which
# the relMSE reaches each target, interpolated log-log between the two ladder steps around it; the
# ratios of those times, orvane over Cycles, are printed for the wall time of the whole command
# and for its CPU time (user + system, which holds best on a shared machine).
# orvane's pixels stop by the scene's target noise or at the --spp limit, whichever comes first.
# orvane draws the same sample sequences in every run, so its image shares its first samples with
# its reference, which makes its relMSE read low by the reference's own error; Cycles' reference
# has another seed, which makes its relMSE read high by as much. Both are corrected for:
# relMSE x R / (R - N) for orvane and x R / (R + N) for Cycles, with N the image's mean and R the
# reference's samples per pixel.
#
# Usage: bench/cornell_time_to_quality.sh -r ORVANE_REF -R CYCLES_REF [-s REF_SPP] [-n ROUNDS]
#            [-c CPUS] [-t THREADS] [-b BUILD] [-a BASE_BUILD] [-u] [-o SPP,..] [-y SPP,..] [-e RELMSE,..]
#   -r, -R      the references: EXR images of the box at 512 x 512 (orvane's: a uniform render,
#               TOVRA_UNIFORM_PRODUCTION=1 tovra-render cornell.kfa -o oref.exr --spp 4096;
#               Cycles': cycles_cornell.py with a seed other than 0, its sixth argument)
#   -s REF_SPP  their samples per pixel (default 4096)
#   -n ROUNDS   interleaved rounds (default 1); the times of a step are the rounds' medians
#   -c CPUS     cores every render is pinned to, as taskset takes them (default 8-15)
#   -t THREADS  render threads (default 8)
#   -b BUILD    the build tree holding examples/tovra-render and bench/image_relmse (default build)
#   -a BASE     a second build tree whose tovra-render runs the same ladder (e.g. main's)
#   -u          also BUILD's tovra-render with uniform production (TOVRA_UNIFORM_PRODUCTION=1), as
#               "uniform": the adaptive phase judged by the time it takes to equal error
#   -o, -y      the ladders of orvane and of Cycles (defaults 4,8,12,16,24,32,48,64,96,128 and
#               4,8,16,32,64,128,256,512: both reach both default targets)
#   -e RELMSE   the targets (default 0.01,0.003)
# Needs Debian's blender and /work/shared/perf (cornell.kfa, cycles_cornell.py).
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
oref= cref= refspp=4096 rounds=1 cpus=8-15 threads=8 build="$here/build" base= uniform=
oladder=4,8,12,16,24,32,48,64,96,128 cladder=4,8,16,32,64,128,256,512 targets=0.01,0.003
peers=/work/shared/perf
while getopts "r:R:s:n:c:t:b:a:uo:y:e:h" o; do
    case $o in
    r) oref=$OPTARG ;; R) cref=$OPTARG ;; s) refspp=$OPTARG ;; n) rounds=$OPTARG ;; c) cpus=$OPTARG ;;
    t) threads=$OPTARG ;; b) build=$OPTARG ;; a) base=$OPTARG ;; u) uniform=1 ;; o) oladder=$OPTARG ;;
    y) cladder=$OPTARG ;;
    e) targets=$OPTARG ;;
    *) sed -n '17,34p' "$0"; exit 2 ;;
    esac
done
[[ -f $oref && -f $cref ]] || { echo "give both references (-r, -R)" >&2; exit 2; }
relmse="$build/bench/image_relmse"
for b in "$build" ${base:+"$base"}; do
    [[ -x $b/examples/tovra-render ]] || { echo "no $b/examples/tovra-render" >&2; exit 1; }
done
[[ -x $relmse ]] || { echo "no $relmse: ninja -C $build image_relmse" >&2; exit 1; }
command -v blender >/dev/null || { echo "blender is not installed" >&2; exit 1; }

work=$(mktemp -d /tmp/cornell_ttq.XXXXXX)
trap 'rm -rf "$work"' EXIT
"$(dirname "$0")/copy_scene.sh" "$peers/cornell.kfa" "$work/cornell.kfa"
pixels=$((512 * 512))

# The renderers: name and command prefix; orvane's take --spp, Cycles' the spp as an argument.
names=(new) renders=("$build/examples/tovra-render")
[[ -n $base ]] && names+=(base) renders+=("$base/examples/tovra-render")
[[ -n $uniform ]] && names+=(uniform) renders+=("$build/examples/tovra-render")
names+=(cycles)

# Runs one step, appending "spp wall cpu relmse" to $work/NAME.
step() {
    local name=$1 cmd=$2 spp=$3 img="$work/img.exr" mean rel env=()
    [[ $name == uniform ]] && env=(TOVRA_UNIFORM_PRODUCTION=1)
    if [[ $name == cycles ]]; then
        /usr/bin/time -f "%e %U %S" -o "$work/time" taskset -c "$cpus" blender -b --factory-startup \
            --python "$peers/cycles_cornell.py" -- "$img" "$spp" 512 "$threads" >"$work/log" 2>&1
        mean=$spp
    else
        env "${env[@]}" /usr/bin/time -f "%e %U %S" -o "$work/time" taskset -c "$cpus" "$cmd" "$work/cornell.kfa" -o "$img" \
            --spp "$spp" --threads "$threads" --resolution 512x512 >"$work/log" 2>&1
        # "Rendered 251 spp in 00:23 (...)": the mean samples per pixel.
        mean=$(sed -nE 's/^Rendered ([0-9]+) spp.*/\1/p' "$work/log" | tail -1)
    fi
    rel=$("$relmse" "$([[ $name == cycles ]] && echo "$cref" || echo "$oref")" "$img" | awk '{ print $2 }')
    awk -v n="$name" -v s="$spp" -v m="$mean" -v r="$rel" -v R="$refspp" -v t="$(cat "$work/time")" 'BEGIN {
        split(t, a, " "); c = n == "cycles" ? R / (R + m) : R / (R - m)
        printf "%s %s %s %s %.6g\n", s, m, a[1], a[2] + a[3], r * c }' >>"$work/$name"
    printf "  %-7s %5s spp (mean %5s): %7.2f s wall %7.1f s cpu  relMSE %s\n" "$name" "$spp" "$mean" \
        "$(awk '{ print $1 }' "$work/time")" "$(awk '{ print $2 + $3 }' "$work/time")" "$(tail -1 "$work/$name" | awk '{ print $5 }')"
}

echo "Cornell box 512x512, $threads threads on cores $cpus, $rounds round(s); load $(cut -d' ' -f1-3 /proc/loadavg)"
IFS=, read -r -a osteps <<<"$oladder"
IFS=, read -r -a csteps <<<"$cladder"
longest=$((${#osteps[@]} > ${#csteps[@]} ? ${#osteps[@]} : ${#csteps[@]}))
for ((r = 0; r < rounds; ++r)); do
    for ((i = 0; i < longest; ++i)); do
        # One step of every renderer, the first one rotating from step to step.
        for ((j = 0; j < ${#names[@]}; ++j)); do
            n=$(((j + i + r) % ${#names[@]}))
            name=${names[n]}
            if [[ $name == cycles ]]; then
                ((i < ${#csteps[@]})) && step cycles "" "${csteps[i]}"
            else
                ((i < ${#osteps[@]})) && step "$name" "${renders[n]}" "${osteps[i]}"
            fi
        done
    done
done

# Per renderer and step the medians over rounds, then the time at each target.
crossing() { # FILE COLUMN TARGET: seconds (column 3 wall, 4 cpu) where relMSE reaches TARGET
    sort -n -k1,1 "$1" | awk -v c="$2" -v t="$3" '
        { k = $1; n[k]++; v[k, n[k]] = $c; e[k, n[k]] = $5; if (!(k in seen)) { seen[k]; order[++m] = k } }
        function med(a, k,   i, j, x, c) { c = n[k]; for (i = 1; i <= c; ++i) x[i] = a[k, i]
            for (i = 1; i <= c; ++i) for (j = i + 1; j <= c; ++j) if (x[j] < x[i]) { y = x[i]; x[i] = x[j]; x[j] = y }
            return c % 2 ? x[(c + 1) / 2] : (x[c / 2] + x[c / 2 + 1]) / 2 }
        END { for (i = 1; i <= m; ++i) { T[i] = med(v, order[i]); E[i] = med(e, order[i]) }
              for (i = 1; i < m; ++i) if (E[i] > t && E[i + 1] <= t) {
                  f = (log(t) - log(E[i])) / (log(E[i + 1]) - log(E[i]))
                  print exp(log(T[i]) + f * (log(T[i + 1]) - log(T[i]))); exit }
              if (m > 0 && E[1] <= t) { print "<" T[1]; exit }
              print "-" }'
}
IFS=, read -r -a goals <<<"$targets"
for goal in "${goals[@]}"; do
    line="relMSE $goal:"
    declare -A wall=() cpu=()
    for name in "${names[@]}"; do
        wall[$name]=$(crossing "$work/$name" 3 "$goal") cpu[$name]=$(crossing "$work/$name" 4 "$goal")
        line+=" $name $(printf '%s' "${wall[$name]}" | awk '{ printf /^[0-9.]+$/ ? "%.2f" : "%s", $1 }') s wall"
        line+=" $(printf '%s' "${cpu[$name]}" | awk '{ printf /^[0-9.]+$/ ? "%.1f" : "%s", $1 }') s cpu;"
    done
    for name in "${names[@]}"; do
        [[ $name == cycles ]] && continue
        line+=" $name/cycles $(awk -v a="${wall[$name]}" -v b="${wall[cycles]}" 'BEGIN { if (a + 0 > 0 && b + 0 > 0) printf "%.3f", a / b; else printf "-" }') wall"
        line+=" $(awk -v a="${cpu[$name]}" -v b="${cpu[cycles]}" 'BEGIN { if (a + 0 > 0 && b + 0 > 0) printf "%.3f", a / b; else printf "-" }') cpu;"
    done
    echo "$line"
done
