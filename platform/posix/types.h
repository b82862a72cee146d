// Win32 base types with their Win32 widths (DWORD and LONG are 32 bits).
#pragma once

#include <stdint.h>

#define WINAPI
#define CALLBACK
#define APIENTRY

typedef int BOOL;
typedef unsigned char BYTE;
// One byte wide, unlike the int-sized BOOL, so pointers to the two are not interchangeable.
typedef BYTE BOOLEAN;
typedef uint16_t WORD;
typedef uint32_t DWORD;
// Not a plain long, which is 64 bits wide on LP64 systems.
typedef int32_t LONG;
typedef uint32_t UINT;
typedef uintptr_t SIZE_T;
typedef char CHAR;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef DWORD* LPDWORD;
typedef LONG* PLONG;

typedef void* HANDLE;
typedef HANDLE HINSTANCE;
typedef HANDLE HMODULE;
typedef HANDLE HGLOBAL;

#define TRUE 1
#define FALSE 0
#define MAX_PATH 260
#define INFINITE 0xFFFFFFFFu

// All bits set rather than null, so a null test does not catch it.
#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)

typedef struct _SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

// Declared without a body: pointers can be passed, but nothing here can create one.
typedef struct _OVERLAPPED OVERLAPPED, *LPOVERLAPPED;
