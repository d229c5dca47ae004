#!/usr/bin/env bash
# The world's frame cost in each played level: the headless player on the
# game's data folder with the world-view fixture, pinned to two cores, at
# 640x480 and 1280x720. Each run prints the main thread's processor time per
# frame and, apart, that of the graphics driver's rasteriser threads, over
# a fixed number of frames once the character stands in the level; the
# budget is a 16.7 ms frame at 640x480.
#   Benchmarks/GameWorld/world-frames.sh BUILD_FOLDER [FRAMES] [CORES]
set -euo pipefail
build=${1:?the build folder}
frames=${2:-300}
cores=${3:-0,1}
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/tools/DataFolderWriter/write-data-folder" "$work/bundle" --content "$root/Content" \
  --content "$root/Scripts/Tests/WorldContent" "$build/Managed/VantuEngine.dll" "$build/Managed/GameScripts.dll" \
  "$build/Managed/GameScriptsTests.dll"
# Every frame advances time by the same step, so each run plays the same.
echo "rate 60" > "$work/rate.txt"
for level in meadow outpost arena; do
  for size in "640 480" "1280 720"; do
    read -r width height <<< "$size"
    rm -rf "$work/home" && mkdir -p "$work/home"
    env -u XDG_CONFIG_HOME HOME="$work/home" MESA_SHADER_CACHE_DISABLE=true VANTU_WORLD_LEVEL=$level \
      VANTU_WORLD_MEASURE=$frames taskset -c "$cores" "$build/Classes/player" --data "$work/bundle" --headless \
      --frames $((frames + 400)) --width "$width" --height "$height" --input-script "$work/rate.txt" 2>&1 |
      grep -a "^World frame: " || echo "World frame: $level ${width}x${height}: no measurement"
  done
done
