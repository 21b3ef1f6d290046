#!/bin/sh
# Makes the private Wine prefix that the Windows tests run in, and waits until
# Wine's server has finished with it. wineboot -k ends the helper processes that
# the first boot leaves running, which would keep the server up for seconds.
set -e
"$1" -i
"$1" -k
wineserver -w
