#include "patchlib/text/scanning.h"

#include "patchlib/text/byte_search.h"

#include <stdint.h>
#include <string.h>

namespace {

BYTE At(const char* text, size_t i) { return static_cast<BYTE>(text[i]); }

bool UnsignedBlank(BYTE b) { return b <= 0x20; }
bool SignedBlank(BYTE b) { return b <= 0x20 || b >= 0x80; }
bool IsSwitch(BYTE b) { return b == '-' || b == '/'; }

const BYTE* Bytes(const char* text) { return reinterpret_cast<const BYTE*>(text); }

// The quote bytes of a counted range, found once each however often the
// walk asks: `next` is the first at or after every index asked so far.
struct QuoteScan {
  const BYTE* data;
  size_t count;
  BYTE quote;
  size_t next;
};

QuoteScan StartQuoteScan(const BYTE* data, size_t count, BYTE quote) {
  QuoteScan scan{data, count, quote, count};
  const void* found = count ? memchr(data, quote, count) : nullptr;
  if (found) scan.next = static_cast<const BYTE*>(found) - data;
  return scan;
}

// The first quote at or after `from` (indexes asked never go down); the
// count when there is none.
size_t NextQuote(QuoteScan* scan, size_t from) {
  if (scan->next >= from) return scan->next;
  const void* found = memchr(scan->data + from, scan->quote, scan->count - from);
  scan->next = found ? static_cast<const BYTE*>(found) - scan->data : scan->count;
  return scan->next;
}

// The first p in [from, to) where the pattern matches at data + p. Matches
// inside the count come from the fast search; only candidates that run past
// it are compared byte by byte, reading no further than the first byte that
// differs, and only when `pastCount` allows them at all.
const BYTE* FindInRange(const PatternSearch* search, const BYTE* data, size_t count, size_t from,
                        size_t to, bool pastCount) {
  if (from >= to) return nullptr;
  size_t m = search->length;
  size_t end = to - 1 + m < count ? to - 1 + m : count;
  const BYTE* hit = SearchWithin(search, data + from, data + end);
  if (hit || !pastCount) return hit;
  size_t first = count >= m && count - m + 1 > from ? count - m + 1 : from;
  for (size_t p = first; p < to; ++p) {
    if (MatchPrefix(reinterpret_cast<const char*>(data + p),
                    reinterpret_cast<const char*>(search->pattern))) {
      return data + p;
    }
  }
  return nullptr;
}

// Tests the positions from `from` on that are outside quotes, the state
// before `from` being `inside`; a quote flips the state before its own
// position is tested.
const BYTE* FindOutsideQuotes(const PatternSearch* search, QuoteScan* quotes, size_t from,
                              bool inside, bool pastCount) {
  size_t count = quotes->count;
  for (;;) {
    size_t start = inside ? NextQuote(quotes, from) : from;
    if (start >= count) return nullptr;
    size_t stop = NextQuote(quotes, inside ? start + 1 : start);
    const BYTE* hit = FindInRange(search, quotes->data, count, start, stop, pastCount);
    if (hit || stop >= count) return hit;
    from = stop + 1;
    inside = true;
  }
}

// The first p up to length - 2 where a switch byte is followed by `letter`
// or `letter` + 32, compared as 8-bit values; `length` when none.
size_t SwitchAt(const char* commandLine, size_t length, char letter) {
  BYTE upper = static_cast<BYTE>(letter), lower = static_cast<BYTE>(letter + 32);
  for (size_t p = 0; p + 1 < length; ++p) {
    BYTE next = At(commandLine, p + 1);
    if (IsSwitch(At(commandLine, p)) && (next == upper || next == lower)) return p;
  }
  return length;
}

// Copies from `from` on while below `length` and not blank (signed rule),
// terminated: where it stopped.
size_t CopyWhileNotBlank(const char* text, size_t from, size_t length, char* value) {
  size_t i = from;
  for (; i < length && !SignedBlank(At(text, i)); ++i) value[i - from] = text[i];
  value[i - from] = '\0';
  return i;
}

const char* Found(const char* buffer, const BYTE* hit, DWORD* remaining) {
  if (!hit) return nullptr;
  const char* at = reinterpret_cast<const char*>(hit);
  *remaining -= static_cast<DWORD>(at - buffer);
  return at;
}

}  // namespace

