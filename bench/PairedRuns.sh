# Helpers of the scripts that time a stage against its yardstick in paired runs (sourced; not a
# benchmark itself, so it stands outside the area folders that scripts/bench runs).

# The middle one of the values (the upper middle of an even count).
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# The first value divided by the second.
quotient() { awk -v a="$1" -v b="$2" 'BEGIN { print a / b }'; }
