// Names as Windows reads them, before they reach a file: every call that
// takes a path, and GetFullPathNameA. The expectations are what Windows (as
// Wine runs it) does with the same names.
#include "tests/support.h"

#include <gtest/gtest.h>

#include <string.h>

#include <set>
#include <string>
#include <vector>

namespace {

const char kDirectory[] = "<directory>";

// The file each name reaches, from a folder of its own; or the error.
struct NameCase {
  // Taken relative to the fixture's scratch folder: the test joins the two and passes the text on
  // as it stands, so trailing dots and spaces reach the call.
  const char* name;
  const char* reaches;  // the file's bytes, or null
  DWORD error;          // when it reaches none
};

// The same on both builds.
const NameCase kNameCases[] = {
    {"sub..\\a.c", nullptr, ERROR_PATH_NOT_FOUND},
    {"sub \\a.c", nullptr, ERROR_PATH_NOT_FOUND},
    {"sub .\\a.c", nullptr, ERROR_PATH_NOT_FOUND},
    {"sub\\missing\\..\\a.c", "sub a.c", 0},
    {"sub\\inner\\..\\..\\b.c", "top b.c", 0},
    {"sub\\.\\inner\\.\\a.c", "inner a.c", 0},
    {"sub//inner\\\\a.c", "inner a.c", 0},
    {"d.c\\.", "top d.c", 0},
    {"d.c\\x\\..", "top d.c", 0},
    {"d.c\\..\\a.c", "top a.c", 0},
    {"a.c\\", nullptr, ERROR_INVALID_NAME},
    {"missing\\", nullptr, ERROR_FILE_NOT_FOUND},
    {"missing\\x\\", nullptr, ERROR_PATH_NOT_FOUND},
    {"sub\\.. \\a.c", nullptr, ERROR_PATH_NOT_FOUND},
    {"sub", nullptr, ERROR_ACCESS_DENIED},
    {"a*c", nullptr, ERROR_INVALID_NAME},
    {"a?c", nullptr, ERROR_INVALID_NAME},
    {"a<c", nullptr, ERROR_INVALID_NAME},
    {"a>c", nullptr, ERROR_INVALID_NAME},
    {"a\"c", nullptr, ERROR_INVALID_NAME},
    {"a|c", nullptr, ERROR_INVALID_NAME},
    {"a\x01" "c", nullptr, ERROR_INVALID_NAME},
    {"a\x1f" "c", nullptr, ERROR_INVALID_NAME},
    {"a\tc", nullptr, ERROR_INVALID_NAME},
    {"sub\\a*\\a.c", nullptr, ERROR_INVALID_NAME},
    {"sub\\a|\\..\\a.c", "sub a.c", 0},
    {"a\x7f" "c", nullptr, ERROR_FILE_NOT_FOUND},
    // Under 932: 0x5C and 0x7C as second bytes are neither '\' nor '|'.
    {"\x95\\.c", "hyo.c", 0},
    {"\x95\\\\x.c", "hyo x.c", 0},
    {"\x95\\\\..\\a.c", "top a.c", 0},
    {"\x83|", "po", 0},
    {"\x83|\\..\\a.c", "top a.c", 0},
    {"a.c\x81", "top a.c", 0},  // a lead byte that ends the name is dropped
};

std::string Error(DWORD code) { return "error " + std::to_string(code); }

// Names whose trailing dots and blanks Windows drops: there they reach the
// file without them, here the file they spell. Besides the folder's own
// files, "a.c.", "c ", "b.c.", "sub." (holding a.c) and "\x83|." are made by
// their exact bytes.
struct TrailingNameCase {
  const char* name;
  std::string onWindows;  // what the name reaches: bytes, or the error
  std::string onPosix;
};

const TrailingNameCase kTrailingNameCases[] = {
    {"a.c", "top a.c", "top a.c"},
    {"a.c.", "top a.c", "exact a.c."},
    {"a.c..", "top a.c", Error(ERROR_FILE_NOT_FOUND)},
    {"b.c.", "top b.c", "exact b.c."},
    {"b.c. . .", "top b.c", Error(ERROR_FILE_NOT_FOUND)},
    {"b.c .", "top b.c", Error(ERROR_FILE_NOT_FOUND)},
    {"c ", "top c", "exact c "},
    {"c. ", "top c", Error(ERROR_FILE_NOT_FOUND)},
    {"sub.\\a.c", "sub a.c", "exact sub.\\a.c"},
    {"sub..\\a.c", "exact sub.\\a.c", Error(ERROR_PATH_NOT_FOUND)},
    {"sub.\\", Error(ERROR_ACCESS_DENIED), Error(ERROR_ACCESS_DENIED)},
    {"a.c.\\", Error(ERROR_INVALID_NAME), Error(ERROR_INVALID_NAME)},
    {"d.c.\\", Error(ERROR_INVALID_NAME), Error(ERROR_FILE_NOT_FOUND)},
    {"sub\\...\\a.c", Error(ERROR_INVALID_NAME), Error(ERROR_PATH_NOT_FOUND)},
    {"\x95\\.c.", "hyo.c", Error(ERROR_FILE_NOT_FOUND)},
    {"\x95\\.\\x.c", "hyo x.c", Error(ERROR_PATH_NOT_FOUND)},
    {"\x83|.", "po", "exact \x83|."},
};

// `name` made full, and where it ends: the path from the folder on, with
// '\' as separator (nothing for the folder itself), and its file part.
struct FullPathCase {
  const char* name;
  const char* full;
  const char* filePart;  // null when the full path ends in a separator
};

const FullPathCase kFullPathCases[] = {
    {"sub\\missing\\..\\a.c", "\\sub\\a.c", "a.c"},
    {"sub \\", "\\sub \\", nullptr},
    {"sub\\.", "\\sub", "sub"},
    {"sub\\inner\\..\\", "\\sub\\", nullptr},
    {"sub//a.c", "\\sub\\a.c", "a.c"},
    {"a*c", "\\a*c", "a*c"},
    {"a|c", "\\a|c", "a|c"},
    {"\x95\\\\..\\a.c", "\\a.c", "a.c"},
};

// Full paths of names with trailing dots and blanks, per build.
struct TrailingFullPathCase {
  FullPathCase onWindows;
  FullPathCase onPosix;
};

const TrailingFullPathCase kTrailingFullPathCases[] = {
    {{"a.c. . .", "\\a.c", "a.c"}, {"a.c. . .", "\\a.c. . .", "a.c. . ."}},
    {{"c ", "\\c", "c"}, {"c ", "\\c ", "c "}},
    {{"sub.\\", "\\sub\\", nullptr}, {"sub.\\", "\\sub.\\", nullptr}},
    {{"sub.\\a.c", "\\sub\\a.c", "a.c"}, {"sub.\\a.c", "\\sub.\\a.c", "a.c"}},
    {{"sub..\\a.c", "\\sub.\\a.c", "a.c"}, {"sub..\\a.c", "\\sub..\\a.c", "a.c"}},
    {{"sub .\\a.c", "\\sub \\a.c", "a.c"}, {"sub .\\a.c", "\\sub .\\a.c", "a.c"}},
    {{"sub\\...", "\\sub\\", nullptr}, {"sub\\...", "\\sub\\...", "..."}},
    {{"sub\\...\\a.c", "\\sub\\..\\a.c", "a.c"}, {"sub\\...\\a.c", "\\sub\\...\\a.c", "a.c"}},
    {{"sub\\inner\\.. ", "\\sub\\inner\\", nullptr},
     {"sub\\inner\\.. ", "\\sub\\inner\\.. ", ".. "}},
    {{"\x95\\.c.", "\\\x95\\.c", "\x95\\.c"}, {"\x95\\.c.", "\\\x95\\.c.", "\x95\\.c."}},
    {{"\x83|\\x. ", "\\\x83|\\x", "x"}, {"\x83|\\x. ", "\\\x83|\\x. ", "x. "}},
};

// Going byte by byte is sound under 932 as well, since 0x2F is never the second byte of a
// Shift_JIS character.
std::string WithBackslashes(std::string path) {
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

// On success the call returns the length without the NUL; when the buffer is too small it returns
// the size needed instead. A length below the buffer's size therefore means success. A failure is
// recorded without ending the test, and the caller goes on with "".
std::string FullPath(const std::string& name) {
  char full[MAX_PATH];
  DWORD length = GetFullPathNameA(name.c_str(), sizeof full, full, nullptr);
  EXPECT_GT(length, 0u) << name;
  EXPECT_LT(length, sizeof full) << name;
  return length > 0 && length < sizeof full ? WithBackslashes(std::string(full, length)) : "";
}

// What opening `path` for reading gives: the file's bytes, or its error.
std::string Reached(const std::string& path) {
  // Share mode 0 keeps others from opening the file while this handle is open, so the handle is
  // closed before returning; later steps open, move and delete the same files.
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  // The error takes the form the name table's test builds for its expectation:
  // ERROR_PATH_NOT_FOUND, which is 3, gives "error 3".
  if (file == INVALID_HANDLE_VALUE) return "error " + std::to_string(GetLastError());
  // The longest fixture, "inner a.c", has 9 bytes, so a single read gets a whole file.
  char bytes[64];
  DWORD done = 0;
  bool read = ReadFile(file, bytes, sizeof bytes, &done, nullptr);
  CloseHandle(file);
  return read ? std::string(bytes, done) : "unreadable";
}

// A set makes the comparison independent of the order in which the file system lists its entries.
// `error` is 0 when the search opened, else the reason it did not.
std::set<std::string> Found(const std::string& pattern, DWORD* error) {
  std::set<std::string> names;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(pattern.c_str(), &found);
  *error = search == INVALID_HANDLE_VALUE ? GetLastError() : 0;
  if (search == INVALID_HANDLE_VALUE) return names;
  // FindFirstFileA has already filled in the first match, so it is taken before FindNextFileA is
  // asked for another.
  do {
    // A pattern such as "sub.\*" also matches the folder's own "." and ".." entries, which would
    // otherwise have to stand in the expected names.
    if (strcmp(found.cFileName, ".") != 0 && strcmp(found.cFileName, "..") != 0)
      names.insert(found.cFileName);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return names;
}

struct PathNamesTest : testing::Test {
  // Declared first, so it is constructed before the scratch directory is made and destroyed after
  // the other members. The names with 0x95 0x5C and 0x83 0x7C read as single characters under 932.
  CodePage page{932};
  std::string dir = MakeScratchDirectory();
  // The working directory belongs to the whole process. SetUp keeps it here and TearDown puts it
  // back, since several tests move it.
  char previous[MAX_PATH];

  void SetUp() override {
    ASSERT_GT(GetCurrentDirectoryA(sizeof previous, previous), 0u);
    // "sub" has to come before "sub\inner", because CreateDirectoryA makes one level at a time.
    // The third name is one double-byte character, not 0x95 followed by a separator.
    for (const char* folder : {"sub", "sub\\inner", "\x95\\"})
      ASSERT_TRUE(CreateDirectoryA(Path(folder).c_str(), nullptr)) << folder;
    // The contents say where each file lies. Three folders hold an a.c, and the bytes read back
    // tell which of them a name reached.
    const std::vector<std::pair<const char*, const char*>> files = {
        {"a.c", "top a.c"},         {"b.c", "top b.c"},   {"c", "top c"},
        {"d.c", "top d.c"},         {"sub\\a.c", "sub a.c"}, {"sub\\inner\\a.c", "inner a.c"},
        {"\x95\\.c", "hyo.c"},      {"\x83|", "po"},      {"\x95\\\\x.c", "hyo x.c"}};
    for (const auto& file : files) WriteFixture(Path(file.first), file.second);
  }
  void TearDown() override { SetCurrentDirectoryA(previous); }

  std::string Path(const std::string& name) { return Join(dir, name); }
  // The verbatim form: nothing dropped on either build.
  std::string Exact(const std::string& name) { return "\\\\?\\" + Path(name); }
};

TEST_F(PathNamesTest, EachNameReachesItsFileOrFails) {
  for (const NameCase& c : kNameCases) {
    std::string expected = c.reaches ? c.reaches : Error(c.error);
    EXPECT_EQ(Reached(Path(c.name)), expected) << c.name;
  }
}

TEST_F(PathNamesTest, TrailingDotsAndBlanksAreDroppedOnWindowsOnly) {
  ASSERT_TRUE(CreateDirectoryA(Exact("sub.").c_str(), nullptr));
  for (const char* name : {"a.c.", "b.c.", "c ", "sub.\\a.c", "\x83|."})
    WriteFixture(Exact(name), std::string("exact ") + name);
  for (const TrailingNameCase& c : kTrailingNameCases)
    EXPECT_EQ(Reached(Path(c.name)), NamesLoseTrailingDots() ? c.onWindows : c.onPosix) << c.name;
  // The verbatim form is taken as it stands on both.
  EXPECT_EQ(Reached(Exact("a.c.")), "exact a.c.");
  EXPECT_EQ(Reached(Exact("sub.\\a.c")), "exact sub.\\a.c");
}

TEST_F(PathNamesTest, DotsAndDotDotsAreResolvedOnTheTextThroughALink) {
  if (!MakeDirectoryLink(Path("link"), Path("sub\\inner")))
    GTEST_SKIP() << "no directory links here";
  EXPECT_EQ(Reached(Path("link\\a.c")), "inner a.c");
  // If the link were followed before the "..", the parent would be sub and the answer "sub a.c".
  // Removing "link" from the text first leads to the top folder.
  EXPECT_EQ(Reached(Path("link\\..\\a.c")), "top a.c");
  EXPECT_EQ(FullPath(Path("link\\..")), FullPath(dir));
  // The working directory is kept as the text that set it, link and all.
  ASSERT_TRUE(SetCurrentDirectoryA(Path("link").c_str()));
  EXPECT_EQ(Reached("..\\a.c"), "top a.c");
  EXPECT_EQ(Reached("a.c"), "inner a.c");
}

TEST_F(PathNamesTest, DotDotStopsAtTheRoot) {
  std::string root = FullPath("\\");
  std::string full = FullPath(dir);
  // The substr below cuts the root off by its length, which is right only if the folder's full
  // path begins with that root.
  ASSERT_EQ(full.compare(0, root.size(), root), 0) << full;
  // One step more than the folder is deep, behind its full path and from
  // the folder itself; sized by its depth, so that the names fit in 259
  // bytes wherever the checkout lies.
  std::string below = full.substr(root.size());
  // Two steps plus one for each separator: for "w\t", two folders deep, that makes three, one more
  // than needed to reach the root.
  std::string up = "..\\..\\";
  for (char c : below)
    if (c == '\\') up += "..\\";
  EXPECT_EQ(FullPath(Path(up + "x")), root + "x");
  ASSERT_TRUE(SetCurrentDirectoryA(dir.c_str()));
  EXPECT_EQ(FullPath(up + "x"), root + "x");
  // Climbs past the root and comes back down the same folders; the surplus step must be ignored
  // for the file to be found.
  EXPECT_EQ(Reached(up + below + "\\a.c"), "top a.c");
}

void ExpectFullPath(const std::string& base, const std::string& name, const FullPathCase& c) {
  char full[MAX_PATH];
  char* filePart = full;
  DWORD length = GetFullPathNameA(name.c_str(), sizeof full, full, &filePart);
  ASSERT_GT(length, 0u) << c.name;
  ASSERT_LT(length, sizeof full) << c.name;
  EXPECT_EQ(WithBackslashes(std::string(full, length)), base + c.full) << c.name;
  if (c.filePart)
    EXPECT_STREQ(filePart, c.filePart) << c.name;
  else
    EXPECT_EQ(filePart, nullptr) << c.name;
}

TEST_F(PathNamesTest, FullPathsAndTheirFileParts) {
  std::string base = FullPath(dir);
  for (const FullPathCase& c : kFullPathCases) ExpectFullPath(base, Path(c.name), c);
  for (const TrailingFullPathCase& c : kTrailingFullPathCases) {
    const FullPathCase& own = NamesLoseTrailingDots() ? c.onWindows : c.onPosix;
    ExpectFullPath(base, Path(own.name), own);
  }
}

TEST_F(PathNamesTest, FullPathBufferSizes) {
  std::string name = Path("a.c");
  DWORD needed = GetFullPathNameA(name.c_str(), 0, nullptr, nullptr);
  // The last four bytes of the needed size are "a.c" and its NUL; the file part's position is
  // worked out from them further down.
  ASSERT_GT(needed, 4u);
  char full[MAX_PATH];
  memset(full, 'X', sizeof full);
  char* filePart = nullptr;
  // One byte short: the call reports the size again, NUL included, and leaves both the buffer and
  // the file part alone.
  EXPECT_EQ(GetFullPathNameA(name.c_str(), needed - 1, full, &filePart), needed);
  EXPECT_EQ(full[0], 'X');
  EXPECT_EQ(filePart, nullptr);
  // With just enough room the result no longer counts the NUL. For a path of 10 bytes, needed is
  // 11, the result is 10 and the file part starts at offset 7.
  EXPECT_EQ(GetFullPathNameA(name.c_str(), needed, full, &filePart), needed - 1);
  EXPECT_EQ(strlen(full), needed - 1);
  EXPECT_EQ(filePart, full + needed - 4);
  EXPECT_EQ(GetFullPathNameA("", sizeof full, full, &filePart), 0u);
}

TEST_F(PathNamesTest, RelativeNamesAreFullAgainstTheWorkingDirectory) {
  ASSERT_TRUE(SetCurrentDirectoryA(Path("sub\\inner").c_str()));
  char here[MAX_PATH];
  DWORD length = GetCurrentDirectoryA(sizeof here, here);
  ASSERT_GT(length, 0u);
  EXPECT_EQ(FullPath("."), WithBackslashes(std::string(here, length)));
  EXPECT_EQ(FullPath("x. "), WithBackslashes(std::string(here, length)) +
                                (NamesLoseTrailingDots() ? "\\x" : "\\x. "));
  EXPECT_EQ(FullPath("..\\..\\a.c"), FullPath(dir) + "\\a.c");
  EXPECT_EQ(Reached("..\\..\\a.c"), "top a.c");
  EXPECT_EQ(Reached("..\\missing\\..\\a.c"), "sub a.c");
  ASSERT_TRUE(SetCurrentDirectoryA("..\\..\\sub"));
  EXPECT_EQ(Reached("a.c"), "sub a.c");
}

// A search pattern is read the same way, wildcards allowed in its last
// component only.
TEST_F(PathNamesTest, SearchPatterns) {
  struct PatternCase {
    const char* pattern;
    std::set<std::string> names;
    DWORD error;
  };
  const PatternCase cases[] = {
      {"sub\\*", {"a.c", "inner"}, 0},
      {"sub\\missing\\..\\a.c", {"a.c"}, 0},
      {"a?c", {"a.c"}, 0},
      {"*.c.", {"a.c", "b.c", "d.c", "\x95\\.c"}, 0},
      {"sub\\a*\\a.c", {}, ERROR_INVALID_NAME},
      {"a|c", {}, ERROR_FILE_NOT_FOUND},
      {"sub\\*\\", {}, ERROR_FILE_NOT_FOUND},
  };
  for (const PatternCase& c : cases) {
    DWORD error = 0;
    EXPECT_EQ(Found(Path(c.pattern), &error), c.names) << c.pattern;
    EXPECT_EQ(error, c.error) << c.pattern;
  }
  // A folder's trailing dot goes on Windows; here "sub." is no folder.
  DWORD error = 0;
  std::set<std::string> inSub = {"a.c", "inner"};
  EXPECT_EQ(Found(Path("sub.\\*"), &error), NamesLoseTrailingDots() ? inSub : std::set<std::string>{});
  EXPECT_EQ(error, NamesLoseTrailingDots() ? 0u : static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST_F(PathNamesTest, EveryCallDropsTrailingDotsOnWindows) {
  if (!NamesLoseTrailingDots()) GTEST_SKIP() << "names keep their trailing dots here";
  ASSERT_TRUE(CreateDirectoryA(Path("made. .").c_str(), nullptr));
  EXPECT_EQ(GetFileAttributesA(Path("made").c_str()) & FILE_ATTRIBUTE_DIRECTORY,
            FILE_ATTRIBUTE_DIRECTORY);
  ASSERT_TRUE(MoveFileExA(Path("a.c.").c_str(), Path("made\\m.c ").c_str(), 0));
  EXPECT_EQ(Reached(Path("made\\m.c")), "top a.c");
  ASSERT_TRUE(SetFileAttributesA(Path("made.\\m.c.").c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_TRUE(GetFileAttributesA(Path("made\\m.c").c_str()) & FILE_ATTRIBUTE_READONLY);
  ASSERT_TRUE(SetFileAttributesA(Path("made\\x\\..\\m.c").c_str(), FILE_ATTRIBUTE_NORMAL));
  EXPECT_TRUE(DeleteFileA(Path("made\\m.c . ").c_str()));
  EXPECT_FALSE(FixtureExists(Path("made\\m.c")));
  EXPECT_TRUE(RemoveDirectoryA(Path("sub\\..\\made.").c_str()));
  EXPECT_FALSE(FixtureExists(Path("made")));
}

// The same calls, each name reaching the file it spells and no other.
TEST_F(PathNamesTest, EveryCallKeepsTrailingDotsOnPosix) {
  if (NamesLoseTrailingDots()) GTEST_SKIP() << "names lose their trailing dots here";
  ASSERT_TRUE(CreateDirectoryA(Path("made. .").c_str(), nullptr));
  EXPECT_EQ(GetFileAttributesA(Exact("made. .").c_str()) & FILE_ATTRIBUTE_DIRECTORY,
            FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(GetFileAttributesA(Path("made").c_str()), INVALID_FILE_ATTRIBUTES);
  WriteFixture(Exact("a.c."), "exact a.c.");
  ASSERT_TRUE(MoveFileExA(Path("a.c.").c_str(), Path("made. .\\m.c ").c_str(), 0));
  EXPECT_EQ(Reached(Exact("made. .\\m.c ")), "exact a.c.");
  EXPECT_EQ(Reached(Path("a.c")), "top a.c");
  ASSERT_TRUE(SetFileAttributesA(Path("made. .\\m.c ").c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_TRUE(GetFileAttributesA(Exact("made. .\\m.c ").c_str()) & FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(GetFileAttributesA(Path("made. .\\m.c").c_str()), INVALID_FILE_ATTRIBUTES);
  ASSERT_TRUE(SetFileAttributesA(Path("made. .\\x\\..\\m.c ").c_str(), FILE_ATTRIBUTE_NORMAL));
  EXPECT_FALSE(DeleteFileA(Path("made. .\\m.c").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_TRUE(DeleteFileA(Path("made. .\\m.c ").c_str()));
  EXPECT_FALSE(FixtureExists(Exact("made. .\\m.c ")));
  EXPECT_FALSE(RemoveDirectoryA(Path("made").c_str()));
  EXPECT_TRUE(RemoveDirectoryA(Path("sub\\..\\made. .").c_str()));
  EXPECT_FALSE(FixtureExists(Exact("made. .")));
}

TEST_F(PathNamesTest, EveryCallRefusesTheSameCharacters) {
  EXPECT_FALSE(CreateDirectoryA(Path("bad*").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME));
  EXPECT_FALSE(DeleteFileA(Path("b.c|").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME));
  EXPECT_EQ(GetFileAttributesA(Path("b?c").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME));
  EXPECT_EQ(Reached(Path("b.c")), "top b.c");
}

}  // namespace
