#!/usr/bin/env bash
# Builds and starts the windowed program: ./run.sh [project.zvproj]
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
zv_install_missing

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "Zelvaton needs a graphical desktop, and no display was found (DISPLAY and WAYLAND_DISPLAY are unset)." >&2
    echo "Start it from a desktop session, or use the batch tool instead: ./build/zelvaton-cli --help" >&2
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build build --target zelvaton-cli -j"$(nproc)" >/dev/null
    exit 1
fi

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --target zelvaton zelvaton-cli -j"$(nproc)"
exec ./build/zelvaton "$@"
