#!/bin/sh
# Checks that a binary holds no fused multiply-add: on aarch64 the compiler fuses a*b+c
# into one rounding wherever contraction is allowed, which would change the last bits.
#   check_contraction.sh OBJDUMP LIB ...
set -u
objdump=$1
shift
status=0
for lib in "$@"; do
  dis=$("$objdump" -d "$lib") || { echo "FAIL: $objdump could not disassemble $lib"; status=1; continue; }
  [ -n "$(printf '%s\n' "$dis" | grep -E '^ *[0-9a-f]+:' | head -1)" ] \
    || { echo "FAIL: $objdump showed no instructions of $lib"; status=1; continue; }
  # Scalar and vector forms: fmadd fmsub fnmadd fnmsub, fmla fmls (by element too).
  fused=$(printf '%s\n' "$dis" | grep -E '[[:space:]](fn?madd|fn?msub|fmla|fmls)[[:space:]]')
  if [ -n "$fused" ]; then
    echo "FAIL: $lib holds $(printf '%s\n' "$fused" | wc -l) fused multiply-add instruction(s), e.g.:"
    printf '%s\n' "$fused" | head -5
    status=1
  else
    echo "ok: $lib: $(printf '%s\n' "$dis" | grep -cE '^ *[0-9a-f]+:') instructions, no fused multiply-add"
  fi
done
exit $status
