// Edits in one pass against the same edits made one at a time, each on the
// result of those before it: texts of several lines, or of none, among
// one-line texts change the numbering for the edits after them.
#include "app/line_edits.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

struct Edit {
  LONG line;
  std::string text;
};

struct LineEditsCase {
  const char* what;
  std::string contents;
  std::vector<Edit> edits;
};

std::string Applied(std::string contents, const std::vector<Edit>& edits, bool alone) {
  std::vector<LineEdit> all;
  size_t room = contents.size();
  for (const Edit& edit : edits) {
    all.push_back({edit.line, reinterpret_cast<const BYTE*>(edit.text.data()),
                   static_cast<DWORD>(edit.text.size()), false});
    room += edit.text.size();
  }
  std::vector<BYTE> buffer(contents.begin(), contents.end());
  buffer.resize(room);
  DWORD length = static_cast<DWORD>(contents.size());
  for (size_t at = 0; at < all.size(); at += alone ? 1 : all.size())
    length = ApplyLineEdits(buffer.data(), length, &all[at], alone ? 1 : static_cast<DWORD>(all.size()));
  return std::string(buffer.begin(), buffer.begin() + length);
}

TEST(LineEditsTest, SeveralLinesAmongOneLineTextsKeepTheOrder) {
  const LineEditsCase cases[] = {
      {"two lines in place of one", "1\r\n2\r\n3\r\n",
       {{2, "B\r\n"}, {1, "X\r\nY\r\n"}, {2, "Z\r\n"}}},
      {"a text without line end joins the next line", "1\n2\n3\n", {{3, "C\n"}, {1, "A"}, {2, "Q\n"}}},
      {"an empty text drops its line", "1\n2\n3\n", {{1, ""}, {1, "a\n"}, {3, "c\n"}}},
      {"several lines past the end, then lines after them", "1\n2", {{5, "x\ny\n"}, {4, "z\n"}, {2, "w\n"}}},
  };
  for (const LineEditsCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Applied(c.contents, c.edits, false), Applied(c.contents, c.edits, true));
  }
  EXPECT_EQ(Applied("1\r\n2\r\n3\r\n", cases[0].edits, false), "X\r\nZ\r\nB\r\n3\r\n");
}

// Where line `wanted` starts, one LF at a time: the slice's end when it
// has fewer lines.
DWORD LineStart(const std::string& bytes, DWORD wanted) {
  DWORD line = 1;
  for (DWORD at = 0; at < bytes.size(); ++at) {
    if (line == wanted) return at;
    line += bytes[at] == '\n';
  }
  return static_cast<DWORD>(bytes.size());
}

// Blocks of lines passed by counting, against a count one LF at a time:
// blocks of nothing but LFs, none at all, and lines of every length.
TEST(LineEditsTest, SkipLinesLandsOnTheLineStart) {
  std::string mixed;
  for (int i = 0; i < 400; ++i) mixed += std::string(i % 37, 'x') + (i % 3 ? "\n" : "\r\n");
  const std::pair<const char*, std::string> cases[] = {
      {"only LFs", std::string(1000, '\n')},
      {"no LF", std::string(1000, 'x')},
      {"lines of every length", mixed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    const BYTE* bytes = reinterpret_cast<const BYTE*>(c.second.data());
    DWORD size = static_cast<DWORD>(c.second.size());
    for (DWORD wanted : {1u, 2u, 129u, 257u, 300u, 999u, 1001u, 5000u}) {
      DWORD at = 0, line = 1;
      SkipLines(bytes, size, false, &at, &line, wanted);
      EXPECT_EQ(at, LineStart(c.second, wanted)) << wanted;
      if (at < size) {
        EXPECT_EQ(line, wanted);
      }
    }
  }
}

TEST(LineEditsTest, EditsOutOfLineOrderKeepTheirOrderOnOneLine) {
  const LineEditsCase cases[] = {
      {"lines named twice, out of order", "1\n2\n3\n4\n",
       {{3, "c\n"}, {1, "a\n"}, {3, "C\n"}, {2, "b\n"}, {1, "A\n"}, {0, "0\n"}}},
      {"a line far past the others", "1\n2\n",
       {{100, "z\n"}, {2, "b\n"}, {1, "a\n"}, {2, "B\n"}, {100, "Z\n"}}},
  };
  for (const LineEditsCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Applied(c.contents, c.edits, false), Applied(c.contents, c.edits, true));
  }
  EXPECT_EQ(Applied(cases[0].contents, cases[0].edits, false), "0\nb\nC\n4\n");
}

}  // namespace
