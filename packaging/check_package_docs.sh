#!/bin/sh
# Checks that what the documentation says of the package is what the package built holds: the
# README's Depends, Recommends and Suggests lines are the package's own, and the package's
# Description names every command of the novex-log it carries. Run by `make check-deb`.
# Usage: check_package_docs.sh PACKAGE.deb README.md
set -eu
deb=$1
readme=$2
status=0

# The README holds the lines as `dpkg-deb -f PACKAGE Depends Recommends Suggests` prints them.
for field in Depends Recommends Suggests; do
    packaged="$field: $(dpkg-deb -f "$deb" "$field")"
    written=$(grep "^$field: " "$readme" || true)
    if [ "$written" != "$packaged" ]; then
        echo "$readme: the $field line differs from the package's:"
        echo "  README:  ${written:-(none)}"
        echo "  package: $packaged"
        status=1
    fi
done

# The commands as the packaged novex-log lists them under "Commands:" in its --help.
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"
commands=$("$unpacked/usr/bin/novex-log" --help |
    sed -n '/^Commands:/,/^$/s/^  \([a-z][a-z-]*\).*/\1/p')
if [ -z "$commands" ]; then
    echo "$deb: its novex-log --help lists no commands"
    exit 1
fi
description=$(dpkg-deb -f "$deb" Description)
for command in $commands; do
    if ! printf '%s\n' "$description" | grep -qw -- "$command"; then
        echo "packaging/description.txt: the package's description does not name novex-log's" \
            "command '$command'"
        status=1
    fi
done
[ "$status" = 0 ] && echo "Package documentation: the README's dependency lines and the" \
    "description's commands match the package"
exit "$status"
