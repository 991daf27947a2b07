# Installs the Debian packages the build needs when any is missing. Sourced by run.sh and test.sh.
zv_packages=(cmake g++ qt6-base-dev googletest libgtest-dev libbenchmark-dev fonts-dejavu-core
             desktop-file-utils shared-mime-info)
# The optimiser's and the wall fit's library (NLopt with its C++ header).
zv_packages+=(libnlopt-cxx-dev)
# Tone bursts: sound files of a burst response.
zv_packages+=(libsndfile1-dev pkg-config)
# Qt's own texts (file dialogs, context menus, standard buttons) in Russian.
zv_packages+=(qt6-translations-l10n)
# Checksums of the placement search's shared files (zlib's CRC-32).
zv_packages+=(zlib1g-dev)
# Impulse responses: the waterfall's transforms.
zv_packages+=(libfftw3-dev)

# What test.sh needs besides: clang and its runtime libraries for the libFuzzer pass.
zv_test_packages=(clang libclang-rt-14-dev)
# Shards of a placement search run by GNU parallel in the batch tool's tests.
zv_test_packages+=(parallel)

# Installs the missing ones of zv_packages and of the packages named as arguments.
zv_install_missing() {
    local missing=()
    local p
    for p in "${zv_packages[@]}" "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing missing packages: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    "${sudo[@]}" apt-get update
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
}