int MatchWord(const char* text, const char* word) {
  size_t i = 0;
  for (; word[i]; ++i) {
    if (text[i] != word[i]) return 0;
  }
  return SignedBlank(At(text, i));
}

int MatchPrefix(const char* text, const char* prefix) {
  for (size_t i = 0; prefix[i]; ++i) {
    if (text[i] != prefix[i]) return 0;
  }
  return 1;
}

const char* FindInBuffer(const char* buffer, const char* pattern, DWORD* remaining) {
  PatternSearch search = PreparePatternSearch(pattern, strlen(pattern));
  return Found(buffer, FindInRange(&search, Bytes(buffer), *remaining, 0, *remaining, true),
               remaining);
}

const char* FindUnquoted(const char* buffer, const char* pattern, DWORD* remaining, char quote) {
  PatternSearch search = PreparePatternSearch(pattern, strlen(pattern));
  QuoteScan quotes = StartQuoteScan(Bytes(buffer), *remaining, static_cast<BYTE>(quote));
  return Found(buffer, FindOutsideQuotes(&search, &quotes, 0, false, true), remaining);
}

int CopyToken(const char* source, char* destination) {
  int count = 0;
  for (; !UnsignedBlank(At(source, count)); ++count) destination[count] = source[count];
  destination[count] = '\0';
  return count;
}

int CopyField(const char* source, char* destination, const char* delimiters, char quote) {
  BYTE q = static_cast<BYTE>(quote);
  bool recognised = q >= 0x01 && q <= 0x7F;
  bool inside = false;
  int count = 0, copied = 0;
  for (;; ++count) {
    BYTE b = At(source, count);
    if (b == 0) break;  // the end of the text, even inside unbalanced quotes
    bool isQuote = recognised && b == q;
    if (isQuote) inside = !inside;
    if (!inside && (UnsignedBlank(b) || strchr(delimiters, b))) break;
    if (!isQuote) destination[copied++] = static_cast<char>(b);
  }
  destination[copied] = '\0';
  return count;
}

const char* SkipBlanks(const char* position, int* lineCount) {
  for (; UnsignedBlank(At(position, 0)); ++position) {
    if (*position == '\r') ++*lineCount;
  }
  return position;
}

const char* SkipField(const char* position, int* lineCount) {
  while (!UnsignedBlank(At(position, 0))) {
    if (*position++ == ',') break;
  }
  return SkipBlanks(position, lineCount);
}

const char* SkipToken(const char* position, int* lineCount) {
  while (!UnsignedBlank(At(position, 0))) ++position;
  return SkipBlanks(position, lineCount);
}

