// As root, against a second unprivileged user who plants links, files and
// Listings where the run's logs and Listing go: root writes through none of
// them, and its records of private files stay private.
#include "app/patch_run.h"
#include "tests/posix/posix_support.h"
#include "tests/support.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

const char kAttacker[] = "patchrun-test";

// The attacker's uid, the user made when missing; 0 when there is none.
uid_t Attacker() {
  if (!getpwnam(kAttacker))
    system((std::string("useradd --system --no-create-home --home-dir /nonexistent "
                        "--shell /usr/sbin/nologin ") + kAttacker + " >/dev/null 2>&1").c_str());
  struct passwd* user = getpwnam(kAttacker);
  return user ? user->pw_uid : 0;
}

// A shell command run as the attacker: true when it succeeded.
bool AsAttacker(const std::string& command) {
  return system(("runuser -u " + std::string(kAttacker) + " -- sh -c '" + command + "'").c_str()) == 0;
}

struct stat Stat(const std::string& path) {
  struct stat info = {};
  lstat(path.c_str(), &info);
  return info;
}

// Folders in /tmp, which every user reaches: "sticky" (1777, as /tmp),
// "theirs" (the attacker's own, 0755), "mine" (root's, 0700), and root's
// private file "secret" beside them.
struct PlantedLogsTest : testing::Test {
  std::string top;
  std::string secret;
  std::string stateHome = getenv("XDG_STATE_HOME") ? getenv("XDG_STATE_HOME") : "";
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to run the tool against another user";
    if (Attacker() == 0) GTEST_SKIP() << "the user patchrun-test cannot be made";
    char name[] = "/tmp/patchrun-planted-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    top = name;
    ASSERT_EQ(chmod(top.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(Path("sticky").c_str(), 0700), 0);
    ASSERT_EQ(chmod(Path("sticky").c_str(), 01777), 0);
    ASSERT_EQ(mkdir(Path("theirs").c_str(), 0755), 0);
    ASSERT_EQ(chown(Path("theirs").c_str(), Attacker(), static_cast<gid_t>(-1)), 0);
    ASSERT_EQ(mkdir(Path("mine").c_str(), 0700), 0);
    secret = Path("secret");
    WriteFixture(secret, "secret\n");
    ASSERT_EQ(chmod(secret.c_str(), 0600), 0);
  }
  void TearDown() override {
    setenv("XDG_STATE_HOME", stateHome.c_str(), 1);
    if (!top.empty()) system(("rm -rf '" + top + "'").c_str());
  }
  std::string Path(const std::string& name) { return top + "/" + name; }

  // Runs the tool at `program` on `listing` from `current` with its state in
  // `state`: what it said on standard error.
  std::string Run(const std::string& program, const std::string& listing,
                  const std::string& current, const std::string& state) {
    setenv("XDG_STATE_HOME", state.c_str(), 1);
    char previous[MAX_PATH];
    EXPECT_GT(GetCurrentDirectoryA(sizeof previous, previous), 0u);
    EXPECT_TRUE(SetCurrentDirectoryA(current.c_str()));
    testing::internal::CaptureStderr();
    PatchRunAt(program.c_str(), listing.c_str());
    std::string said = testing::internal::GetCapturedStderr();
    SetCurrentDirectoryA(previous);
    return said;
  }
};

// The ResultLog beside the Listing, planted as a link to root's file, as a
// regular file of the attacker's, as a FIFO or as a second name of root's
// file, in a sticky folder or in the attacker's own: nothing is written
// into it or through it, that is said, and the target is edited all the
// same.
TEST_F(PlantedLogsTest, PlantedResultLogIsNotWritten) {
  struct Case {
    const char* what;
    const char* folder;
    std::string plant;  // run as the attacker in the folder; "link" is root's hard link
  } cases[] = {
      {"link in a sticky folder", "sticky", "ln -s " + secret + " res_hits.txt"},
      {"link in the attacker's folder", "theirs", "ln -s " + secret + " res_hits.txt"},
      {"dangling link in a sticky folder", "sticky", "ln -s " + top + "/made res_hits.txt"},
      {"the attacker's file in a sticky folder", "sticky",
       "touch res_hits.txt && chmod 666 res_hits.txt"},
      {"a FIFO in a sticky folder", "sticky", "mkfifo -m 666 res_hits.txt"},
      {"a hard link to root's file in a sticky folder", "sticky", "link"},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string folder = Path("case" + std::to_string(++number));
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(chmod(folder.c_str(), Stat(Path(c.folder)).st_mode & 07777), 0);
    ASSERT_EQ(chown(folder.c_str(), Stat(Path(c.folder)).st_uid, static_cast<gid_t>(-1)), 0);
    std::string resultLog = folder + "/res_hits.txt";
    if (c.plant == "link") {
      ASSERT_EQ(link(secret.c_str(), resultLog.c_str()), 0);
    } else {
      ASSERT_TRUE(AsAttacker("cd " + folder + " && " + c.plant));
    }
    struct stat planted = Stat(resultLog);
    WriteFixture(folder + "/a.c", "a\n");
    WriteFixture(folder + "/hits.txt", "a.c(1): x $(id)\r\n");
    std::string said;
    ExpectReturnsWithin(20, [&] {
      said = Run(Path("mine/patchrun"), folder + "/hits.txt", Path("mine"), Path("mine"));
    });
    EXPECT_EQ(ReadFixture(secret), "secret\n");
    EXPECT_FALSE(FixtureExists(Path("made")));
    struct stat after = Stat(resultLog);
    EXPECT_EQ(after.st_ino, planted.st_ino);
    EXPECT_EQ(after.st_size, planted.st_size);
    EXPECT_EQ(ReadFixture(folder + "/a.c"), "x $(id)\r\n");
    EXPECT_NE(said.find("patchrun: cannot write the ResultLog " + resultLog + ": "),
              std::string::npos)
        << said;
  }
}

