#!/usr/bin/env bash
# Copies a scene file for a bench run, putting the mesh inputs of scenes written with the older
# words into today's: "normals" "asIs" is "smooth", "terminator" "off" is "geometric" and "on" is
# "smooth" (the peer Cornell box is written so). Without it each mesh reports an error and the
# render ends with a failure status that the benches would take for a failed run.
#
# Usage: bench/copy_scene.sh SOURCE DEST
set -euo pipefail
(($# == 2)) || { sed -n '2,7p' "$0"; exit 2; }
sed -E -e 's/^(\s*\.normals\s*=\s*)"asIs";/\1"smooth";/' \
    -e 's/^(\s*\.terminator\s*=\s*)"off";/\1"geometric";/' \
    -e 's/^(\s*\.terminator\s*=\s*)"on";/\1"smooth";/' "$1" >"$2"
