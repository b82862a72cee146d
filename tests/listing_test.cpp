// The Listing grammar held against the reader alone: what each line is, the
// tests the classification passed (the TraceFile's records) and what a
// PatchLine gives, with no file read or written.
#include "app/listing.h"
#include "tests/support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct GrammarCase {
  const char* what;
  std::string listing;
  int codePage;
  int gatesPassed;
  int afterDigits;  // -1: no byte follows the digits
  // A PatchLine's parts; an empty name is a mismatch.
  std::string name;
  LONG number;
  std::string text;
};

const GrammarCase kGrammar[] = {
    {"a PatchLine", "a.c(3): x\r\n", 1252, 3, ')', "a.c", 3, "x\r\n"},
    {"a prefix and TABs", "1\t\ta.c(3): x\r\n", 1252, 3, ')', "a.c", 3, "x\r\n"},
    {"TABs after the colon stay", "a.c(3):\tx\n", 1252, 3, ')', "a.c", 3, "\tx\r\n"},
    {"no '('", "plain text\r\n", 1252, 0, -1, "", 0, ""},
    {"no digit after '('", "f(x): y\r\n", 1252, 1, -1, "", 0, ""},
    {"no ':' after ')'", "a.c(3) x\r\n", 1252, 2, ')', "", 0, ""},
    {"a blank before ')'", "a.c(3 ): x\r\n", 1252, 2, ' ', "", 0, ""},
    {"digits at the Listing's end", "a.c(3", 1252, 2, -1, "", 0, ""},
    {"only the first '(' counts", "f(x).c(3): y\r\n", 1252, 1, -1, "", 0, ""},
    {"a lone CR ends the line", "a.c(3): x\rb", 1252, 3, ')', "a.c", 3, "x\r\n"},
    // A Shift_JIS character whose second byte is '(' is no '('.
    {"a '(' taken by a lead byte", "\x83(a.c(1): x\r\n", 932, 3, ')', "\x83(a.c", 1, "x\r\n"},
    // A lead byte never takes a line end: the next line is its own.
    {"a lead byte before CR LF", "a.c(1): \x9e\r\nb.c(1): X\r\n", 932, 3, ')', "a.c", 1,
     "\x9e\r\n"},
    {"a lead byte before the '(' line's end", "x\x81\ra.c(1): y\r\n", 932, 0, -1, "", 0, ""},
};

TEST(ListingReaderTest, EachLineIsWhatTheGrammarSays) {
  for (const GrammarCase& line : kGrammar) {
    SCOPED_TRACE(line.what);
    CodePage page(line.codePage);
    ListingCursor cursor = StartListing(reinterpret_cast<const BYTE*>(line.listing.data()),
                                        static_cast<DWORD>(line.listing.size()));
    LineClass found = ClassifyLine(&cursor);
    EXPECT_EQ(found.gatesPassed, line.gatesPassed);
    EXPECT_EQ(found.digitsEnded ? found.afterDigits : -1, line.afterDigits);
    EXPECT_EQ(found.patchLine, !line.name.empty());
    EXPECT_EQ(cursor.at, 0u);  // the classification never moves the cursor
    if (!found.patchLine) continue;
    PatchLine taken;
    ASSERT_EQ(TakePatchLine(&cursor, found.paren, &taken), kPatchLineTaken);
    EXPECT_EQ(std::string(taken.name, taken.nameLength), line.name);
    EXPECT_EQ(taken.lineNumber, line.number);
    EXPECT_EQ(std::string(taken.text), line.text);
  }
}

}  // namespace
