// The private profile writer: reads the file whole under an exclusive
// lock, edits the one section or key, writes it back in place. POSIX calls
// only; errors through the errno table.
#include "win32_over_posix/kernel/errors.h"
#include "win32_over_posix/kernel/files.h"
#include "win32_over_posix/internal/kernel.h"
#include "win32_over_posix/kernel/profile.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace {

// One line of the file: [begin, contentEnd) is its text, [contentEnd, end)
// its line end (empty on an unterminated last line).
struct Line {
  size_t begin, contentEnd, end;
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// [*begin, *end) without blanks at either end.
void Trim(const std::string& text, size_t* begin, size_t* end) {
  while (*begin < *end && IsBlank(text[*begin]))
    ++*begin;
  while (*end > *begin && IsBlank(text[*end - 1]))
    --*end;
}

std::string Trimmed(const char* text) {
  std::string copy(text);
  size_t begin = 0, end = copy.size();
  Trim(copy, &begin, &end);
  return copy.substr(begin, end - begin);
}

std::vector<Line> SplitLines(const std::string& text) {
  std::vector<Line> lines;
  // A UTF-8 byte-order mark belongs to no line's text.
  size_t begin = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  if (begin == 3) lines.push_back(Line{0, 0, 3});
  while (begin < text.size()) {
    size_t newline = text.find('\n', begin);
    size_t end = newline == std::string::npos ? text.size() : newline + 1;
    size_t contentEnd = newline == std::string::npos ? end : newline;
    if (contentEnd > begin && text[contentEnd - 1] == '\r') --contentEnd;
    lines.push_back(Line{begin, contentEnd, end});
    begin = end;
  }
  return lines;
}

// The file's first line end, CR LF when it has none.
std::string LineEndOf(const std::string& text) {
  size_t newline = text.find('\n');
  if (newline == std::string::npos) return "\r\n";
  return newline > 0 && text[newline - 1] == '\r' ? "\r\n" : "\n";
}

bool EqualIgnoringCase(const std::string& text, size_t begin, size_t end, const std::string& name) {
  return end - begin == name.size() &&
         strncasecmp(text.data() + begin, name.c_str(), name.size()) == 0;
}

// Whether the line is a section header; its trimmed name in [*begin, *end).
bool IsHeader(const std::string& text, const Line& line, size_t* begin, size_t* end) {
  size_t first = line.begin, last = line.contentEnd;
  Trim(text, &first, &last);
  if (first == last || text[first] != '[') return false;
  size_t close = text.find(']', first);
  *begin = first + 1;
  *end = close != std::string::npos && close < last ? close : last;
  Trim(text, begin, end);
  return true;
}

// The key of an entry line (the text before '=', or the whole line),
// trimmed; false for blank and comment lines.
bool KeyOf(const std::string& text, const Line& line, size_t* begin, size_t* end) {
  *begin = line.begin;
  size_t equals = text.find('=', line.begin);
  *end = equals != std::string::npos && equals < line.contentEnd ? equals : line.contentEnd;
  Trim(text, begin, end);
  return *begin < *end && text[*begin] != ';';
}

// Where the section `name` is: its header line and the line after its
// last; `header` is lines.size() when there is none.
struct SectionRange {
  size_t header, end;
};

SectionRange FindSection(const std::string& text, const std::vector<Line>& lines,
                         const std::string& name) {
  size_t begin, end;
  size_t header = lines.size();
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!IsHeader(text, lines[i], &begin, &end)) continue;
    if (header != lines.size()) return SectionRange{header, i};
    if (EqualIgnoringCase(text, begin, end, name)) header = i;
  }
  return SectionRange{header, lines.size()};
}

std::string Entry(const std::string& key, const char* value) {
  while (IsBlank(*value))
    ++value;
  return key + "=" + value;
}

bool IsBlankLine(const std::string& text, const Line& line) {
  size_t first = line.begin, stop = line.contentEnd;
  Trim(text, &first, &stop);
  return first == stop;
}

// The text with lines [from, to) taken out.
std::string WithoutLines(const std::string& text, const std::vector<Line>& lines, size_t from,
                         size_t to) {
  size_t end = to < lines.size() ? lines[to].begin : text.size();
  return text.substr(0, lines[from].begin) + text.substr(end);
}

