#!/usr/bin/env bash
# Builds what is handed out: the web page's site (build/web/site/) and its zip
# (build/web/records-web.zip), and the Windows programs' zip
# (build/windows/records-VERSION-win32.zip), then prints where each is. CI runs
# it, and so does the publishing workflow, which puts the site on GitHub Pages
# and, for a tag, both zips on its release. Needs what
# tools/install-packages.sh installs.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --workflow --preset windows
cmake --workflow --preset web

shopt -s nullglob
windows=(build/windows/records-*-win32.zip)
if [ "${#windows[@]}" != 1 ]; then
    echo "build-handouts: ${#windows[@]} Windows zips in build/windows/, not one" >&2
    exit 1
fi
for made in build/web/site/index.html build/web/site/clang/files.json build/web/records-web.zip "${windows[0]}"; do
    if [ ! -s "$made" ]; then
        echo "build-handouts: $made was not made" >&2
        exit 1
    fi
done
printf '%s\n' build/web/site/ build/web/records-web.zip "${windows[0]}"
