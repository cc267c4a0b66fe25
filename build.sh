#!/usr/bin/env bash
# Set-up, build and checks of Tallorn in one place.
#   ./build.sh example   installs what is missing, builds, and runs Tallorn-V3 on examples/rosebud-creek
#   ./build.sh test      installs what is missing, builds with warnings as errors and runs every test,
#                        then again under AddressSanitizer and UndefinedBehaviorSanitizer
#   ./build.sh fuzz [S]  builds the libFuzzer targets with clang and runs each for S seconds (60)
#   ./build.sh lint      checks the formatting (clang-format) and runs clang-tidy over the sources
#   ./build.sh render    renders each example's run report in headless Chromium and checks the page
# The builds run JOBS=N jobs at once (default: the CPUs this process may run on, as nproc counts).
set -euo pipefail
cd "$(dirname "$0")"
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
if ! [[ "$jobs" =~ ^[1-9][0-9]*$ ]]; then
    echo "build.sh: JOBS must be a whole number of build jobs from 1, not \"$jobs\"" >&2
    exit 2
fi

# Debian packages: what building and running the programs needs, then what the tests, the
# benchmark, the linters, the fuzzers and the Python module (with its pytest and Dask tests) add,
# with GDAL for tallorn section (its library, its programs and its Python binding, which the tests
# write their rasters with), and matplotlib for the plots of the README's module examples, which the
# tests run. The fuzzers' compiler runtime is the one of the
# installed clang (libclang-rt-<major>-dev), found once clang is there.
build_packages=(cmake make g++ libcli11-dev libhowardhinnant-date-dev libeigen3-dev)
check_packages=(help2man pandoc libcli11-dev libhowardhinnant-date-dev libeigen3-dev libgtest-dev libgmock-dev libbenchmark-dev python3 clang clang-format clang-tidy
    pybind11-dev python3-dev python3-numpy python3-pandas python3-pytest python3-dask python3-distributed
    libgdal-dev gdal-bin python3-gdal python3-matplotlib)

install_missing() {
    local missing=()
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "Missing packages: ${missing[*]}; install them with apt-get (as root) and run again." >&2
        exit 1
    fi
    echo "Installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q
    apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# The compiler-runtime package that matches the installed clang.
clang_runtime() {
    local major
    major=$(clang --version | sed -n 's/.*clang version \([0-9][0-9]*\).*/\1/p' | head -n 1)
    echo "libclang-rt-${major}-dev"
}

install_all() {
    install_missing "${build_packages[@]}" "${check_packages[@]}" "$@"
    install_missing "$(clang_runtime)"
}

build() { # preset
    cmake --preset "$1" >/dev/null
    cmake --build --preset "$1" -j "$jobs"
}

case "${1:-}" in
example)
    install_missing "${build_packages[@]}"
    cmake --preset example >/dev/null
    cmake --build --preset example -j "$jobs"
    dir=build/example-run
    rm -rf "$dir" && mkdir -p "$dir"
    cp examples/rosebud-creek/*.dat "$dir"/
    (cd "$dir" && ../example/apps/release/Tallorn-V3)
    echo "Results in $dir:"
    for f in ratingCurve.cvs hydVar.txt Bedload-Output.txt; do echo "== $f"; head -n 12 "$dir/$f"; done
    ;;
test)
    install_all
    build release
    ctest --preset release
    build sanitize
    ctest --preset sanitize
    ;;
fuzz)
    install_all
    seconds=${2:-60}
    build fuzz
    for target in build/fuzz/fuzz/fuzz_*; do
        [ -x "$target" ] || continue
        name=$(basename "$target")
        corpus=build/fuzz/corpus/$name
        mkdir -p "$corpus"
        echo "== $name for ${seconds}s"
        "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
            "$corpus" "fuzz/seeds/$name" -artifact_prefix="build/fuzz/$name-"
    done
    ;;
lint)
    install_all
    cmake --preset release >/dev/null
    git ls-files '*.cpp' '*.hpp' | xargs clang-format --dry-run --Werror
    git ls-files '*.cpp' ':!:tests/*' ':!:fuzz/*' ':!:bench/*' |
        xargs -P "$jobs" -n 1 clang-tidy -p build/release --quiet --warnings-as-errors='*'
    echo "lint: formatting and clang-tidy clean"
    ;;
render)
    install_all chromium
    build release
    bash tests/report/render-check.sh build/release
    ;;
*)
    sed -n '2,8p' "$0"
    echo "Builds run $jobs jobs at once."
    exit 2
    ;;
esac
