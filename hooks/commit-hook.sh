#!/bin/sh
# Pre-tool hook of a coding agent (before a shell command). Hands the command to the gate program
# of the project, which refuses a command that would commit without the pre-commit gate or switch
# the gate off, and any it cannot show to be safe.
#
# Usage: commit-hook.sh <agent id>, the agent's hook event as JSON on standard input. Output: in
# the agent's style (exit status 2 and a message on standard error to refuse; a JSON decision on
# standard output for agents that read one). A project without .tidewall/config.toml is left alone.

case $0 in
  */*) here=${0%/*} ;;
  *) here=. ;;
esac
. "$here/hook-lib.sh"
tw_hook pre-tool "${1:-claude}"