namespace {

// The replace-all as a walk over the original text, which it only reads:
// behind the cursor the result is final, at the cursor stands the last
// replacement (`pending`), then the original bytes from `next` on. Each
// step is the replacement the search from the cursor would make next.
struct ReplaceWalk {
  const BYTE* text;
  size_t length;
  PatternSearch old;
  const BYTE* newText;
  size_t newLength;
  QuoteScan quotes;
  bool newLeavesInside;  // an odd count of quote bytes in newText
  // An occurrence can begin inside the pending newText only from
  // straddleFrom on (one wholly inside it was refused), and only where
  // `straddles` says some position qualifies at all.
  size_t straddleFrom;
  bool insideAtStraddleFrom;
  bool straddles;
  size_t next;
  bool pending;
};

// Whether an occurrence may begin at position `k` of newText and run on
// into the text: outside quotes (the state before `k` in *inside, updated)
// and the rest of newText a proper prefix of oldText.
bool MayStraddle(const ReplaceWalk* walk, size_t k, bool* inside) {
  if (walk->newText[k] == walk->quotes.quote) *inside = !*inside;
  size_t rest = walk->newLength - k;
  return !*inside && rest < walk->old.length &&
         memcmp(walk->newText + k, walk->old.pattern, rest) == 0;
}

ReplaceWalk StartWalk(const BYTE* text, size_t length, const char* oldText, size_t lo,
                      const char* newText, size_t ln, BYTE quote) {
  ReplaceWalk walk{};
  walk.text = text;
  walk.length = length;
  walk.old = PreparePatternSearch(oldText, lo);
  walk.newText = Bytes(newText);
  walk.newLength = ln;
  walk.quotes = StartQuoteScan(text, length, quote);
  walk.straddleFrom = ln >= lo ? ln - lo + 1 : 0;
  bool inside = false;
  for (size_t k = 0; k < ln; ++k) {
    if (k == walk.straddleFrom) walk.insideAtStraddleFrom = inside;
    if (MayStraddle(&walk, k, &inside)) walk.straddles = true;
  }
  walk.newLeavesInside = inside;
  return walk;
}

enum StepKind { kNoStep, kInText, kFromNewText };

struct Step {
  StepKind kind;
  size_t at;    // kInText: index of the occurrence in the text
  size_t kept;  // kFromNewText: bytes of the pending newText before it
};

// An occurrence that begins in the pending newText and runs on into the
// text. Once a candidate would run past the end of the text, so would every
// later occurrence: that ends the walk (`*ends`).
bool FindStraddle(const ReplaceWalk* walk, Step* step, bool* ends) {
  size_t ln = walk->newLength, lo = walk->old.length;
  bool inside = walk->insideAtStraddleFrom;
  for (size_t k = walk->straddleFrom; k < ln; ++k) {
    if (!MayStraddle(walk, k, &inside)) continue;
    size_t needed = lo - (ln - k);
    if (walk->length - walk->next < needed) {
      *ends = true;
      return false;
    }
    if (memcmp(walk->text + walk->next, walk->old.pattern + (ln - k), needed) == 0) {
      step->kind = kFromNewText;
      step->kept = k;
      return true;
    }
  }
  return false;
}

Step NextStep(ReplaceWalk* walk) {
  Step step{kNoStep, 0, 0};
  bool ends = false;
  if (walk->pending && walk->straddles && FindStraddle(walk, &step, &ends)) {
    walk->next += walk->old.length - (walk->newLength - step.kept);
    return step;
  }
  if (ends) return step;
  bool inside = walk->pending && walk->newLeavesInside;
  // Only occurrences wholly inside the text count: one that runs past its
  // end ends the replace-all as surely as none at all.
  const BYTE* hit = FindOutsideQuotes(&walk->old, &walk->quotes, walk->next, inside, false);
  if (!hit) return step;
  step.kind = kInText;
  step.at = hit - walk->text;
  walk->next = step.at + walk->old.length;
  walk->pending = true;
  return step;
}

void Put(BYTE* out, size_t* written, const BYTE* from, size_t count) {
  memmove(out + *written, from, count);
  *written += count;
}

// Writes, from `out` on, the text after at most `limit` steps: the number
// of steps taken. Writes never overtake reads, as long as the walk's text
// lies at or behind the end of that result.
size_t WriteSteps(ReplaceWalk walk, size_t limit, BYTE* out) {
  size_t written = 0, done = 0;
  for (; done < limit; ++done) {
    bool hadPending = walk.pending;
    size_t from = walk.next;
    Step step = NextStep(&walk);
    if (step.kind == kNoStep) break;
    if (step.kind == kFromNewText) {
      Put(out, &written, walk.newText, step.kept);
      continue;
    }
    if (hadPending) Put(out, &written, walk.newText, walk.newLength);
    Put(out, &written, walk.text + from, step.at - from);
  }
  if (walk.pending) Put(out, &written, walk.newText, walk.newLength);
  Put(out, &written, walk.text + walk.next, walk.length - walk.next);
  return done;
}

size_t CountSteps(ReplaceWalk walk) {
  size_t steps = 0;
  while (NextStep(&walk).kind != kNoStep) ++steps;
  return steps;
}

// After the one resize to the final size failed: the steps whose growth the
// block takes, asked one size at a time, as each step would ask for it.
size_t GrowStepByStep(GlobalBlock* block, size_t length, size_t growth, size_t steps) {
  size_t done = 0;
  for (; done < steps; ++done) {
    uint64_t size = length + (done + 1) * static_cast<uint64_t>(growth);
    if (size > INT32_MAX || !BlockResize(block, static_cast<DWORD>(size))) break;
  }
  return done;
}

}  // namespace

