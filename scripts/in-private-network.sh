#!/usr/bin/env bash
# Runs a command in a network namespace of its own, where the pipe's fixed name is free: no running
# server or other test run can take the name from it, nor it from them. Where no namespace can be
# made, says so and runs the command as it is.
#   scripts/in-private-network.sh COMMAND [ARGUMENT...]
# The command sees TAVREL_PRIVATE_NETWORK=1 either way, so a script that runs itself through
# this one knows not to do it again.
set -euo pipefail

for isolate in "unshare --net" "unshare --net --map-root-user"; do
    read -ra command <<<"$isolate"
    if "${command[@]}" true 2>/dev/null; then
        TAVREL_PRIVATE_NETWORK=1 exec "${command[@]}" "$@"
    fi
done
echo "$(basename "$1" .sh): no private network namespace here; nothing else may hold the pipe's name" >&2
TAVREL_PRIVATE_NETWORK=1 exec "$@"
