# The scripts' argument checks, sourced before a script does any work (no
# package is installed, nothing configured or built before them): --help
# prints the script's header comment on stdout and exits 0; a fault prints
# what is wrong and the same text on stderr and exits 2.

# The header comment of the running script, without its '#'.
vx_usage() {
  sed -n '2,/^[^#]/{/^#/s/^# \{0,1\}//p}' "$0"
}

# vx_usage_error MESSAGE...: the fault, the usage, exit status 2.
vx_usage_error() {
  echo "$(basename "$0"): $*" >&2
  vx_usage >&2
  exit 2
}

# vx_help_asked ARGS...: --help or -h anywhere prints the usage and exits 0.
vx_help_asked() {
  local a
  for a in "$@"; do
    case $a in -h | --help) vx_usage; exit 0 ;; esac
  done
}

# vx_check_count NAME VALUE: VALUE must be a whole number above 0.
vx_check_count() {
  [[ $2 =~ ^[1-9][0-9]{0,5}$ ]] || vx_usage_error "$1 must be a whole number above 0, not '$2'"
}

# vx_check_jobs: VX_JOBS, when set, must be a count.
vx_check_jobs() {
  [ -z "${VX_JOBS+set}" ] || vx_check_count VX_JOBS "$VX_JOBS"
}

# vx_check_ctest_args ARGS...: the arguments a script hands to ctest. ctest
# ignores what it does not know (a bare test name runs every test), so only
# its usual options pass, each option that takes a value with one.
vx_check_ctest_args() {
  while [ $# -gt 0 ]; do
    case $1 in
      -R | -E | -L | -LE | -I | -j | -C | --tests-regex | --exclude-regex | --label-regex | \
        --label-exclude | --timeout | --repeat | --repeat-until-fail | --parallel | \
        --build-config | --output-log | -O | --test-dir)
        [ $# -ge 2 ] || vx_usage_error "$1 needs a value"
        shift 2 ;;
      -V | -VV | -N | -Q | -U | --verbose | --extra-verbose | --show-only | --quiet | \
        --output-on-failure | --rerun-failed | --stop-on-failure | --schedule-random | \
        --progress | --no-tests=error | --no-tests=ignore | -j[0-9]* | --parallel=* | \
        --timeout=* | --repeat=* | --tests-regex=* | --exclude-regex=* | --show-only=*)
        shift ;;
      -*) vx_usage_error "$1 is not a ctest option this script hands on" ;;
      *) vx_usage_error "'$1' is not an option (a test's name goes after -R)" ;;
    esac
  done
}