// The text with the section and its one key added at the end.
std::string WithNewSection(const std::string& text, const std::string& lineEnd,
                           const std::string& section, const char* key, const char* value) {
  std::string tail = text.empty() || text.back() == '\n' ? "" : lineEnd;
  return text + tail + "[" + section + "]" + lineEnd + Entry(Trimmed(key), value) + lineEnd;
}

// The text with `key` of the section in `range` set, or removed for a null
// `value`: a new key goes after the section's last line that is not blank.
std::string WithKey(const std::string& text, const std::vector<Line>& lines, SectionRange range,
                    const std::string& lineEnd, const char* key, const char* value) {
  std::string name = Trimmed(key);
  size_t last = range.header;
  for (size_t i = range.header + 1; i < range.end; ++i) {
    size_t begin, end;
    if (KeyOf(text, lines[i], &begin, &end) && EqualIgnoringCase(text, begin, end, name)) {
      if (!value) return WithoutLines(text, lines, i, i + 1);
      return text.substr(0, lines[i].begin) + Entry(text.substr(begin, end - begin), value) +
             text.substr(lines[i].contentEnd);
    }
    if (!IsBlankLine(text, lines[i])) last = i;
  }
  if (!value) return text;
  const Line& after = lines[last];
  std::string gap = after.contentEnd == after.end ? lineEnd : "";
  return text.substr(0, after.end) + gap + Entry(name, value) + lineEnd + text.substr(after.end);
}

// The file's new text after the change; the text unchanged when there is
// nothing to change.
std::string Edited(const std::string& text, const std::string& section, const char* key,
                   const char* value) {
  std::vector<Line> lines = SplitLines(text);
  std::string lineEnd = LineEndOf(text);
  SectionRange range = FindSection(text, lines, section);
  if (range.header == lines.size())
    return key && value ? WithNewSection(text, lineEnd, section, key, value) : text;
  if (!key) return WithoutLines(text, lines, range.header, range.end);
  return WithKey(text, lines, range, lineEnd, key, value);
}

bool ReadAll(int fd, std::string* text) {
  char chunk[65536];
  for (;;) {
    ssize_t got = RetryAfterSignal(systemCalls.read, fd, chunk, sizeof chunk);
    if (got < 0) return false;
    if (got == 0) return true;
    text->append(chunk, static_cast<size_t>(got));
  }
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t put = RetryAfterSignal(pwrite, fd, text.data() + done, text.size() - done,
                                   static_cast<off_t>(done));
    if (put <= 0) return false;
    done += static_cast<size_t>(put);
  }
  return systemCalls.ftruncate(fd, static_cast<off_t>(text.size())) == 0;
}

// Opens the file for the edit, exclusive as every open of the layer.
int OpenProfile(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) == 0 && (S_ISDIR(info.st_mode) || NoWriteBit(info))) {
    SetLastError(ERROR_ACCESS_DENIED);
    return -1;
  }
  int fd = systemCalls.open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return FailFromErrno(path.c_str()), -1;
  if (systemCalls.flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
  FailFromErrno(path.c_str());
  systemCalls.close(fd);
  return -1;
}

}  // namespace

BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file) {
  if (!file) return FailWith(ERROR_INVALID_PARAMETER);
  // No name is the profile folder itself, which is no file to write.
  if (IsBlankName(file)) return FailWith(ERROR_ACCESS_DENIED);
  // Without a section there is nothing to find in the file.
  if (!section) return FailWith(ERROR_FILE_NOT_FOUND);
  std::string path;
  if (!ToPosixPath(file, &path)) return FALSE;
  int fd = OpenProfile(path);
  if (fd < 0) return FALSE;
  std::string text;
  bool done = ReadAll(fd, &text);
  if (done) {
    std::string edited = Edited(text, Trimmed(section), key, value);
    done = edited == text || WriteAll(fd, edited);
  }
  if (!done) FailFromErrno(path.c_str());
  systemCalls.close(fd);
  return done ? TRUE : FALSE;
}
