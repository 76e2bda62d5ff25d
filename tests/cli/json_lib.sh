# Sourced by the --json cases of tests/cli: check runs a command with its standard output in
# out.json and prints its exit code; shape checks out.json with json_check.py. Exits 77 (skipped)
# where there is no python3.
command -v python3 >/dev/null || exit 77
check() {
    "$@" >out.json
    echo "rc $?"
}
shape() {
    python3 "$(dirname "${BASH_SOURCE[0]}")/json_check.py" "$@" <out.json
}
