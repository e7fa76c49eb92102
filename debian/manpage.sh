#!/bin/sh
# arcuv(1): help2man on the command's own --help, with each command's help as a section
# of its own, written to BUILDDIR/arcuv.1.
#   manpage.sh BUILDDIR VERSION LIBDIR [EMULATOR]
# LIBDIR is the folder the installed command loads its library from; EMULATOR runs the
# built program where this machine cannot (a cross build). help2man knows its headings by
# their capitals (Usage:, Options:); the list of commands gives way to the COMMANDS
# section, where each has its usage and example.
set -eu
build=$(cd "$1" && pwd) version=$2 libdir=$3 emulator=${4:-}
library=$(sed -n 's/^library=//p' "$build/arcuv_tree.txt")
work=$build/man
mkdir -p "$work"
printf '#!/bin/sh\nexec %s "%s" "$@"\n' "$emulator" "$build/arcuv" >"$work/run"
printf '#!/bin/sh\n[ "$*" = --help ] || exec "%s" "$@"\n"%s" --help | sed -e "s/^usage:/Usage:/" -e "s/^options:/Options:/" -e "/^commands:/,/^\\$/d"\n' \
  "$work/run" "$work/run" >"$work/arcuv"
chmod +x "$work/run" "$work/arcuv"
{
  echo '[COMMANDS]'
  for cmd in $("$work/run" --help | sed -n '/^commands:/,/^$/s/^  \([a-z-]*\) .*/\1/p'); do
    echo ".SS $cmd"
    echo '.nf'
    "$work/arcuv" "$cmd" --help | sed -e 's/\\/\\e/g' -e 's/-/\\-/g' -e "s/^[.']/\\\\\&&/"
    echo '.fi'
  done
  echo '[FILES]'
  echo '.TP'
  echo "$libdir/$library.${version%%.*}"
  echo 'the library loaded when no \fB\-\-lib\fR is given'
} >"$work/commands.h2m"
help2man --no-info --section=1 --version-string="$version" \
  --name='run an export of the arcuv geometry library on numbers or a chain of UV points' \
  --include="$work/commands.h2m" --output="$build/arcuv.1" "$work/arcuv"
