#!/usr/bin/env bash
# Renders the report of every example in a real browser (headless Chromium) and fails on a
# missing, blank or errored page.
#   tests/report/render-check.sh BUILD_DIR [OUT_DIR]
# BUILD_DIR holds cli/tallorn; the screenshots stay in OUT_DIR (default: a temporary
# directory that is removed at the end).
set -euo pipefail

build=${1:?usage: render-check.sh BUILD_DIR [OUT_DIR]}
here=$(cd "$(dirname "$0")" && pwd)
examples=$(cd "$here/../../examples" && pwd)
report=$(cd "$build" && pwd)/apps/tallorn/tallorn
[ -x "$report" ] || { echo "render-check: no executable $report" >&2; exit 1; }
browser=$(command -v chromium || command -v chromium-browser || true)
[ -n "$browser" ] || { echo "render-check: chromium is not installed (apt-get install chromium)" >&2; exit 1; }
command -v python3 >/dev/null || { echo "render-check: python3 is needed to read the screenshots" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
out=${2:-$work/shots}
mkdir -p "$out"
sandbox=()
[ "$(id -u)" -eq 0 ] && sandbox=(--no-sandbox)

# The screenshot PNG exists, is not almost one colour, and shows at least 50 px of the design
# blue (the design water surface, the run's transport curve, MPM's markers); prints what it saw.
shot_verdict() {
    python3 - "$1" <<'PY'
import struct, sys, zlib
path = sys.argv[1]
try:
    data = open(path, "rb").read()
except OSError:
    print("no screenshot"); sys.exit(1)
if data[:8] != b"\x89PNG\r\n\x1a\n":
    print("not a PNG"); sys.exit(1)
pos, idat, width = 8, b"", 0
while pos < len(data):
    length, kind = struct.unpack(">I4s", data[pos:pos + 8])
    chunk = data[pos + 8:pos + 8 + length]
    if kind == b"IHDR":
        width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", chunk)
    elif kind == b"IDAT":
        idat += chunk
    pos += 12 + length
if depth != 8 or colour not in (2, 6) or interlace:
    print("unexpected PNG format"); sys.exit(1)
bpp = 3 if colour == 2 else 4
raw = zlib.decompress(idat)
stride = width * bpp
prev = bytearray(stride)
counts = {}
for row in range(height):
    f = raw[row * (stride + 1)]
    line = bytearray(raw[row * (stride + 1) + 1:(row + 1) * (stride + 1)])
    for i in range(stride):
        a = line[i - bpp] if i >= bpp else 0
        b = prev[i]
        c = prev[i - bpp] if i >= bpp else 0
        if f == 1: line[i] = (line[i] + a) & 255
        elif f == 2: line[i] = (line[i] + b) & 255
        elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
        elif f == 4:
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    for i in range(0, stride, bpp):
        key = bytes(line[i:i + 3])
        counts[key] = counts.get(key, 0) + 1
    prev = line
total = width * height
top = max(counts.values())
blue = counts.get(bytes((0x00, 0x72, 0xB2)), 0)
print(f"{width}x{height}, {len(counts)} colours, {100 * top / total:.1f} % background, "
      f"{blue} px of the design blue")
sys.exit(0 if len(counts) >= 64 and top / total < 0.97 and blue >= 50 else 1)
PY
}

common=(--headless --disable-gpu --no-first-run --disable-background-networking
        --disable-component-update --disable-sync "${sandbox[@]}")
# render NAME PAGE PNG WIDTH,HEIGHT: the screenshot of PAGE into PNG and its DOM as the browser
# parsed it into $work/NAME.dom, each in a fresh profile; the browser's messages in
# $work/NAME.chromium.log.
render() {
    local name=$1 page=$2 png=$3 size=$4
    rm -rf "$work/profile-$name" "$work/dom-profile-$name"
    timeout 120 "$browser" "${common[@]}" --user-data-dir="$work/profile-$name" \
        --screenshot="$png" --window-size="$size" "file://$page" \
        >"$work/$name.chromium.log" 2>&1 || true
    timeout 120 "$browser" "${common[@]}" --user-data-dir="$work/dom-profile-$name" \
        --dump-dom "file://$page" >"$work/$name.dom" 2>>"$work/$name.chromium.log" || true
}

passed=0
failed=0
for example in "$examples"/*/; do
    name=$(basename "$example")
    run="$work/$name"
    mkdir -p "$run"
    cp "$example"/*.dat "$run"/
    if ! "$report" report "$run" >"$work/$name.stdout"; then
        echo "FAIL $name: tallorn report exited non-zero"; failed=$((failed + 1)); continue
    fi
    png="$out/$name.png"
    render "$name" "$run/report.html" "$png" 1200,2400
    # The browser's DOM holds the three figures and the design water surface: the page loaded
    # and was parsed as ours, not replaced by an error page.
    figures=$(grep -o '<svg' "$work/$name.dom" | wc -l || true)
    if [ "$figures" -ne 3 ] || ! grep -q 'id="design-water-surface"' "$work/$name.dom"; then
        echo "FAIL $name: the rendered page has $figures figures or lacks the design water surface"
        sed -n '1,5p' "$work/$name.chromium.log"
        failed=$((failed + 1)); continue
    fi
    # The screenshot exists, is not almost one colour, and shows the blue of the design water
    # surface and of the run's transport curve.
    if ! verdict=$(shot_verdict "$png"); then
        echo "FAIL $name: $verdict"; failed=$((failed + 1)); continue
    fi
    echo "ok   $name: $(stat -c %s "$png") bytes, $verdict"
    passed=$((passed + 1))
done
# The page of a river with gaugings and dated samples: the field data and the calibration of the
# formulas render, every panel of the calibration in the browser's DOM.
for example in "$examples"/*/; do
    [ -f "$example/gaugings.txt" ] && [ -f "$example/samples-dated.txt" ] || continue
    name=$(basename "$example")-calibration
    run="$work/$name"
    mkdir -p "$run"
    cp "$example"/*.dat "$run"/
    extra=()
    [ -f "$example/surface-grain-sizes.txt" ] && extra=(--grain-sizes "$example/surface-grain-sizes.txt")
    if ! "$report" report "$run" --gaugings "$example/gaugings.txt" \
        --samples "$example/samples-dated.txt" "${extra[@]}" >"$work/$name.stdout" 2>&1; then
        echo "FAIL $name: tallorn report exited non-zero"; failed=$((failed + 1)); continue
    fi
    png="$out/$name.png"
    render "$name" "$run/report.html" "$png" 1200,9000
    written=$(grep -o 'id="clip-calibration-' "$run/report.html" | wc -l || true)
    rendered=$(grep -o 'id="clip-calibration-' "$work/$name.dom" | wc -l || true)
    if [ "$written" -lt 2 ] || [ "$rendered" -ne "$written" ] ||
        ! grep -q 'id="calibration-scores"' "$work/$name.dom"; then
        echo "FAIL $name: $rendered of $written calibration panels rendered, or no table of scores"
        failed=$((failed + 1)); continue
    fi
    if ! verdict=$(shot_verdict "$png"); then
        echo "FAIL $name: $verdict"; failed=$((failed + 1)); continue
    fi
    echo "ok   $name: $rendered calibration panels, $verdict"
    passed=$((passed + 1))
done
echo "render-check: $passed passed, $failed failed"
[ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
