/*
 * Runs whole Listings through PatchRunAt on real files and compares the ResultLog, the TraceFile
 * and the targets byte for byte. A table of cases covers the grammar and the edits, while separate
 * tests cover names that are too long, files that are held or read-only, and Listings that cannot
 * be read. Each table case gets fresh folders, because both logs are appended to and would
 * otherwise mix. The Listing and its targets lie in the scratch directory, the program's folder
 * below it. The last tests start the real program on exact command lines and try UnquoteArgument
 * by itself.
 */
#include "app/patch_run.h"
#include "app/patch_run_hooks.h"
#include "tests/program_run.h"
#include "tests/support.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// What ReadFixture gives for a file that is not there. A case can use it as an expected content to
// demand that a file was never made.
const std::string kMissing = "<missing>";
// The bytes that open a mismatch record. Written as escapes, they stay the same whatever encoding
// the compiler assumes for this source. Their number, 14, enters into the record lengths worked
// out in Cases.
const std::string kMessage = "\x8A\x59\x93\x96\x82\xB5\x82\xC8\x82\xA2\x8F\x91\x8E\xAE";
// What the classification of every PatchLine leaves in the TraceFile.
const std::string kPatchTrace = "gate 0\r\ngate 1\r\n)gate 2\r\n";
// Ends the ResultLog of each run that got as far as reading a Listing, also when an empty name
// stopped it early.
const std::string kCompleted = "Completed.\r\n";

// The record adds 18 bytes to the line: 14 of message, two quotes, CR and LF. An empty line gives
// a record with nothing between the quotes.
std::string Mismatch(const std::string& text) { return kMessage + "\"" + text + "\"\r\n"; }

// Used mostly for the trace: four PatchLines leave kPatchTrace four times in a row. With times at
// 0 the result is empty.
std::string Repeat(const std::string& text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += text;
  return all;
}

// Every "$D" becomes the case's scratch directory.
std::string Expand(std::string text, const std::string& dir) {
  // The search goes on behind the directory just put in, not at its start. A scratch path that
  // itself held "$D" would otherwise be expanded again and again without end.
  for (size_t at = text.find("$D"); at != std::string::npos; at = text.find("$D", at + dir.size()))
    text.replace(at, 2, dir);
  return text;
}

// A list of name and content pairs. The files are written and checked in the order given.
typedef std::vector<std::pair<std::string, std::string>> Files;

// One row is a full run: the files before it, the Listing, and what both logs and the files must
// hold afterwards. "$D" is expanded in the Listing and the ResultLog only, not in the trace or in
// file contents. Files that "after" does not name are not looked at, so a target that must stay
// untouched has to be listed there with its old content.
struct PatchRunCase {
  const char* what;
  int codePage;
  std::string listing;  // hits.txt in the scratch directory
  Files before;         // target files, named relative to it
  std::string resultLog;
  std::string trace;
  Files after;
  // How often the same Listing is run over the same folders. With 2, the logs must hold both runs,
  // and the second run edits what the first one left.
  int runs;
};

// Twelve lines, so that a two-digit line number and one with leading zeros, 0012, both have a line
// to hit.
const std::string kLines = "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10\r\n11\r\n12\r\n";

