#!/bin/sh
# Writes the sections of the tallorn manual page that help2man cannot find in `tallorn --help`:
# the options of each subcommand, from `tallorn help SUBCOMMAND`, then each page of the manual in
# docs/ (the same text as the pages), converted by pandoc (Debian pandoc) where it is installed.
#   manual_sections.sh TALLORN OUTPUT [PAGE.md ...]
set -eu
tallorn=$1
output=$2
shift 2
{
    for sub in run report fit yield regional; do
        printf '[%s]\n' "$(printf 'tallorn %s' "$sub" | tr '[:lower:]' '[:upper:]')"
        printf '.nf\n'
        "$tallorn" help "$sub" | sed 's/\\/\\\\/g; s/^\./\\\&./'
        printf '.fi\n\n'
    done
    # tallorn section runs tallorn-section, built where GDAL is installed.
    if "$tallorn" section --help >/dev/null 2>&1; then
        for sub in cut extend import; do
            printf '[%s]\n' "$(printf 'tallorn section %s' "$sub" | tr '[:lower:]' '[:upper:]')"
            printf '.nf\n'
            "$tallorn" section "$sub" --help | sed 's/\\/\\\\/g; s/^\./\\\&./'
            printf '.fi\n\n'
        done
    fi
    # A page's first line is its title, the section's name; its own headings become subsections.
    if command -v pandoc >/dev/null 2>&1; then
        for page in "$@"; do
            printf '[%s]\n' "$(head -n 1 "$page" | sed 's/^# *//' | tr '[:lower:]' '[:upper:]')"
            tail -n +2 "$page" | pandoc --from gfm --to man
            printf '\n'
        done
    fi
} > "$output"
