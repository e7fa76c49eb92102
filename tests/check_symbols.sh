#!/bin/sh
# Checks a built binary's export table and dependencies against arcuv.def.
#   check_symbols.sh elf LIB.so DEF nm        names exported == names listed; needs only libc, libm
#   check_symbols.sh pe  LIB.dll DEF objdump  names and ordinals == listed; imports only system DLLs
set -u
kind=$1 lib=$2 def=$3 tool=$4
tmp=${TMPDIR:-/tmp}/arcuv-symbols.$$
trap 'rm -f "$tmp".*' EXIT
status=0
problem() { echo "FAIL: $lib: $*"; status=1; }

LC_ALL=C sed -n 's/^[[:space:]]*"\([^"]*\)"[[:space:]]*@\([0-9][0-9]*\).*/\2 \1/p' "$def" | LC_ALL=C sort > "$tmp.want"
[ -s "$tmp.want" ] || { echo "FAIL: no export lines in $def"; exit 1; }

case $kind in
elf)
  # Defined dynamic symbols, ordinals do not exist on ELF: compare names only.
  LC_ALL=C "$tool" -D --defined-only "$lib" | awk '{print $NF}' | sed 's/@.*//' | LC_ALL=C sort > "$tmp.got"
  cut -d' ' -f2- "$tmp.want" | LC_ALL=C sort > "$tmp.names"
  if ! cmp -s "$tmp.names" "$tmp.got"; then
    problem "exported names differ from $def (< listed, > exported):"
    diff "$tmp.names" "$tmp.got" | grep '^[<>]'
  fi
  # No allocator at all: the library never allocates.
  for sym in $(LC_ALL=C "$tool" -D --undefined-only "$lib" | awk '{print $NF}' | sed 's/@.*//'); do
    case $sym in
      malloc|calloc|realloc|free|aligned_alloc|posix_memalign|memalign|valloc|_Znw*|_Zna*|_Zdl*|_Zda*)
        problem "imports the allocator function $sym" ;;
    esac
  done
  soname=$(LC_ALL=C readelf -d "$lib" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
  case $soname in
    libarcuv64.so.[0-9]*|libarcuv32.so.[0-9]*) ;;
    *) problem "SONAME is '$soname', not libarcuv64.so.MAJOR or libarcuv32.so.MAJOR" ;;
  esac
  for dep in $(LC_ALL=C readelf -d "$lib" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
    case $dep in libc.so.6|libm.so.6) ;; *) problem "depends on $dep (only libc and libm are allowed)" ;; esac
  done
  ;;
pe)
  LC_ALL=C "$tool" -p "$lib" > "$tmp.dump"
  base=$(sed -n 's/^Ordinal Base[[:space:]]*\([0-9]*\).*/\1/p' "$tmp.dump")
  [ -n "$base" ] || problem "no export table"
  # Rows of the [Ordinal/Name Pointer] table: "[index] name", ordinal = base + index.
  awk -v base="${base:-0}" '
    /^\[Ordinal\/Name Pointer\] Table/ { on = 1; next }
    on && /^[[:space:]]*\[[[:space:]]*[0-9]+\]/ {
      line = $0; sub(/^[[:space:]]*\[[[:space:]]*/, "", line)
      idx = line; sub(/\].*/, "", idx); name = line; sub(/^[0-9]+\][[:space:]]*/, "", name)
      print base + idx, name; next }
    on { on = 0 }' "$tmp.dump" | LC_ALL=C sort > "$tmp.got"
  if ! cmp -s "$tmp.want" "$tmp.got"; then
    problem "exports (ordinal name) differ from $def (< listed, > exported):"
    diff "$tmp.want" "$tmp.got" | grep '^[<>]'
  fi
  for dll in $(sed -n 's/^[[:space:]]*DLL Name: //p' "$tmp.dump"); do
    case $(echo "$dll" | tr 'A-Z' 'a-z') in kernel32.dll|msvcrt.dll) ;; *) problem "imports $dll (only KERNEL32 and msvcrt are allowed)" ;; esac
  done
  ;;
*) echo "usage: $0 elf|pe LIB DEF TOOL"; exit 2 ;;
esac
[ $status -eq 0 ] && echo "ok: $lib exports exactly $(wc -l < "$tmp.want") listed name(s)"
exit $status