int ReplaceAllInBlock(GlobalBlock* block, int length, const char* oldText, const char* newText,
                      char quote) {
  size_t lo = strlen(oldText), ln = strlen(newText);
  if (!block->inUse || !block->data || length <= 0 || lo == 0) return length;
  if (static_cast<DWORD>(length) > BlockSize(*block)) return length;
  PatternSearch old = PreparePatternSearch(oldText, lo);
  if (SearchWithin(&old, Bytes(newText), Bytes(newText) + ln)) return length;

  size_t size = static_cast<size_t>(length);
  BYTE q = static_cast<BYTE>(quote);
  if (ln <= lo) {
    ReplaceWalk walk = StartWalk(block->data, size, oldText, lo, newText, ln, q);
    return static_cast<int>(size - WriteSteps(walk, SIZE_MAX, block->data) * (lo - ln));
  }
  size_t growth = ln - lo;
  size_t steps = CountSteps(StartWalk(block->data, size, oldText, lo, newText, ln, q));
  if (steps == 0) return length;
  uint64_t final = size + steps * static_cast<uint64_t>(growth);
  if (final > INT32_MAX || !BlockResize(block, static_cast<DWORD>(final))) {
    steps = GrowStepByStep(block, size, growth, steps);
    if (steps == 0) return length;
  }
  // The text moves to the end of the grown block, and the result is
  // written from the start.
  size_t shift = steps * growth;
  memmove(block->data + shift, block->data, size);
  WriteSteps(StartWalk(block->data + shift, size, oldText, lo, newText, ln, q), steps,
             block->data);
  return static_cast<int>(size + shift);
}

int HasOption(const char* commandLine, char letter) {
  if (!commandLine) return 0;
  size_t length = strlen(commandLine);
  return SwitchAt(commandLine, length, letter) < length;
}

const char* GetOption(const char* commandLine, char letter, char* value) {
  if (!commandLine) return nullptr;
  value[0] = '\0';
  size_t length = strlen(commandLine);
  if (letter != 0) {
    size_t p = SwitchAt(commandLine, length, letter);
    if (p < length) CopyWhileNotBlank(commandLine, p + 2, length, value);
    return nullptr;
  }
  size_t i = 0;
  for (;;) {
    while (commandLine[i] == ' ') {
      if (++i == length) return nullptr;
    }
    if (commandLine[i] == '"') {
      const char* close = strchr(commandLine + i + 1, '"');
      size_t end = close ? close - commandLine : length;
      memcpy(value, commandLine + i + 1, end - i - 1);
      value[end - i - 1] = '\0';
      return commandLine + end;
    }
    if (!IsSwitch(At(commandLine, i))) break;
    while (!SignedBlank(At(commandLine, i))) ++i;
    if (i == length) return nullptr;
  }
  if (i == length) return commandLine + i;  // the empty text
  value[0] = commandLine[i];  // the first byte, whatever it is
  return commandLine + CopyWhileNotBlank(commandLine, i + 1, length, value + 1);
}