// The expected trace shows how far the classification of each line went. A line without '(' leaves
// nothing, "x(" leaves gate 0, and "a.c(12" adds gate 1 for its digits. "a.c(12x" also adds the
// byte behind the digits, x, and only "):" there brings gate 2. Lines swallowed or not reached
// leave no trace either, and where no line leaves any, there may be no TraceFile at all.
std::vector<PatchRunCase> Cases() {
  // A text takes at most 8192 bytes, so 10000 leave 1808 for a line of their own. In the second
  // string the lead byte is the 8192nd, and its trail byte comes along as the 8193rd so that the
  // character is not split.
  std::string longText(10000, 'x'), straddle = std::string(8191, 'x') + "\x82\xA0";
  // The record puts "a.c 1 " before the text and CR LF behind it, 8 bytes in all. So 4087 makes
  // 4095, which is written, and 4088 makes 4096, which is lost.
  std::string fits(4087, 'f'), tooLong(4088, 'g');
  // The same limit for mismatches, with 18 bytes around the line: 4077 makes 4095 and is shown,
  // 4078 makes 4096 and is lost.
  std::string shownLine(4077, 's'), lostLine(4078, 'l');
  // The first name is too long by itself. The second is under 260 bytes alone but passes the limit
  // once a directory of 9 bytes or more and a backslash stand before it. The third fills one text
  // exactly, so what follows it in the Listing falls behind the cut.
  std::string longName(300, 'n'), joinedName(250, 'j'), limit(8192, 'c');
  // Where long lines are cut, each piece has its own record, and pieces of 8192 bytes are too long
  // to be logged. The line of 9000 x, '(', 9000 digits and ')' has 18002 bytes: two pieces go
  // unlogged, and the last 1618 show as 1617 digits and ')'. In the same way 20002 bytes leave
  // 3618. The Listing with NUL bytes is built with its length, 30, since a plain literal would end
  // at the first of them.
  return {
      {"worked example", 1252,
       "src\\a.c(3): int x = 1;\r\nnothing here\r\n1\t$D\\b.c(10):   y();\r\n",
       {{"src\\a.c", "a\r\nb\r\nc\r\nd\r\n"}, {"b.c", kLines}},
       "src\\a.c 3 int x = 1;\r\n" + Mismatch("nothing here") + "$D\\b.c 10 y();\r\n" + kCompleted,
       kPatchTrace + kPatchTrace,
       {{"src\\a.c", "a\r\nb\r\nint x = 1;\r\nd\r\n"},
        {"b.c", "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\ny();\r\n11\r\n12\r\n"}},
       1},
      {"prefixes of one and two bytes drop through the line's first TAB; three bytes stay", 1252,
       "\tx\ta.c(1): zero\r\n1\ta.c(1): one\r\n12\t\t\ta.c(2): two\r\n123\ta.c(3): three\r\n",
       {{"a.c", "a\r\nb\r\nc\r\n"}},
       "not read $D\\x\ta.c\na.c 1 one\r\na.c 2 two\r\nnot read $D\\123\ta.c\n" + kCompleted,
       Repeat(kPatchTrace, 4), {{"a.c", "one\r\ntwo\r\nc\r\n"}}, 1},
      {"a TAB opening a line stays after a mismatch, goes after a PatchLine", 1252,
       "none\r\n\ta.c(1): x\r\na.c(2): y\r\n\ta.c(3): z\r\n",
       {{"a.c", "a\r\nb\r\nc\r\n"}},
       Mismatch("none") + "not read $D\\\ta.c\n" + "a.c 2 y\r\na.c 3 z\r\n" + kCompleted,
       Repeat(kPatchTrace, 3), {{"a.c", "a\r\ny\r\nz\r\n"}}, 1},
      {"an empty name ends the run", 1252,
       "a.c(1): x\r\n(12): y\r\nb.c(1): z\r\nnone\r\n", {{"a.c", "a\r\n"}, {"b.c", "b\r\n"}},
       "a.c 1 x\r\n" + kCompleted, kPatchTrace + kPatchTrace,
       {{"a.c", "x\r\n"}, {"b.c", "b\r\n"}}, 1},
      {"an empty name behind a prefix ends the run", 1252, "1\t(12): y\r\na.c(1): x\r\n",
       {{"a.c", "a\r\n"}}, kCompleted, kPatchTrace, {{"a.c", "a\r\n"}}, 1},
      {"empty lines: swallowed after a PatchLine, mismatches after a mismatch", 1252,
       "a.c(1): x\r\n\n\r\r\n\t\r\nnone\r\n\r", {{"a.c", "a\r\n"}},
       "a.c 1 x\r\n" + Mismatch("none") + Mismatch("") + kCompleted, kPatchTrace,
       {{"a.c", "x\r\n"}}, 1},
      {"mismatches and their traces", 1252,
       "C:\\Program Files (x86)\\a.c(12): x\r\na.c(12) : x\r\na.c(1).c(12): x\r\n"
       "a.c(12x\r\nodd\rx(\r\nplain\r\na.c(12",
       {},
       Mismatch("C:\\Program Files (x86)\\a.c(12): x") + Mismatch("a.c(12) : x") +
           Mismatch("a.c(1).c(12): x") + Mismatch("a.c(12x") + Mismatch("odd") + Mismatch("x(") +
           Mismatch("plain") + Mismatch("a.c(12") + kCompleted,
       "gate 0\r\n" "gate 0\r\ngate 1\r\n)" "gate 0\r\ngate 1\r\n)" "gate 0\r\ngate 1\r\nx"
       "gate 0\r\n" "gate 0\r\ngate 1\r\n",
       {}, 1},
      {"a '(' as the Listing's last byte", 1252, "x(", {}, Mismatch("x(") + kCompleted,
       "gate 0\r\n", {}, 1},
      {"a ')' as the Listing's last byte", 1252, "a.c(1)", {}, Mismatch("a.c(1)") + kCompleted,
       "gate 0\r\ngate 1\r\n)", {}, 1},
      {"text rules: no blank needed, a TAB after the blanks and trailing blanks kept, last line "
       "unterminated", 1252,
       "a.c(1):x\r\na.c(2):  \ty \t\r\na.c(3): z", {{"a.c", "a\r\nb\r\nc\r\n"}},
       "a.c 1 x\r\na.c 2 \ty \t\r\na.c 3 z\r\n" + kCompleted, Repeat(kPatchTrace, 3),
       {{"a.c", "x\r\n\ty \t\r\nz\r\n"}}, 1},
      {"line numbers 0, 0012, beyond the end, the largest and above it", 1252,
       "a.c(0): zero\r\na.c(0012): twelve\r\na.c(99): end\r\na.c(2147483647): max\r\n"
       "a.c(2147483648): over\r\na.c(99999999999999999999): far\r\n",
       {{"a.c", kLines}},
       "a.c 0 zero\r\na.c 12 twelve\r\na.c 99 end\r\na.c 2147483647 max\r\n" +
           Mismatch("a.c(2147483648): over") + Mismatch("a.c(99999999999999999999): far") +
           kCompleted,
       Repeat(kPatchTrace, 6),
       {{"a.c", "zero\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10\r\n11\r\ntwelve\r\nend\r\nmax\r\n"}},
       1},
      {"several PatchLines for one file, each on the last one's result", 1252,
       "a.c(3): C\r\na.c(5): E\r\na.c(3): C2\r\n", {{"a.c", "a\nb\nc"}},
       "a.c 3 C\r\na.c 5 E\r\na.c 3 C2\r\n" + kCompleted, Repeat(kPatchTrace, 3),
       {{"a.c", "a\nb\nC2\r\nE\r\n"}}, 1},
      {"4096-byte records: 4095 written, 4096 lost, lines replaced all the same", 1252,
       "a.c(1): " + fits + "\r\na.c(2): " + tooLong + "\r\n" + shownLine + "\r\n" + lostLine +
           "\r\n",
       {{"a.c", "a\r\nb\r\nc\r\n"}},
       "a.c 1 " + fits + "\r\n" + Mismatch(shownLine) + kCompleted, kPatchTrace + kPatchTrace,
       {{"a.c", fits + "\r\n" + tooLong + "\r\nc\r\n"}}, 1},
      {"long texts: 8192 bytes taken, 8193 when a double-byte character straddles, the rest a "
       "line of its own", 932,
       "a.c(1): " + longText + "\r\na.c(2): " + straddle + "yz\r\n", {{"a.c", "a\r\nb\r\n"}},
       Mismatch(std::string(1808, 'x')) + Mismatch("yz") + kCompleted, kPatchTrace + kPatchTrace,
       {{"a.c", std::string(8192, 'x') + "\r\n" + straddle + "\r\n"}}, 1},
      {"under 932 a lead byte takes the '(' behind it, but no line end and not the end", 932,
       "a.c(1): \x82\r\nb.c(1): y\r\nx\x82(1): y\r\n\x82\r\nd.c(1): w\r\nc.c(1): z\x82",
       {{"a.c", "a\r\n"}, {"b.c", "b\r\n"}, {"c.c", "c\r\n"}, {"d.c", "d\r\n"}},
       "a.c 1 \x82\r\nb.c 1 y\r\n" + Mismatch("x\x82(1): y") + Mismatch("\x82") +
           "d.c 1 w\r\nc.c 1 z\x82\r\n" + kCompleted,
       Repeat(kPatchTrace, 4),
       {{"a.c", "\x82\r\n"}, {"b.c", "y\r\n"}, {"c.c", "z\x82\r\n"}, {"d.c", "w\r\n"}}, 1},
      // UTF-8 of a CJK character can end in a Shift_JIS lead byte (E8 AA 9E: 0x9E).
      {"under 932 a UTF-8 Listing's lines end where they end", 932,
       "a.c(1): \xe8\xaa\x9e\r\nb.c(1): X\r\n", {{"a.c", "a\r\n"}, {"b.c", "b\r\n"}},
       "a.c 1 \xe8\xaa\x9e\r\nb.c 1 X\r\n" + kCompleted, kPatchTrace + kPatchTrace,
       {{"a.c", "\xe8\xaa\x9e\r\n"}, {"b.c", "X\r\n"}}, 1},
      {"under 932 a lead byte takes neither a lone LF nor a lone CR: text, name and "
       "classification", 932,
       "a.c(1): \x9e\nb.c(1): \x9e\rm\x9e\na.c(2): y\rn\x9e\rb.c(2): z\n\x9e\nc.c(1): w",
       {{"a.c", "a\r\nb\r\n"}, {"b.c", "b\r\nc\r\n"}, {"c.c", "c\r\n"}},
       "a.c 1 \x9e\r\nb.c 1 \x9e\r\n" + Mismatch("m\x9e") + "a.c 2 y\r\n" + Mismatch("n\x9e") +
           "b.c 2 z\r\n" + Mismatch("\x9e") + "c.c 1 w\r\n" + kCompleted,
       Repeat(kPatchTrace, 5),
       {{"a.c", "\x9e\r\ny\r\n"}, {"b.c", "\x9e\r\nz\r\n"}, {"c.c", "w\r\n"}}, 1},
      {"under 932 a Shift_JIS pair before any line end stays whole", 932,
       "a.c(1): \x82\xa0\r\nb.c(1): \x93\xfa\na.c(2): \x9e\x40\rb\x82\xa0.c(1): \x82\x9e",
       {{"a.c", "a\r\nb\r\n"}, {"b.c", "b\r\n"}, {"b\x82\xa0.c", "c\r\n"}},
       "a.c 1 \x82\xa0\r\nb.c 1 \x93\xfa\r\na.c 2 \x9e\x40\r\nb\x82\xa0.c 1 \x82\x9e\r\n" +
           kCompleted,
       Repeat(kPatchTrace, 4),
       {{"a.c", "\x82\xa0\r\n\x9e\x40\r\n"}, {"b.c", "\x93\xfa\r\n"},
        {"b\x82\xa0.c", "\x82\x9e\r\n"}},
       1},
      {"under 1252 the same bytes are single characters", 1252,
       "a.c(1): \x82\r\nb.c(1): y\r\n", {{"a.c", "a\r\n"}, {"b.c", "b\r\n"}},
       "a.c 1 \x82\r\nb.c 1 y\r\n" + kCompleted, kPatchTrace + kPatchTrace,
       {{"a.c", "\x82\r\n"}, {"b.c", "y\r\n"}}, 1},
      {"under 932 a double-byte name and text stay whole", 932,
       "\x95\\.c(1): \x95\\\r\n", {{"\x95\\.c", "a\r\n"}},
       "\x95\\.c 1 \x95\\\r\n" + kCompleted, kPatchTrace, {{"\x95\\.c", "\x95\\\r\n"}}, 1},
      {"NUL bytes: a text ends at one, a name with one is not read", 1252,
       std::string("a.c(1): p\0q\r\nn\0o\r\nb\0.c(1): r\r\n", 30), {{"a.c", "a\r\nb\r\n"}},
       "a.c 1 p\r\n" + Mismatch("n") + "not read $D\\b\n" + kCompleted,
       kPatchTrace + kPatchTrace, {{"a.c", "p\r\nb\r\n"}}, 1},
      {"empty, missing and directory targets are not read", 1252,
       "e.c(1): x\r\nm.c(1): x\r\nsub(1): x\r\n", {{"e.c", ""}, {"sub\\f", "f"}},
       "not read $D\\e.c\nnot read $D\\m.c\nnot read $D\\sub\n" + kCompleted,
       Repeat(kPatchTrace, 3), {{"e.c", ""}, {"m.c", kMissing}}, 1},
      {"names: a leading backslash is joined too; a subdirectory is reached", 1252,
       "\\a.c(1): x\r\nsub\\b.c(1): y\r\n", {{"a.c", "a\r\n"}, {"sub\\b.c", "b\r\n"}},
       "\\a.c 1 x\r\nsub\\b.c 1 y\r\n" + kCompleted, kPatchTrace + kPatchTrace,
       {{"a.c", "x\r\n"}, {"sub\\b.c", "y\r\n"}}, 1},
      {"names as the system reads them: the file read is the file replaced", 1252,
       "d.c\\.(1): one\r\nd.c\\x\\..(2): two\r\n.\\a.c(1): three\r\nsub\\.\\b.c(1): four\r\n"
       "sub\\missing\\..\\c.c(1): five\r\nsub\\*.c(1): six\r\n",
       {{"d.c", "a\r\nb\r\n"}, {"a.c", "a\r\n"}, {"sub\\b.c", "b\r\n"}, {"sub\\c.c", "c\r\n"}},
       "d.c\\. 1 one\r\nd.c\\x\\.. 2 two\r\n.\\a.c 1 three\r\nsub\\.\\b.c 1 four\r\n"
       "sub\\missing\\..\\c.c 1 five\r\nnot read $D\\sub\\*.c\n" + kCompleted,
       Repeat(kPatchTrace, 6),
       {{"d.c", "one\r\ntwo\r\n"}, {"a.c", "three\r\n"}, {"sub\\b.c", "four\r\n"},
        {"sub\\c.c", "five\r\n"}},
       1},
      {"an over-long name, or joined path, is not read, never cut", 1252,
       longName + "(1): x\r\n" + joinedName + "(1): x\r\n", {},
       "not read $D\\" + longName + "\n" + "not read $D\\" + joinedName + "\n" + kCompleted,
       kPatchTrace + kPatchTrace, {}, 1},
      {"LF line ends end lines as CR LF does: PatchLines, mismatches, empty lines", 1252,
       "a.c(2): TWO\nb.c(1): X\nnone\nodd\r\n\nx(\n\r\na.c(3): 3", {{"a.c", "1\r\n2\r\n3\r\n"}, {"b.c", "b\r\n"}},
       "a.c 2 TWO\r\nb.c 1 X\r\n" + Mismatch("none") + Mismatch("odd") + Mismatch("") +
           Mismatch("x(") + Mismatch("") + "a.c 3 3\r\n" + kCompleted,
       kPatchTrace + kPatchTrace + "gate 0\r\n" + kPatchTrace,
       {{"a.c", "1\r\nTWO\r\n3\r\n"}, {"b.c", "X\r\n"}}, 1},
      {"an LF right behind a CR is no line end of its own, behind a lead byte too", 932,
       "m\x82\r\na.c(1): \x82\r\nb\n", {{"a.c", "a\r\n"}},
       Mismatch("m\x82") + "a.c 1 \x82\r\n" + Mismatch("b") + kCompleted, kPatchTrace,
       {{"a.c", "\x82\r\n"}}, 1},
      {"a line cut after 8192 bytes is classified once, its '(' and digits behind the cut", 1252,
       std::string(9000, 'x') + "(" + std::string(9000, '1') + ")", {},
       Mismatch(std::string(1617, '1') + ")") + kCompleted, "gate 0\r\ngate 1\r\n)", {}, 1},
      {"a '(' far behind the cuts is found once; every piece is a mismatch", 1252,
       std::string(20000, 'x') + "(y", {}, Mismatch(std::string(3616, 'x') + "(y") + kCompleted,
       "gate 0\r\n", {}, 1},
      {"a lone CR ends a mismatch line and takes no byte with it", 1252,
       "junk\rxa.c(1): X\r\nmis\rmatch\nodd\r\r\nlast\r", {{"a.c", "a\r\n"}, {"xa.c", "b\r\n"}},
       Mismatch("junk") + "xa.c 1 X\r\n" + Mismatch("mis") + Mismatch("match") + Mismatch("odd") +
           Mismatch("") + Mismatch("last") + kCompleted,
       kPatchTrace, {{"a.c", "a\r\n"}, {"xa.c", "X\r\n"}}, 1},
      {"the rest of a PatchLine cut after 8192 bytes is a mismatch, never a PatchLine", 1252,
       "log.txt(1): " + limit + "x.c(1): INJECTED\r\na.c(1): " + limit + "\t\tx.c(1): TABS\r\n"
       "a.c(2): " + limit + limit + "x.c(1): FAR\r\n",
       {{"log.txt", "old\r\n"}, {"a.c", "a\r\nb\r\n"}, {"x.c", "x\r\n"}},
       Mismatch("x.c(1): INJECTED") + Mismatch("x.c(1): TABS") + Mismatch("x.c(1): FAR") +
           kCompleted,
       Repeat(kPatchTrace, 3),
       {{"log.txt", limit + "\r\n"}, {"a.c", limit + "\r\n" + limit + "\r\n"}, {"x.c", "x\r\n"}},
       1},
      {"the rest of a cut mismatch is a mismatch, never a PatchLine", 1252,
       "a(" + limit.substr(2) + "x.c(1): INJECTED\r\na.c(99999999999): " + limit +
           "x.c(1): LARGE\r\n",
       {{"x.c", "x\r\n"}},
       Mismatch("x.c(1): INJECTED") +
           Mismatch(limit.substr(limit.size() - 18) + "x.c(1): LARGE") + kCompleted,
       "gate 0\r\n" + kPatchTrace, {{"x.c", "x\r\n"}}, 1},
      {"a lead byte as a text's 8192nd byte, before a CR, ends the text: nothing is cut", 932,
       "a.c(1): " + limit.substr(1) + "\x82\r\nx.c(1): I\r\na(" + limit.substr(3) +
           "\x82\r\nx.c(2): J\r\n",
       {{"a.c", "a\r\n"}, {"x.c", "x\r\ny\r\n"}},
       "x.c 1 I\r\nx.c 2 J\r\n" + kCompleted, kPatchTrace + kPatchTrace + "gate 0\r\n" + kPatchTrace,
       {{"a.c", limit.substr(1) + "\x82\r\n"}, {"x.c", "I\r\nJ\r\n"}}, 1},
      {"a UTF-8 byte-order mark opening the Listing is passed over; elsewhere its bytes stay", 1252,
       "\xEF\xBB\xBF" "a.c(1): X\r\n\xEF\xBB\xBF" "b.c(1): Y\r\n", {{"a.c", "a\r\n"}, {"b.c", "b\r\n"}},
       "a.c 1 X\r\nnot read $D\\\xEF\xBB\xBF" "b.c\n" + kCompleted, kPatchTrace + kPatchTrace,
       {{"a.c", "X\r\n"}, {"b.c", "b\r\n"}}, 1},
      {"a Listing of a byte-order mark alone has no line", 1252, "\xEF\xBB\xBF", {}, kCompleted,
       kMissing, {}, 1},
      {"a second run appends to both logs", 1252, "a.c(2): x\r\n", {{"a.c", "a\r\nb\r\n"}},
       "a.c 2 x\r\n" + kCompleted + "a.c 2 x\r\n" + kCompleted, kPatchTrace + kPatchTrace,
       {{"a.c", "a\r\nx\r\n"}}, 2},
  };
}

