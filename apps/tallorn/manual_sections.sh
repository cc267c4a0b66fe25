#!/bin/sh
# Writes the sections of the tallorn manual page that help2man cannot find in `tallorn --help`:
# the options of each subcommand, from `tallorn help SUBCOMMAND`.
#   manual_sections.sh TALLORN OUTPUT
set -eu
tallorn=$1
{
    for sub in run report fit yield; do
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
} > "$2"
