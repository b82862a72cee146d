/*
 * Takes the leading options off a command tail, which stays unchanged. ReadOptions goes from word
 * to word, giving each to TakeFlag or, after --undo, the next word to TakeFile. The first word
 * that is no option, a lone '-' included, starts the Listing, kept as a pointer into the tail.
 */
#include "app/options.h"

#include <string.h>

namespace {

bool IsOption(const char* word) { return word[0] == '-' && word[1] != '\0' && word[1] != ' '; }

size_t WordLength(const char* word) { return strcspn(word, " "); }

const char* NextWord(const char* word) {
  word += WordLength(word);
  while (*word == ' ') ++word;
  return word;
}

bool IsWord(const char* word, const char* option) {
  size_t length = strlen(option);
  return WordLength(word) == length && memcmp(word, option, length) == 0;
}

bool IsQuestion(const char* word) {
  return IsWord(word, "--help") || IsWord(word, "-h") || IsWord(word, "--version");
}

// FILE after --undo: up to the next blank, or in double quotes (blanks
// and all) when it opens with one. The tail behind it, or null.
const char* TakeFile(const char* word, char* path) {
  bool quoted = word[0] == '"';
  const char* start = quoted ? word + 1 : word;
  size_t length = quoted ? strcspn(start, "\"") : WordLength(word);
  // At most MAX_PATH - 1 bytes, which leaves room for the NUL.
  if (length == 0 || length >= MAX_PATH) return nullptr;
  memcpy(path, start, length);
  path[length] = '\0';
  // Without a closing quote the name runs to the tail's end, and there is no quote to step over.
  const char* end = start + length + (quoted && start[length] == '"' ? 1 : 0);
  while (*end == ' ') ++end;
  return end;
}

bool TakeFlag(const char* word, RunOptions* options) {
  if (IsWord(word, "--exact")) {
    options->exact = true;
  } else if (IsWord(word, "--dry-run")) {
    options->dryRun = true;
  } else if (IsWord(word, "--help") || IsWord(word, "-h")) {
    options->question = kAskedHelp;
  } else if (IsWord(word, "--version")) {
    // Help wins in either order: it overwrites the question, while the version is noted only where
    // none was asked.
    if (options->question == kNoQuestion) options->question = kAskedVersion;
  } else {
    return false;
  }
  return true;
}

}  // namespace

bool ReadOptions(const char* tail, bool questions, RunOptions* options, const char** bad) {
  *options = RunOptions{false, false, "", kNoQuestion, tail};
  const char* word = tail;
  while (IsOption(word) && (questions || !IsQuestion(word))) {
    *bad = word;
    const char* next = NextWord(word);
    if (IsWord(word, "--undo"))
      next = TakeFile(next, options->undoPath);
    else if (!TakeFlag(word, options))
      return false;
    // Here `*bad` still points at --undo, not at its FILE.
    if (!next) return false;
    word = next;
  }
  options->listing = word;
  return true;
}
