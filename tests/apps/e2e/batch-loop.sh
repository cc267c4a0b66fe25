#!/bin/sh
# A batch of section folders run from a shell loop that reads the folder names from its list on
# standard input: a run whose discharge falls outside the rating curve must neither wait nor
# read that list, so the loop runs every folder and reads every line of its list intact.
#   batch-loop.sh PATH_TO_TALLORN_V3 FIXTURES_DIR
set -eu
program=$1
fixtures=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/tallorn-batch-XXXXXX")
trap 'rm -rf "$work"' EXIT

mkdir "$work/beyond" "$work/flatbed"
cp "$fixtures/beyond-rating-curve/"* "$work/beyond/"
cp "$fixtures/flatbed-mpm/"* "$work/flatbed/"
# The folder out of the rating curve first, so that a run that read its standard input would
# swallow the lines after its own.
printf '%s\n' "$work/beyond" "$work/flatbed" "$work/beyond" > "$work/list.txt"

cd "$work"
while read -r d; do
    printf '%s\n' "$d" >> "$work/seen.txt"
    (cd "$d" && "$program" > out.txt 2> err.txt) || true
done < list.txt

fail=0
if ! cmp -s "$work/list.txt" "$work/seen.txt"; then
    echo "the loop did not read its list intact:"; cat "$work/seen.txt"; fail=1
fi
for d in beyond flatbed; do
    for f in ratingCurve.cvs hydVar.txt Bedload-Output.txt; do
        [ -f "$work/$d/$f" ] || { echo "$d: no $f"; fail=1; }
    done
done
grep -q 'Discharge is out of rating curve' "$work/beyond/out.txt" ||
    { echo "beyond: no out-of-rating-curve lines on standard output"; fail=1; }
grep -q 'the discharge 600 m3/s lies outside the rating curve' "$work/beyond/err.txt" ||
    { echo "beyond: standard error does not name the discharge"; cat "$work/beyond/err.txt"; fail=1; }
[ -s "$work/flatbed/out.txt" ] && { echo "flatbed: standard output not empty"; fail=1; }
[ "$(wc -l < "$work/flatbed/Bedload-Output.txt")" -eq 11 ] ||
    { echo "flatbed: Bedload-Output.txt is not complete"; fail=1; }
exit $fail