// The TraceFile: where the program's folder is a sticky one or the
// attacker's, a link planted beside the program; where the state folder
// lies in one of them, a "patchrun" folder of the attacker's there with a
// link in it. Root writes through none of them.
TEST_F(PlantedLogsTest, PlantedTraceFileIsNotWritten) {
  for (const char* place : {"sticky", "theirs"}) {
    SCOPED_TRACE(place);
    std::string folder = Path(place);
    ASSERT_TRUE(AsAttacker("cd " + folder + " && mkdir bin patchrun && ln -s " + secret +
                           " bin/D.TXT && ln -s " + secret + " patchrun/D.TXT"));
    WriteFixture(Path("mine/a.c"), "a\n");
    WriteFixture(Path("mine/hits.txt"), "a.c(1): x\r\n");
    std::string said = Run(folder + "/bin/patchrun", Path("mine/hits.txt"), Path("mine"), folder);
    EXPECT_EQ(ReadFixture(secret), "secret\n");
    EXPECT_EQ(ReadFixture(Path("mine/a.c")), "x\r\n");
    EXPECT_NE(said.find("patchrun: cannot write the TraceFile " + folder + "/patchrun/D.TXT: "),
              std::string::npos)
        << said;
    system(("rm -rf '" + folder + "/bin' '" + folder + "/patchrun'").c_str());
  }
}

// In the runner's own state folder a link is not followed either.
TEST_F(PlantedLogsTest, TraceFileLinkInTheStateFolderIsNotFollowed) {
  ASSERT_EQ(mkdir(Path("mine/patchrun").c_str(), 0700), 0);
  ASSERT_EQ(symlink(secret.c_str(), Path("mine/patchrun/D.TXT").c_str()), 0);
  WriteFixture(Path("mine/a.c"), "a\n");
  WriteFixture(Path("mine/hits.txt"), "a.c(1): x\r\n");
  std::string said = Run(Path("mine/bin/patchrun"), Path("mine/hits.txt"), Path("mine"), Path("mine"));
  EXPECT_EQ(ReadFixture(secret), "secret\n");
  EXPECT_NE(said.find("cannot write the TraceFile"), std::string::npos) << said;
}

// A Listing planted beside a program in a shared folder, naming root's
// file, is not read when root runs the program with a relative path from
// its own folder: the Listing there is.
TEST_F(PlantedLogsTest, ListingBesideTheProgramIsNotRead) {
  ASSERT_TRUE(AsAttacker("cd " + Path("sticky") + " && mkdir bin && printf \"" + secret +
                         "(1): pwned\\r\\n\" > bin/hits.txt"));
  WriteFixture(Path("mine/a.c"), "a\n");
  WriteFixture(Path("mine/hits.txt"), "a.c(1): x\r\n");
  Run(Path("sticky/bin/patchrun"), "hits.txt", Path("mine"), Path("mine"));
  EXPECT_EQ(ReadFixture(secret), "secret\n");
  EXPECT_EQ(ReadFixture(Path("mine/a.c")), "x\r\n");
  EXPECT_FALSE(FixtureExists(Path("sticky/bin/res_hits.txt")));
  EXPECT_EQ(ReadFixture(Path("mine/res_hits.txt")), "a.c 1 x\r\nCompleted.\r\n");
}

// A new ResultLog shows others no more than its Listing does, and the
// umask still takes its share; the runner may always read and write it.
TEST_F(PlantedLogsTest, NewResultLogIsNoMoreReadableThanTheListing) {
  struct Case {
    mode_t listing, resultLog;
  } cases[] = {{0600, 0600}, {0640, 0640}, {0644, 0644}, {0666, 0644}, {0400, 0600}};
  mode_t before = umask(022);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.listing);
    std::string name = "hits" + std::to_string(c.listing);
    WriteFixture(Path("mine/a.c"), "a\n");
    WriteFixture(Path("mine/" + name + ".txt"), "a.c(1): private\r\n");
    ASSERT_EQ(chmod(Path("mine/" + name + ".txt").c_str(), c.listing), 0);
    Run(Path("mine/bin/patchrun"), Path("mine/" + name + ".txt"), Path("mine"), Path("mine"));
    std::string resultLog = Path("mine/res_" + name + ".txt");
    EXPECT_EQ(Stat(resultLog).st_mode & 07777, c.resultLog);
    EXPECT_EQ(ReadFixture(resultLog), "a.c 1 private\r\nCompleted.\r\n");
  }
  umask(before);
}

}  // namespace
