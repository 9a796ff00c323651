#!/usr/bin/env bash
# Prints one line: a digest of everything the corpus sweep's verdict depends on, so that a sweep
# recorded by `make run` can stand for the corpus test's own while none of it has changed. Run from
# the tree root with the sweep program as the argument.
#
# What goes in, and why each is whole rather than a date:
# - the sweep program, bin/osx/qza and bin/osx/qzs, byte for byte (a relink that changes nothing
#   keeps the key; any rebuilt code changes it);
# - every file under tests/fixtures (programs, expected outputs and stops, companions, include
#   directories), tests/corpus (the 6502 harness, and these scripts) and support/ (libraries,
#   layouts, runtime sources, symbols), by path and content, and every entry by path, type and
#   link target, so that a file added, removed, renamed or linked elsewhere changes it too;
# - every QZC_* environment variable (the sweep's filter and backend, the compiler's debugging
#   switches, QZC_HOME where qza looks for symbols, whose support/ then goes in whole);
# - the tools the sweep starts from PATH (clang, qemu-aarch64, ar, and the linker clang picks), by
#   where they resolve, their version, size and time of change; the shared libraries the three
#   programs load; and the cross sysroot and cross gcc libraries a link takes, by a listing of
#   their files with sizes and times of change (a package upgrade rewrites them).
# Nothing else is read (the run's date and CORPUS_TAG label only the reports in doc/), as long as
# no fixture includes a file from elsewhere: such an include leaves no key (see below).
set -euo pipefail
shopt -s inherit_errexit  # a step that fails stops the key: a key over part of the inputs is none
sweep=${1:?usage: sweep-inputs-key.sh path/to/qzc_corpus_sweep}
for program in "$sweep" bin/osx/qza bin/osx/qzs; do
  [ -f "$program" ] || { echo "sweep-inputs-key: $program is missing" >&2; exit 1; }
done

# files_of DIR...: each entry by path, type and link target, then each file's content digest.
files_of() {
  find "$@" -printf '%p %y %l\n' | LC_ALL=C sort
  find -L "$@" -type f -print0 | LC_ALL=C sort -z | xargs -0 -r sha256sum
}

# An include that reached outside what is keyed would leave the key blind to it: none may be
# absolute, start at '~' or climb with "..", and an assembly include (which qza also looks up
# from the tree's root) must be found beside the file that names it. Every form that reads a file
# counts: the preprocessor's #include, #import and #use (quoted, in angle brackets or bare, with
# blanks after the '#' or not) and qza's .include in any case (quoted, in angle brackets or bare,
# after a label or a ' : ' too); a directive continued on the next line is not followed. Else
# there is no key, and the corpus is swept anew.
includes_stay_inside() {
  local file number line path assembly
  while IFS=: read -r file number line; do
    line=${line%$'\r'}
    if [[ $line =~ ^[[:blank:]]*#[[:blank:]]*(include|import|use)(.*)$ ]]; then
      path=${BASH_REMATCH[2]} assembly=""
    else
      path="" assembly=1
      shopt -s nocasematch
      if [[ $line =~ \.include([[:blank:]].*)$ ]]; then path=${BASH_REMATCH[1]%%;*}; fi
      shopt -u nocasematch
    fi
    if [[ $path == *\\ ]]; then
      echo "sweep-inputs-key: $file:$number continues an include on the next line, which the key does not follow" >&2
      return 1
    fi
    path=${path#"${path%%[![:blank:]]*}"}
    path=${path%"${path##*[![:blank:]]}"}
    if [[ $path == [\"\<]?* ]]; then path=${path:1:${#path}-2}; fi
    [ -n "$path" ] || continue  # no name: no file read (a directive of another word)
    case /$path/ in
      //* | /~* | */../*)
        echo "sweep-inputs-key: $file:$number includes '$path', outside what the key covers" >&2
        return 1 ;;
    esac
    if [ -n "$assembly" ] && [ ! -e "$(dirname "$file")/$path" ]; then
      echo "sweep-inputs-key: $file:$number includes '$path', which is not beside it" >&2
      return 1
    fi
  done < <(grep -rniE '^[[:blank:]]*#[[:blank:]]*(include|import|use)|^[[:blank:]]*([^[:blank:]:;/]+:[[:blank:]]*)?\.include[[:blank:]]|[[:blank:]]:[[:blank:]]+\.include[[:blank:]]' tests/fixtures || true)
}

# tool NAME: where NAME resolves in PATH, the file behind it and its version line.
tool() {
  local path real
  path=$(command -v "$1" 2>/dev/null) || { echo "$1 absent"; return 0; }
  real=$(readlink -f "$path")
  echo "$1 $path $(stat -L -c '%n %s %Y' "$real")"
  "$path" --version 2>&1 | head -n 1 || true
}

inputs() {
  includes_stay_inside
  echo "corpus sweep inputs, version 1"
  for program in "$sweep" bin/osx/qza bin/osx/qzs; do sha256sum <"$program"; done
  files_of tests/fixtures tests/corpus support
  # values may hold newlines: each is printed with its length
  while IFS= read -r name; do
    value=${!name}
    printf '%s %d %s\n' "$name" "${#value}" "$value"
  done < <(compgen -e | grep -E '^QZC_' | LC_ALL=C sort)
  if [ -n "${QZC_HOME:-}" ] && [ -e "$QZC_HOME/support" ]; then files_of "$QZC_HOME/support"; fi
  for name in clang qemu-aarch64 ar ld.lld; do tool "$name"; done
  if clang=$(command -v clang 2>/dev/null); then
    beside=$(dirname "$(readlink -f "$clang")")/ld.lld
    [ -e "$beside" ] && stat -L -c '%n %s %Y' "$beside"
  fi
  for program in "$sweep" bin/osx/qza bin/osx/qzs; do
    # a static program lists none
    { ldd "$program" 2>/dev/null || true; } | { grep -oE '/[^ ]+' || true; } | while read -r library; do
      stat -L -c '%n %s %Y' "$library"
    done
  done
  for dir in /usr/aarch64-linux-gnu /usr/lib/gcc-cross; do
    if [ -d "$dir" ]; then find -L "$dir" -printf '%p %y %s %T@\n' | LC_ALL=C sort; fi
  done
}

key=$(inputs | sha256sum | cut -d' ' -f1)
echo "$key"
