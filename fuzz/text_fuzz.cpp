// Fuzz target: the text operations that are faster than their plain steps,
// held against those steps (tests/text_reference.h) on arbitrary input:
// the replace-all in moveable blocks and in fixed blocks whose growth the
// platform refuses past their room, the two buffer searches, FindString,
// CopyField, GetOption and CollapseParentRefs under code pages 932 and 1252.
// Every buffer is allocated to its exact size, so that the sanitizers see
// any read or write past it. The plain replace-all must end within one
// replacement per byte of the text.
//
// Input: a byte of choices, the quote byte, the lengths of the old and new
// texts (low bits), those texts, then the text.
#include "patchlib/files/global_block.h"
#include "tests/text_reference.h"
#include "patchlib/text/scanning.h"
#include "patchlib/text/substrings.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

void Check(bool condition, const char* what) {
  if (condition) return;
  fprintf(stderr, "text_fuzz: %s\n", what);
  abort();
}

// A heap copy of exactly the text and its terminator.
struct Exact {
  explicit Exact(const std::string& text) : bytes(text.size() + 1) {
    memcpy(bytes.data(), text.c_str(), text.size() + 1);
  }
  char* get() { return bytes.data(); }
  std::vector<char> bytes;
};

std::string Text(const GlobalBlock& block, int length) {
  return std::string(reinterpret_cast<const char*>(block.data), length);
}

void FuzzReplace(const std::string& text, const char* oldText, const char* newText, char quote,
                 UINT flags, DWORD room) {
  GlobalBlock fast{}, plain{};
  Check(BlockAlloc(&fast, flags, room) && BlockAlloc(&plain, flags, room), "allocation");
  // The blocks are exactly as long as the text when it fills them (a
  // moveable block resized to nothing would be discarded).
  if (room == text.size() && room > 0) {
    BlockResize(&fast, room);
    BlockResize(&plain, room);
  }
  memcpy(fast.data, text.data(), text.size());
  memcpy(plain.data, text.data(), text.size());
  int length = static_cast<int>(text.size());
  long long steps = 0;
  int expected =
      ReferenceReplaceAllInBlock(&plain, length, oldText, newText, quote, length + 1LL, &steps);
  Check(steps <= length, "the plain replace-all ran on past one step per byte");
  int result = ReplaceAllInBlock(&fast, length, oldText, newText, quote);
  Check(result == expected, "replace-all length");
  Check(Text(fast, result) == Text(plain, result), "replace-all text");
  Check(BlockSize(fast) == BlockSize(plain), "replace-all block size");
  BlockFree(&fast);
  BlockFree(&plain);
}

void FuzzSearches(const std::string& text, const char* pattern, char quote, DWORD count) {
  Exact buffer(text);
  if (count > text.size()) count = static_cast<DWORD>(text.size());
  DWORD fast = count, plain = count;
  Check(FindInBuffer(buffer.get(), pattern, &fast) ==
            ReferenceFindInBuffer(buffer.get(), pattern, &plain) && fast == plain,
        "FindInBuffer");
  fast = plain = count;
  Check(FindUnquoted(buffer.get(), pattern, &fast, quote) ==
            ReferenceFindUnquoted(buffer.get(), pattern, &plain, quote) && fast == plain,
        "FindUnquoted");
  Check(FindString(buffer.get(), pattern) == ReferenceFindString(buffer.get(), pattern),
        "FindString");
}

void FuzzFields(const std::string& text, const char* delimiters, char quote) {
  Exact source(text);
  size_t room = strlen(source.get()) + 1;
  std::vector<char> fast(room), plain(room);
  Check(CopyField(source.get(), fast.data(), delimiters, quote) ==
            ReferenceCopyField(source.get(), plain.data(), delimiters, quote) &&
            strcmp(fast.data(), plain.data()) == 0,
        "CopyField");
  for (char letter : {'\0', quote}) {
    Check(GetOption(source.get(), letter, fast.data()) ==
              ReferenceGetOption(source.get(), letter, plain.data()) &&
              strcmp(fast.data(), plain.data()) == 0,
          "GetOption");
  }
}

void FuzzCollapse(const std::string& text, int codePage) {
  _setmbcp(codePage);
  Exact fast(text), plain(text);
  for (int round = 0; round < 4; ++round) {
    int changed = CollapseParentRefs(fast.get());
    Check(changed == ReferenceCollapseParentRefs(plain.get()) &&
              strcmp(fast.get(), plain.get()) == 0,
          "CollapseParentRefs");
    if (!changed) break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  uint8_t choices = data[0];
  char quote = static_cast<char>(data[1]);
  size_t oldLength = data[2] & 7, newLength = data[3] & 15;
  size_t at = 4;
  if (size - at < oldLength + newLength) return 0;
  std::string oldText(reinterpret_cast<const char*>(data + at), oldLength);
  std::string newText(reinterpret_cast<const char*>(data + at + oldLength), newLength);
  at += oldLength + newLength;
  std::string text(reinterpret_cast<const char*>(data + at), size - at);

  // Fixed blocks grow only within the room they were given: exactly the
  // text, or up to 63 bytes more.
  DWORD room = static_cast<DWORD>(text.size()) + ((choices & 1) ? (data[2] >> 3) * 2 : 0);
  FuzzReplace(text, oldText.c_str(), newText.c_str(), quote,
              (choices & 2) ? GHND : GMEM_ZEROINIT, room);
  FuzzSearches(text, oldText.c_str(), quote, (choices >> 2) * 4);
  FuzzFields(text, newText.c_str(), quote);
  FuzzCollapse(text, (choices & 0x80) ? 932 : 1252);
  return 0;
}