// The members are initialised in the order they are declared, and that order matters: program is
// made from dir, and trace from program. The folder itself is made in SetUp, because the ASSERT
// macros need a function that returns nothing.
struct PatchRunTest : testing::Test {
  std::string dir = MakeScratchDirectory();
  std::string program = Join(dir, "bin");
  std::string trace = UseOwnTraceFile(program);
  // The current directory belongs to the whole process, so it is noted here and put back after
  // each run and each test.
  char previous[MAX_PATH];

  void SetUp() override {
    ASSERT_GT(GetCurrentDirectoryA(sizeof previous, previous), 0u);
    ASSERT_TRUE(CreateDirectoryA(program.c_str(), nullptr));
  }
  // Gives a loop the clean start that a new test object would have. The steps follow the order of
  // the member initialisers, and paths taken from Path before this call still lead to the old
  // folders.
  void NewFolders() {
    dir = MakeScratchDirectory();
    program = Join(dir, "bin");
    trace = UseOwnTraceFile(program);
    ASSERT_TRUE(CreateDirectoryA(program.c_str(), nullptr));
  }
  void TearDown() override { SetCurrentDirectoryA(previous); }

  std::string Path(const std::string& name) { return Join(dir, name); }
  // The ResultLog lies beside the Listing, not beside the program. This name fits hits.txt only,
  // so tests with another Listing spell out their own.
  std::string ResultLog() { return ReadFixture(Path("res_hits.txt")); }
  std::string Trace() { return ReadFixture(trace); }
  // PatchRunAt runs inside the test process, so no patchrun.exe has to exist: its path tells the
  // run where the program's folder is. Restoring the current directory keeps one run from changing
  // where the next one starts.
  void Run(const std::string& tail) {
    PatchRunAt(Join(program, "patchrun.exe").c_str(), tail.c_str());
    SetCurrentDirectoryA(previous);
  }
  // Targets may lie in the subdirectories "src" and "sub".
  void WriteFiles(const Files& files) {
    // Both folders are made even when a case has no file in them, for WriteFixture needs them to
    // exist. The case whose Listing names "sub" itself also relies on this to have a directory as
    // its target.
    CreateDirectoryA(Path("src").c_str(), nullptr);
    CreateDirectoryA(Path("sub").c_str(), nullptr);
    for (const auto& file : files) WriteFixture(Path(file.first), file.second);
  }
};

