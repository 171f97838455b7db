#!/bin/sh
# Post-tool hook of a coding agent (after it edited or wrote files). The gate program of the
# project gates every edited file with the configuration of its own repository and hands the
# report back to the agent when it blocks, fails, or leaves a file unchecked.
#
# Usage: edit-hook.sh <agent id>, the agent's hook event as JSON on standard input. Output: in
# the agent's style (exit status 2 and the report on standard error; a JSON decision on standard
# output for agents that read one). A project without .tidewall/config.toml is left alone.

case $0 in
  */*) here=${0%/*} ;;
  *) here=. ;;
esac
. "$here/hook-lib.sh"
tw_hook post-tool "${1:-claude}"
