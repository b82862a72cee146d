// Edits laid out on a source read a slice at a time, and made in place,
// give the bytes of the edits made one at a time, wherever the slices end;
// a file large enough to stay in the file while it is edited comes out as a
// small one would.
#include "app/line_edits.h"
#include "app/records.h"
#include "app/replace_line.h"
#include "tests/replace_line_logs.h"
#include "tests/support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

// A source handed out `width` bytes at a time; `failAt` makes the read of
// a slice from there on fail.
struct Slices {
  std::string bytes;
  DWORD width;
  DWORD failAt;
};

bool ReadSlice(void* context, ULONGLONG start, SourceSlice* slice) {
  const Slices* source = static_cast<const Slices*>(context);
  if (start >= source->failAt || start >= source->bytes.size()) return false;
  DWORD left = static_cast<DWORD>(source->bytes.size() - start);
  *slice = SourceSlice{reinterpret_cast<const BYTE*>(source->bytes.data()) + start, start,
                         left < source->width ? left : source->width, start};
  return true;
}

// What the sink takes; `stopAt` makes it refuse from that many bytes on.
// Bytes said to lie in the source must be the source's there.
struct Taken {
  std::string bytes;
  size_t stopAt;
  const std::string* source;
};

bool Take(void* context, const BYTE* bytes, ULONGLONG origin, DWORD length) {
  Taken* taken = static_cast<Taken*>(context);
  std::string piece(reinterpret_cast<const char*>(bytes), length);
  if (origin != kNoOrigin) {
    EXPECT_EQ(piece, taken->source->substr(static_cast<size_t>(origin), length));
  }
  taken->bytes += piece;
  return taken->bytes.size() < taken->stopAt;
}

// What the sink took, if there is one, then the pieces' bytes; "<failed>"
// when the layout failed.
std::string LaidOut(const Slices& source, const std::vector<LineEdit>& edits, bool withSink,
                    size_t stopAt = std::string::npos) {
  EditSource reader = {ReadSlice, const_cast<Slices*>(&source), source.bytes.size()};
  Taken taken = {"", stopAt, &source.bytes};
  EditSink sink = {Take, &taken};
  std::vector<ContentPiece> pieces(2 * edits.size() + 1);
  DWORD count = 0;
  ULONGLONG length = 0;
  if (!LayOutLineEdits(&reader, withSink ? &sink : nullptr, edits.data(),
                       static_cast<DWORD>(edits.size()), pieces.data(), &count, &length))
    return "<failed>";
  std::string result = taken.bytes;
  for (DWORD i = 0; i < count; ++i) {
    const ContentPiece& piece = pieces[i];
    EXPECT_NE(piece.length, 0u);
    if (piece.bytes)
      result.append(reinterpret_cast<const char*>(piece.bytes), static_cast<size_t>(piece.length));
    else
      result += source.bytes.substr(static_cast<size_t>(piece.offset),
                                    static_cast<size_t>(piece.length));
  }
  EXPECT_EQ(result.size(), length);
  return result;
}

// One edit as a single replacement makes it: the bytes through the
// (n-1)-th LF kept, the text, then what follows the next LF.
std::string OneAtATime(std::string bytes, const std::vector<LineEdit>& edits) {
  for (const LineEdit& edit : edits) {
    size_t start = 0;
    for (LONG line = 1; line < edit.lineNumber && start < bytes.size(); ++line) {
      size_t lineFeed = bytes.find('\n', start);
      start = lineFeed == std::string::npos ? bytes.size() : lineFeed + 1;
    }
    size_t lineFeed = start < bytes.size() ? bytes.find('\n', start) : std::string::npos;
    size_t end = lineFeed == std::string::npos ? bytes.size() : lineFeed + 1;
    bytes.replace(start, end - start, reinterpret_cast<const char*>(edit.text), edit.length);
    if (bytes.empty()) return bytes;  // no edit goes onto an empty file
  }
  return bytes;
}

std::string EditedInPlace(const std::string& source, const std::vector<LineEdit>& edits) {
  std::vector<BYTE> buffer(EditedRoom(static_cast<DWORD>(source.size()), edits.data(),
                                      static_cast<DWORD>(edits.size())));
  std::copy(source.begin(), source.end(), buffer.begin());
  DWORD length = ApplyLineEdits(buffer.data(), static_cast<DWORD>(source.size()), edits.data(),
                                static_cast<DWORD>(edits.size()));
  return std::string(buffer.begin(), buffer.begin() + length);
}

