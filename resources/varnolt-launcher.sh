#!/bin/sh
# Starts an installed Varnolt from a folder of its own in the user's home.
# Varnolt keeps its settings (varnolt.ini) and history (History.txt) beside
# the program file it was started as; here that is a link in
# ~/.local/share/varnolt, which the user can write, next to a link to the
# help text.
set -e
bin=$(dirname "$(readlink -f "$0")")
lib=$(readlink -f "$bin/../lib/varnolt")
home="${XDG_DATA_HOME:-$HOME/.local/share}/varnolt"
mkdir -p "$home"
ln -sfn "$lib/varnolt" "$home/varnolt"
ln -sfn "$lib/varnolt.txt" "$home/varnolt.txt"
exec "$home/varnolt" "$@"
