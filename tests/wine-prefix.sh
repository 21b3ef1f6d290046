#!/bin/sh
# Makes the private Wine prefix that the Windows tests run in, and waits until
# Wine's server has finished with it.
set -e
"$1" -i
wineserver -w
