"""Reads the language library through Python's ctypes, an ABI client independent of
the C++ code: prints the native name of language 2, the result of a cut-short copy and
the key count, one per line."""

import ctypes
import sys

library = ctypes.CDLL(sys.argv[1])
field = library.VelmoraLanguageField
field.restype = ctypes.c_int32
field.argtypes = [ctypes.c_int32, ctypes.c_int32, ctypes.POINTER(ctypes.c_uint16), ctypes.c_int32]

size = field(2, 2, None, 0)
buffer = (ctypes.c_uint16 * size)()
assert field(2, 2, buffer, size) == size
print(bytes(buffer)[: 2 * (size - 1)].decode("utf-16-le"))

short = (ctypes.c_uint16 * 8)(*([0x7777] * 8))
result = field(2, 2, short, 5)
print(result, bytes(short)[:8].decode("utf-16-le"), short[4], short[5])

library.VelmoraLanguageMessageCount.restype = ctypes.c_int32
library.VelmoraLanguageMessageCount.argtypes = [ctypes.c_int32]
print(library.VelmoraLanguageMessageCount(5) == library.VelmoraLanguageMessageCount(0) > 0)
