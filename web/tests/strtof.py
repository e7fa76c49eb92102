"""Each line of standard input read by the C library's strtof, written back as the
float's bits (8 hex digits), one line each: what the web tests hold the package's
parseFloat32 to."""
import ctypes
import struct
import sys

libc = ctypes.CDLL(None)
libc.strtof.restype = ctypes.c_float
libc.strtof.argtypes = [ctypes.c_char_p, ctypes.POINTER(ctypes.c_char_p)]
out = []
for line in sys.stdin.buffer.read().split(b"\n")[:-1]:
    out.append("%08x" % struct.unpack("<I", struct.pack("<f", libc.strtof(line, None)))[0])
sys.stdout.write("".join(s + "\n" for s in out))