TEST_F(PatchRunTest, Cases) {
  for (const PatchRunCase& c : Cases()) {
    SCOPED_TRACE(c.what);
    // Has to come first: it changes dir, from which Path and Expand below take their result.
    NewFolders();
    CodePage page(c.codePage);
    WriteFiles(c.before);
    WriteFixture(Path("hits.txt"), Expand(c.listing, dir));
    // The logs are not cleared between the runs, so a case with two runs sees both in one file.
    for (int run = 0; run < c.runs; ++run) Run(Path("hits.txt"));
    EXPECT_EQ(ResultLog(), Expand(c.resultLog, dir));
    EXPECT_EQ(Trace(), c.trace);
    for (const auto& file : c.after) EXPECT_EQ(ReadFixture(Path(file.first)), file.second) << file.first;
    // The Listing is input only, and must come out of the run with the bytes it went in with.
    EXPECT_EQ(ReadFixture(Path("hits.txt")), Expand(c.listing, dir));
  }
}

// Missing, empty or unnamed Listings, and names that do not fit: nothing
// is read, nothing written anywhere.
TEST_F(PatchRunTest, NothingWrittenWithoutAListing) {
  WriteFixture(Path("empty.txt"), "");
  WriteFixture(Path("held.txt"), "a.c(1): x\r\n");
  FileHolder holder;
  ASSERT_TRUE(HoldOpenElsewhere(Path("held.txt"), &holder));
  // The last two tails, nothing and a pair of quotes, both stand for an empty path.
  for (const std::string& tail :
       {Path("missing.txt"), Path("empty.txt"), Path("held.txt"), std::string(), std::string("\"\"")}) {
    SCOPED_TRACE(tail);
    Run(tail);
    EXPECT_EQ(Trace(), kMissing);
  }
  Release(&holder);
  for (const char* log : {"res_missing.txt", "res_empty.txt", "res_held.txt"})
    EXPECT_FALSE(FixtureExists(Path(log))) << log;
  // The name that the ResultLog of a Listing without a name would have in the program's folder.
  EXPECT_FALSE(FixtureExists(Join(program, "res_.txt")));
  EXPECT_FALSE(FixtureExists(Join(program, "state")));  // no state folder made either
}

