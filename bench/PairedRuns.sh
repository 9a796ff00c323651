# Helpers of the scripts that time a stage against its yardstick in paired runs (sourced; not a
# benchmark itself, so it stands outside the area folders that scripts/bench runs).

# The middle one of the values (the upper middle of an even count).
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# The first value divided by the second.
quotient() { awk -v a="$1" -v b="$2" 'BEGIN { print a / b }'; }

# Microseconds of one run of the command (its output discarded), into the variable named first.
# The clock is read by the shell itself: starting `date` to read it costs as much as a short run
# of the tools on a virtual machine, and that constant would draw every ratio toward 1. A
# failing command ends the script.
time_us_into() {
  local -n elapsed_us=$1
  shift
  local start=${EPOCHREALTIME/./} end
  "$@" >/dev/null 2>&1 || { echo "$(basename "$0"): failed: $*" >&2; exit 1; }
  end=${EPOCHREALTIME/./}
  elapsed_us=$((end - start))
}

# Whether run number $1 of a pair starts with the yardstick: alternating the order spares the
# ratio a bias towards whichever runs second (memory its partner just gave back is quicker to
# take again than memory the kernel has to find and clear).
yardstick_first() { (($1 % 2 == 1)); }
