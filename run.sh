#!/usr/bin/env bash
# The one run command: installs what is missing, builds the player, the
# data-folder writer and the game's scripts, writes the data folder from the
# game's content description (Content/) and starts the player.
#   ./run.sh                       a window when a display is there, else headless
#   ./run.sh --headless --frames N runs N frames without a window, then shuts down
#   ./run.sh ... --input-script FILE replays the keys, touches and text of FILE
# Every other argument goes to the player unchanged.
set -euo pipefail
cd "$(dirname "$0")"

tools/install-deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "$(nproc)" --target player write-data-folder ManagedVantuEngine ManagedGameScripts

bundle=build/player-bundle
build/tools/DataFolderWriter/write-data-folder "$bundle" --content Content build/Managed/VantuEngine.dll \
  build/Managed/GameScripts.dll
export MESA_SHADER_CACHE_DISABLE=${MESA_SHADER_CACHE_DISABLE:-true}
exec build/Classes/player --data "$bundle" "$@"