// A tail longer than the path buffer must not be cut into the name of the
// 259-byte Listing that its first bytes spell; a Listing whose ResultLog
// path would not fit is not read either.
TEST_F(PatchRunTest, OverlongTailIsNotCut) {
  const std::string name = "h.abcdefghi";  // its ResultLog name is shorter
  // Chosen so that directory, backslash, folder, backslash and name make exactly 259 bytes, the
  // longest path that fits MAX_PATH with its NUL. With a scratch directory of 40 bytes and this
  // name of 11, room is 259 - 40 - 2 - 11 = 206.
  size_t room = MAX_PATH - 1 - dir.size() - 2 - name.size();
  ASSERT_GT(room, 0u);
  // A single folder name can have 255 bytes at most. The bound also catches a scratch directory
  // that is too long: room is unsigned, so it would wrap round to a huge number and pass the check
  // above.
  ASSERT_LT(room, 256u);
  std::string deep = Path(std::string(room, 'd'));
  ASSERT_TRUE(CreateDirectoryA(deep.c_str(), nullptr));
  std::string listing = Join(deep, name);
  ASSERT_EQ(listing.size(), MAX_PATH - 1u);
  WriteFixture(listing, "a.c(1): x\r\n");
  // The control: at exactly 259 bytes the Listing is still read. Its target a.c does not exist
  // yet, hence the "not read" record.
  Run(listing);
  EXPECT_EQ(ReadFixture(Join(deep, "res_h.txt")), "not read " + deep + "\\a.c\n" + kCompleted);
  // Both logs of the control run are removed, so that finding one below can only mean that a
  // refused tail was run after all.
  DeleteFileA(Join(deep, "res_h.txt").c_str());
  DeleteFileA(trace.c_str());
  // Also 259 bytes, but without a dot there is no extension to give up. "res_" and ".txt" come on
  // top of the whole name, and the log's path would be 267 bytes.
  std::string unlogged = Join(deep, "habcdefghij");
  WriteFixture(unlogged, "a.c(1): x\r\n");
  WriteFixture(Join(deep, "a.c"), "a\r\n");
  for (const std::string& tail : {listing + "x", listing + " more", unlogged}) {
    SCOPED_TRACE(tail.substr(deep.size()));
    Run(tail);
    EXPECT_FALSE(FixtureExists(Join(deep, "res_h.txt")));
    EXPECT_EQ(Trace(), kMissing);
    EXPECT_EQ(ReadFixture(Join(deep, "a.c")), "a\r\n");
  }
}

