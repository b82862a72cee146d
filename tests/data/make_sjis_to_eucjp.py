#!/usr/bin/env python3
"""Writes sjis_to_eucjp.inc: every two-byte Shift_JIS code of JIS X 0208
(lead bytes 0x81-0x9F and 0xE0-0xEF) that the C library's iconv converts
to a two-byte EUC-JP code, as {sjis bytes, euc-jp bytes} pairs, each written
first byte high. The Windows build has no iconv; it reads this table."""
import ctypes
import ctypes.util
import os

libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)
libc.iconv_open.restype = ctypes.c_void_p
libc.iconv_open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
libc.iconv.restype = ctypes.c_size_t
libc.iconv.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_char_p), ctypes.POINTER(ctypes.c_size_t),
                       ctypes.POINTER(ctypes.c_char_p), ctypes.POINTER(ctypes.c_size_t)]
libc.iconv_close.argtypes = [ctypes.c_void_p]


def convert(converter, data):
    source = ctypes.create_string_buffer(data, len(data))
    target = ctypes.create_string_buffer(8)
    source_pointer = ctypes.c_char_p(ctypes.addressof(source))
    target_pointer = ctypes.c_char_p(ctypes.addressof(target))
    source_left = ctypes.c_size_t(len(data))
    target_left = ctypes.c_size_t(8)
    libc.iconv(converter, None, None, None, None)
    done = libc.iconv(converter, ctypes.byref(source_pointer), ctypes.byref(source_left),
                      ctypes.byref(target_pointer), ctypes.byref(target_left))
    if done == ctypes.c_size_t(-1).value or source_left.value != 0:
        return None
    return target.raw[:8 - target_left.value]


def main():
    converter = libc.iconv_open(b"EUC-JP", b"SHIFT_JIS")
    if converter == ctypes.c_void_p(-1).value:
        raise SystemExit("iconv has no SHIFT_JIS to EUC-JP")
    leads = list(range(0x81, 0xA0)) + list(range(0xE0, 0xF0))
    trails = list(range(0x40, 0x7F)) + list(range(0x80, 0xFD))
    lines = []
    for lead in leads:
        for trail in trails:
            euc = convert(converter, bytes([lead, trail]))
            if euc is not None and len(euc) == 2:
                lines.append("{0x%02X%02X, 0x%02X%02X}," % (lead, trail, euc[0], euc[1]))
    libc.iconv_close(converter)
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "sjis_to_eucjp.inc"), "w") as out:
        out.write("// Made by make_sjis_to_eucjp.py from the C library's iconv; do not edit.\n")
        out.write("\n".join(lines) + "\n")
    print(len(lines), "codes")


main()