TEST(LineLayoutTest, WindowsGiveTheBytesOfOneEditAtATime) {
  std::mt19937 random(15);
  const std::string parts[] = {"a", "bc", "\n", "\r\n", "", std::string(300, 'w')};
  const std::string texts[] = {"T\r\n", "\n", "uv\n", std::string(700, 't') + "\n"};
  // Texts that are not one line change the numbering for the edits after them.
  const std::string others[] = {"x\r\ny\r\nz", "", "p\nq\n", "no end"};
  for (int round = 0; round < 3000; ++round) {
    std::string source;
    int length = 1 + static_cast<int>(random() % 40);
    for (int i = 0; i < length; ++i) source += parts[random() % 6];
    if (source.empty()) source = "s";
    DWORD lines = 1;
    for (char c : source) lines += c == '\n';
    DWORD count = 1 + static_cast<DWORD>(random() % 6);
    std::vector<LineEdit> edits;
    for (DWORD i = 0; i < count; ++i) {
      const std::string& text = random() % 4 == 0 ? others[random() % 4] : texts[random() % 4];
      LONG number = static_cast<LONG>(random() % (lines + 3)) - 1;
      edits.push_back(LineEdit{number, reinterpret_cast<const BYTE*>(text.data()),
                               static_cast<DWORD>(text.size()), false});
    }
    Slices slices = {source, 1 + static_cast<DWORD>(random() % 13), 0xFFFFFFFFu};
    SCOPED_TRACE("round " + std::to_string(round) + ", slices of " +
                 std::to_string(slices.width));
    std::string expected = OneAtATime(source, edits);
    std::string laidOut = expected.empty() ? "<failed>" : expected;
    ASSERT_EQ(EditedInPlace(source, edits), expected);
    ASSERT_EQ(LaidOut(slices, edits, false), laidOut);
    ASSERT_EQ(LaidOut(slices, edits, true), laidOut);
  }
}

TEST(LineLayoutTest, SourceThatCannotBeReadOrASinkThatStopsLaysOutNothing) {
  const std::string text = "T\n";
  std::vector<LineEdit> edits = {{5, reinterpret_cast<const BYTE*>(text.data()), 2, false}};
  const Slices source = {"a\nb\nc\nd\ne\nf\n", 4, 0xFFFFFFFFu};
  for (DWORD failAt : {0u, 4u, 11u}) {
    SCOPED_TRACE(failAt);
    EXPECT_EQ(LaidOut(Slices{source.bytes, 4, failAt}, edits, true), "<failed>");
  }
  for (size_t stopAt : {1u, 5u, 8u, 10u}) {
    SCOPED_TRACE(stopAt);
    EXPECT_EQ(LaidOut(source, edits, true, stopAt), "<failed>");
  }
  EXPECT_EQ(LaidOut(source, edits, true, 11), "a\nb\nc\nd\nT\nf\n");
}

// A source of 5 GiB that no memory holds: "a\nb\n", then 'x' up to its
// last byte, a LF; made a slice of 64 KiB at a time.
const ULONGLONG kHugeSize = 5ull << 30;
BYTE hugeSlice[1 << 16];

BYTE HugeByte(ULONGLONG at) {
  if (at < 4) return static_cast<BYTE>("a\nb\n"[at]);
  return at == kHugeSize - 1 ? '\n' : 'x';
}

bool ReadHuge(void*, ULONGLONG start, SourceSlice* slice) {
  if (start >= kHugeSize) return false;
  ULONGLONG left = kHugeSize - start;
  DWORD length = left < sizeof hugeSlice ? static_cast<DWORD>(left) : sizeof hugeSlice;
  for (DWORD i = 0; i < length; ++i) hugeSlice[i] = HugeByte(start + i);
  *slice = SourceSlice{hugeSlice, start, length, kNoOrigin};
  return true;
}

// The byte at `at` of contents laid out as bytes handed to the sink, then
// `count` pieces of the huge source and texts.
char ContentByte(const std::string& handed, const std::vector<ContentPiece>& pieces, DWORD count,
                 ULONGLONG at) {
  if (at < handed.size()) return handed[static_cast<size_t>(at)];
  at -= handed.size();
  for (DWORD i = 0; i < count; at -= pieces[i++].length) {
    const ContentPiece& piece = pieces[i];
    if (at >= piece.length) continue;
    return static_cast<char>(piece.bytes ? piece.bytes[at] : HugeByte(piece.offset + at));
  }
  return '?';
}