// A full target name over 259 bytes must not be cut into the name of the
// 259-byte file its first bytes spell. The file's name leaves room beside
// it for the temporary file, so a cut name would be replaced.
TEST_F(PatchRunTest, OverlongFullTargetNameIsNotCut) {
  const std::string name(32, 't');
  // The same sum as in the test before, with a name of 32 bytes: the target's full path comes to
  // 259.
  size_t room = MAX_PATH - 1 - dir.size() - 2 - name.size();
  ASSERT_GT(room, 0u);
  ASSERT_LT(room, 256u);
  std::string deep = Path(std::string(room, 'd'));
  ASSERT_TRUE(CreateDirectoryA(deep.c_str(), nullptr));
  std::string target = Join(deep, name);
  ASSERT_EQ(target.size(), MAX_PATH - 1u);
  WriteFixture(target, "a\r\n");
  // "x" makes a name of 260 bytes that belongs to no file. "\\." makes 261 bytes that the system
  // would read as the target itself, and it is refused all the same, as the length counts as
  // written.
  for (const std::string& tail : {std::string("x"), std::string("\\.")}) {
    SCOPED_TRACE(tail);
    WriteFixture(Path("hits.txt"), target + tail + "(1): x\r\n");
    // The log grows with each run, and the comparison below is with the whole of it.
    DeleteFileA(Path("res_hits.txt").c_str());
    Run(Path("hits.txt"));
    EXPECT_EQ(ResultLog(), "not read " + target + tail + "\n" + kCompleted);
    EXPECT_EQ(ReadFixture(target), "a\r\n");
  }
}

