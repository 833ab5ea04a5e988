#!/usr/bin/env bash
# Installs what is missing, builds the trainer and every other program an install needs
# (Release, in build-release/, so that `cmake --install build-release` works) and starts the trainer.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build-release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVEL_BENCH=OFF >/dev/null
cmake --build "$root/build-release" --target quorvel-programs
cd "$root/examples"   # the load-file page starts in the current folder: the example files
exec "$root/build-release/app/Quorvel-lite" "$@"
