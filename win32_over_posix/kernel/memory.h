// Kernel global-memory calls, over an allocator of our own.
//
// As on Windows, a fixed object's handle is its address and keeps no lock
// count; a moveable object has a handle of its own, a lock count, and bytes
// that may move while it is unlocked. A reallocation moves an object only when
// it may: with GMEM_MOVEABLE in the flags, or for an unlocked moveable object.
// Otherwise it is resized where it lies (shrinking, or growing within the
// room it already takes up) or refused with the object left whole. Objects of
// 2 GiB or more are refused, as a 32-bit process could never have them. An
// unlocked moveable object reallocated to 0 bytes with GMEM_MOVEABLE is
// discarded (one allocated with 0 bytes is born so): its handle stays, but
// it cannot be locked (ERROR_DISCARDED) until a reallocation gives it bytes
// again. As on Windows there are at most 65,536 moveable objects and a lock
// count stops at 255. Nothing is discarded for want of memory:
// GMEM_DISCARDABLE is taken at an allocation and with GMEM_MODIFY, and
// changes nothing.
#pragma once

#include "win32_over_posix/types.h"

#define GMEM_FIXED 0x0000u
#define GMEM_MOVEABLE 0x0002u
#define GMEM_ZEROINIT 0x0040u
#define GMEM_MODIFY 0x0080u
#define GMEM_DISCARDABLE 0x0100u
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)

// A new object of `size` bytes (zero with GMEM_ZEROINIT; a fixed one of 0
// bytes has 1), or null: ERROR_NOT_ENOUGH_MEMORY also for a moveable one
// past the 65,536th.
HGLOBAL GlobalAlloc(UINT flags, SIZE_T size);
// The object's bytes (a moveable one counts one lock more, up to 255), or
// null.
LPVOID GlobalLock(HGLOBAL object);
// Moveable: nonzero while locks remain; FALSE once unlocked, or with
// ERROR_NOT_LOCKED when it was not locked. Anything else but null is taken
// for a fixed object: TRUE.
BOOL GlobalUnlock(HGLOBAL object);
// The object's handle after the resize (a moved fixed object has a new one),
// or null with the object unchanged. GMEM_ZEROINIT zeroes the added bytes.
// With GMEM_MODIFY the size is not looked at: GMEM_MOVEABLE makes a fixed
// object moveable (a new handle), anything else changes nothing. Without
// it, GMEM_DISCARDABLE is ERROR_INVALID_PARAMETER, and so is 0 bytes for a
// moveable object without GMEM_MOVEABLE; a locked one is not given 0 bytes.
HGLOBAL GlobalReAlloc(HGLOBAL object, SIZE_T size, UINT flags);
// Null when freed; the handle itself when it names no live object.
HGLOBAL GlobalFree(HGLOBAL object);
// The size last asked for; 0 for a handle that names no live object.
SIZE_T GlobalSize(HGLOBAL object);