// The NotReadRecord of a name too long for any record shows what fits.
TEST_F(PatchRunTest, HugeNameIsShownAsFarAsTheRecordAllows) {
  std::string name(5000, 'h');
  WriteFixture(Path("hits.txt"), name + "(1): x\r\n");
  Run(Path("hits.txt"));
  std::string record = "not read " + dir + "\\";
  // The name gets what is left of 4095 bytes, less one for the LF. With a directory of 40 bytes
  // the record starts with 50, so 4044 of the 5000 h are shown and the line end is kept.
  record += name.substr(0, 4095 - record.size() - 1) + "\n";
  EXPECT_EQ(record.size(), 4095u);
  EXPECT_EQ(ResultLog(), record + kCompleted);
}

// The two targets fail at different steps. The held one cannot be opened and gets a "not read"
// record. The read-only one has no such record and no line for an edit either, and its bytes and
// its attribute stay.
TEST_F(PatchRunTest, ReadOnlyAndHeldTargetsStayAsTheyWere) {
  WriteFixture(Path("ro.c"), "a\r\n");
  WriteFixture(Path("held.c"), "h\r\n");
  MakeReadOnly(Path("ro.c"), true);
  FileHolder holder;
  ASSERT_TRUE(HoldOpenElsewhere(Path("held.c"), &holder));
  WriteFixture(Path("hits.txt"), "ro.c(1): x\r\nheld.c(1): y\r\n");
  Run(Path("hits.txt"));
  // The hold has to end before held.c can be read back below.
  Release(&holder);
  EXPECT_EQ(ResultLog(), Expand("not read $D\\held.c\n", dir) + kCompleted);
  EXPECT_EQ(ReadFixture(Path("ro.c")), "a\r\n");
  EXPECT_EQ(ReadFixture(Path("held.c")), "h\r\n");
  EXPECT_TRUE(GetFileAttributesA(Path("ro.c").c_str()) & FILE_ATTRIBUTE_READONLY);
  // Windows does not delete a read-only file, so the attribute is taken off again once it has been
  // checked.
  MakeReadOnly(Path("ro.c"), false);
}

// Scanners and indexers hold a file for a moment: the TraceFile, the
// ResultLog or a target held by another process as the run starts is
// waited for, and every record and edit arrives.
TEST_F(PatchRunTest, FilesHeldForAMomentAreWaitedFor) {
  for (const char* held : {"D.TXT", "res_hits.txt", "a.c"}) {
    SCOPED_TRACE(held);
    NewFolders();
    // A file must exist to be held, so the ResultLog is made empty here, and the TraceFile with
    // its folders just below.
    WriteFiles({{"a.c", "a\r\nb\r\n"}, {"b.c", "c\r\n"}, {"res_hits.txt", ""}});
    ASSERT_TRUE(CreateDirectoryA(Join(program, "state").c_str(), nullptr));
    CreateDirectoryA(Join(Join(program, "state"), "patchrun").c_str(), nullptr);
    WriteFixture(trace, "");
    WriteFixture(Path("hits.txt"), "a.c(1): x\r\nnone\r\nb.c(1): y\r\n");
    FileHolder holder;
    // The hold is in place before the run starts, so the run's first attempt to open the file
    // meets it. Only the TraceFile lies outside the scratch directory's top level and needs its
    // own path.
    ASSERT_TRUE(HoldOpenElsewhereFor(std::string(held) == "D.TXT" ? trace : Path(held), 500, &holder));
    Run(Path("hits.txt"));
    Release(&holder);
    // The same result is expected whichever file was held: a hold may delay the run but must not
    // cost a record or an edit.
    EXPECT_EQ(ResultLog(), "a.c 1 x\r\n" + Mismatch("none") + "b.c 1 y\r\n" + kCompleted);
    EXPECT_EQ(Trace(), kPatchTrace + kPatchTrace);
    EXPECT_EQ(ReadFixture(Path("a.c")), "x\r\nb\r\n");
    EXPECT_EQ(ReadFixture(Path("b.c")), "y\r\n");
  }
}

