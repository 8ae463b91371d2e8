#!/usr/bin/env bash
# shellcheck source-path=SCRIPTDIR
# on-x-display.sh COMMAND...: runs COMMAND on a virtual X server of its own (the first free
# display of KALVORO_DISPLAYS), without a window manager; the server ends with it.
set -euo pipefail
source "$(dirname "$0")/x11-session.sh"
deadline 110
start_x_server
"$@"
