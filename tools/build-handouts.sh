#!/usr/bin/env bash
# Builds what is handed out: the web page's site (build/web/site/) and its zip
# (build/web/records-web.zip), and the Windows programs' zip
# (build/windows/records-VERSION-win32.zip), then prints where each is. CI runs
# it, and so does the publishing workflow, which puts the site on GitHub Pages
# and, for a tag, both zips on its release. Needs what
# tools/install-packages.sh installs.
set -euo pipefail
cd "$(dirname "$0")/.."

# The Windows zip's version: RECORDS_VERSION where it is given (the publishing
# workflow gives a tag's), else CMakeLists.txt's own. Configured first, as a
# workflow preset takes no cache variable, and kept in the cache for the
# workflow's own configure; a zip of another version is removed.
if [ -n "${RECORDS_VERSION:-}" ]; then
    version=(-DRECORDS_VERSION="$RECORDS_VERSION")
else
    version=(-URECORDS_VERSION)
fi
rm -f build/windows/records-*-win32.zip
cmake --preset windows "${version[@]}" > /dev/null
cmake --workflow --preset windows
cmake --workflow --preset web

shopt -s nullglob
windows=(build/windows/records-*-win32.zip)
if [ -n "${RECORDS_VERSION:-}" ] && [ "${windows[*]}" != "build/windows/records-$RECORDS_VERSION-win32.zip" ]; then
    echo "build-handouts: ${windows[*]:-no zip} in build/windows/, not records-$RECORDS_VERSION-win32.zip" >&2
    exit 1
fi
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