// The real program started with exact command lines.
struct PatchRunProcessTest : ProgramRunTest {
  // The exit code of the program started on `tail` from `current`.
  DWORD Start(const std::string& tail, const std::string& current) {
    PROCESS_INFORMATION process;
    // The tests expect an exit code of 0, so this value marks a program that did not start, or
    // whose code could not be had.
    if (!Launch(tail, current.c_str(), &process)) return 0xDEAD;
    // The files may be read only after the program has ended, when its logs and edits are
    // complete.
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0xDEAD;
    GetExitCodeProcess(process.hProcess, &code);
    // Comes last, since the exit code is still asked for through the process handle.
    Finish(&process);
    return code;
  }
};

TEST_F(PatchRunProcessTest, CommandLines) {
  std::string trace = UseOwnTraceFile(dir);
  std::string elsewhere = Path("elsewhere");
  ASSERT_TRUE(CreateDirectoryA(elsewhere.c_str(), nullptr));
  // Both folders hold an a.c and a rel.txt, with different contents. Which a.c is edited, and with
  // which text, tells where a relative path was taken from.
  WriteFixture(Path("a.c"), "a\r\nb\r\nc\r\n");
  WriteFixture(Path("hits.txt"), "a.c(1): one\r\n");
  WriteFixture(Path("my hits.txt"), "a.c(2): two\r\n");
  WriteFixture(Path("rel.txt"), "a.c(3): three\r\n");
  WriteFixture(Join(elsewhere, "a.c"), "a\r\n");
  WriteFixture(Join(elsewhere, "rel.txt"), "a.c(1): here\r\n");
  // A quoted tail with words after the closing quote: the quoted part alone.
  EXPECT_EQ(Start("\"" + Path("hits.txt") + "\" ignored \"words\"", elsewhere), 0u);
  EXPECT_EQ(ReadFixture(Path("res_hits.txt")), "a.c 1 one\r\n" + kCompleted);
  // An unquoted tail with a blank is one path.
  EXPECT_EQ(Start(Path("my hits.txt"), elsewhere), 0u);
  EXPECT_EQ(ReadFixture(Path("res_my hits.txt")), "a.c 2 two\r\n" + kCompleted);
  // A relative Listing is taken from the program's directory on Windows; on
  // POSIX from the current one, and one beside the program is not read.
  EXPECT_EQ(Start("rel.txt", elsewhere), 0u);
  // Asked once and used for each expectation that follows, so the two targets share one test.
  bool fromProgram = TakesRelativePathsFromProgram();
  EXPECT_EQ(ReadFixture(Path("res_rel.txt")),
            fromProgram ? "a.c 3 three\r\n" + kCompleted : std::string("<missing>"));
  EXPECT_EQ(ReadFixture(Path("a.c")), fromProgram ? "one\r\ntwo\r\nthree\r\n" : "one\r\ntwo\r\nc\r\n");
  EXPECT_EQ(ReadFixture(Join(elsewhere, "res_rel.txt")),
            fromProgram ? std::string("<missing>") : "a.c 1 here\r\n" + kCompleted);
  EXPECT_EQ(ReadFixture(Join(elsewhere, "a.c")), fromProgram ? "a\r\n" : "here\r\n");
  // Each start reads one Listing with one PatchLine, whichever rel.txt it was, so the trace is the
  // same on both targets.
  EXPECT_EQ(ReadFixture(trace), Repeat(kPatchTrace, 3));
  EXPECT_FALSE(FixtureExists(Join(elsewhere, "D.TXT")));
  EXPECT_EQ(FixtureExists(Path("D.TXT")), fromProgram);
}

// The size counts the closing NUL: "abcd" fits 5 bytes, "abcde" does not and gives 0. Only what is
// copied counts, so a quoted "abcd" with more text behind it fits 5 as well. A quote is special
// only as the first byte, and without a second one the path runs to the end.
TEST(UnquoteArgumentTest, Cases) {
  struct Case {
    const char* source;
    size_t size;
    int result;
    const char* path;
  } cases[] = {
      {"C:\\w\\hits.txt", MAX_PATH, 1, "C:\\w\\hits.txt"},
      {"C:\\my hits.txt", MAX_PATH, 1, "C:\\my hits.txt"},
      {"\"C:\\my hits.txt\" rest \"x\"", MAX_PATH, 1, "C:\\my hits.txt"},
      {"\"C:\\open", MAX_PATH, 1, "C:\\open"},
      {"a\"b\"", MAX_PATH, 1, "a\"b\""},
      {"\"\"", MAX_PATH, 1, ""},
      {"", MAX_PATH, 1, ""},
      {"abcd", 5, 1, "abcd"},
      {"abcde", 5, 0, ""},
      {"\"abcd\"efgh", 5, 1, "abcd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    // The buffer starts with other text to show that a refused path leaves an empty string,
    // neither the old content nor a cut name.
    char destination[MAX_PATH] = "junk";
    EXPECT_EQ(UnquoteArgument(c.source, destination, c.size), c.result);
    EXPECT_STREQ(destination, c.path);
  }
}

}  // namespace