// Lengths and offsets past 4 GiB: the tail kept behind the edited lines is
// one piece of more than 4 GiB, and a later run reads the source through
// the pieces of the run before it.
TEST(LineLayoutTest, SourceOf5GiBKeepsItsTailWhole) {
  const std::string a = "A\n", az = "A\nZ\n", b = "B\n";
  auto edit = [](LONG line, const std::string& text) {
    return LineEdit{line, reinterpret_cast<const BYTE*>(text.data()),
                    static_cast<DWORD>(text.size()), false};
  };
  struct Case {
    const char* name;
    std::vector<LineEdit> edits;
    std::string head;
    ULONGLONG length;
  };
  const Case cases[] = {
      {"one-line texts", {edit(2, b), edit(1, a)}, "A\nB\nxxxx", kHugeSize},
      {"a text of two lines, then one on its second", {edit(1, az), edit(2, b)}, "A\nB\nb\nxxxx",
       kHugeSize + 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditSource source = {ReadHuge, nullptr, kHugeSize};
    Taken taken = {"", std::string::npos, nullptr};
    EditSink sink = {Take, &taken};
    std::vector<ContentPiece> pieces(2 * c.edits.size() + 1);
    DWORD count = 0;
    ULONGLONG length = 0;
    ASSERT_TRUE(LayOutLineEdits(&source, &sink, c.edits.data(), static_cast<DWORD>(c.edits.size()),
                                pieces.data(), &count, &length));
    ASSERT_EQ(length, c.length);
    std::string head, tail;
    for (ULONGLONG at = 0; at < c.head.size(); ++at) {
      head += ContentByte(taken.bytes, pieces, count, at);
      tail += ContentByte(taken.bytes, pieces, count, length - c.head.size() + at);
    }
    EXPECT_EQ(head, c.head);
    EXPECT_EQ(tail, std::string(c.head.size() - 1, 'x') + "\n");
  }
}

struct LeftInFileTest : testing::Test {
  std::string dir = MakeScratchDirectory();
  std::string log = Join(dir, "res.txt");
  std::string path = Join(dir, "big.txt");
  TestLogs logs;
  void SetUp() override { logs = LogsForReplaceLine(log.c_str()); }
};

// Lines at the start, across slice ends, the last and beyond it; the
// file's attributes stay, and nothing is left beside it.
TEST_F(LeftInFileTest, LargeFileComesOutAsASmallOneWould) {
  std::string before;
  for (int n = 0; before.size() <= kLeftInFileBytes; ++n)
    before += "line " + std::to_string(n) + std::string(n % 97, '.') + "\r\n";
  before += "unterminated";
  DWORD lines = 1;
  for (char c : before) lines += c == '\n';
  WriteFixture(path, before);
  ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_HIDDEN));
  std::string expected = before;
  const LONG last = static_cast<LONG>(lines);
  for (LONG number : {LONG{1}, LONG{20000}, LONG{60000}, last, last + 1}) {
    SCOPED_TRACE(number);
    std::vector<LineEdit> edit = {{number, reinterpret_cast<const BYTE*>("new\r\n"), 5, false}};
    expected = EditedInPlace(expected, edit);
    ASSERT_EQ(ReplaceLine(path.c_str(), number, "new\r\n"), 1);
    ASSERT_TRUE(ReadFixture(path) == expected);
  }
  EXPECT_EQ(GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_HIDDEN, DWORD{FILE_ATTRIBUTE_HIDDEN});
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(Join(dir, "~pr*").c_str(), &found);
  EXPECT_EQ(search, INVALID_HANDLE_VALUE);
  if (search != INVALID_HANDLE_VALUE) FindClose(search);
  EXPECT_FALSE(FixtureExists(log));
}

// Edits in any order, texts of several lines or none among them, and
// lines past the end, on a file that stays in the file.
TEST_F(LeftInFileTest, EditsInAnyOrderComeOutAsInMemory) {
  std::string before;
  for (int n = 0; before.size() <= kLeftInFileBytes; ++n) before += std::to_string(n) + "\n";
  DWORD lines = 0;
  for (char c : before) lines += c == '\n';
  WriteFixture(path, before);
  const std::string texts[] = {"A\r\n", "B\r\nC\r\n", "", "D", "E\n"};
  const LONG numbers[] = {300000, 7, static_cast<LONG>(lines) + 2, 1, 150000, 7, 299999, 2};
  std::vector<LineEdit> edits;
  for (size_t i = 0; i < sizeof numbers / sizeof *numbers; ++i) {
    const std::string& text = texts[i % 5];
    edits.push_back({numbers[i], reinterpret_cast<const BYTE*>(text.data()),
                     static_cast<DWORD>(text.size()), false});
  }
  DWORD room = EditedRoom(0, edits.data(), static_cast<DWORD>(edits.size()));
  HeldFile held;
  HeldContents contents;
  ASSERT_TRUE(HoldFile(path.c_str(), &held));
  ASSERT_TRUE(ReadWithRoom(&held, room, kLeftInFileBytes, &contents));
  EXPECT_EQ(contents.buffer, nullptr);
  ASSERT_TRUE(
      ReplaceWithEdits(&held, &contents, edits.data(), static_cast<DWORD>(edits.size()), room));
  ASSERT_TRUE(ReadFixture(path) == EditedInPlace(before, edits));
  ASSERT_TRUE(ReadFixture(path) == OneAtATime(before, edits));
}

}  // namespace
