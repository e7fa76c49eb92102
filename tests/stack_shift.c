/* Calls an export with the stack pointer at a chosen offset mod 16, as a 32-bit host
 * that keeps only 4-byte alignment does (code built with -mpreferred-stack-boundary=2,
 * as this file is, or a JIT). The offset is set in assembly so that each of the four is
 * met exactly, whatever the compiler does around the call. */
#include "stack_shift.h"

#define STR2(x) #x
#define STR(x) STR2(x)
#define SYM STR(__USER_LABEL_PREFIX__) "arcuv_call_shifted"

/* uint32_t arcuv_call_shifted(fn, args, nargs, offset, fret): copies nargs 4-byte slots
 * to a stack whose pointer is offset (0, 4, 8 or 12) past a 16-byte boundary at the call,
 * calls fn, stores a float result from st(0) into fret when it is not null and returns
 * eax (a truth value in its low byte). */
__asm__(
    ".text\n"
    ".globl " SYM "\n"
    SYM ":\n"
    "  pushl %ebp\n"
    "  movl %esp, %ebp\n"
    "  pushl %esi\n"
    "  pushl %edi\n"
    "  movl 12(%ebp), %esi\n"
    "  movl 16(%ebp), %ecx\n"
    "  leal -64(%esp), %edi\n"
    "  andl $-16, %edi\n"
    "  addl 20(%ebp), %edi\n"
    "  xorl %edx, %edx\n"
    "1:\n"
    "  cmpl %ecx, %edx\n"
    "  jge 2f\n"
    "  movl (%esi,%edx,4), %eax\n"
    "  movl %eax, (%edi,%edx,4)\n"
    "  incl %edx\n"
    "  jmp 1b\n"
    "2:\n"
    "  movl %edi, %esp\n"
    "  call *8(%ebp)\n"
    "  movl 24(%ebp), %ecx\n"
    "  testl %ecx, %ecx\n"
    "  jz 3f\n"
    "  fstps (%ecx)\n"
    "3:\n"
    "  leal -8(%ebp), %esp\n"
    "  popl %edi\n"
    "  popl %esi\n"
    "  popl %ebp\n"
    "  ret\n");
