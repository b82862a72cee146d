// A file system made in an image file and mounted through a loop device,
// for tests of what only some file systems do (blocks shared between
// files). It needs root, loop devices and the kind's mkfs (scripts/deps.sh
// installs them); where one is missing, MountLoop says which instead.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

struct LoopMount {
  std::string image;
  std::string point;  // the mounted file system's root, or "" when not mounted
};

// Runs the command, its output dropped: whether it exited with 0.
inline bool RunQuietly(std::vector<std::string> arguments) {
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(&argument[0]);
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  int started = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  return started == 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

inline bool OnPath(const std::string& program) {
  return RunQuietly({"sh", "-c", "command -v " + program});
}

// Makes a file system of `kind` ("btrfs", "xfs", or "xfs-noreflink": XFS
// made without shared blocks) in an image under `folder` and mounts it
// there: "" once mounted, else why it cannot be here.
inline std::string MountLoop(const std::string& kind, const std::string& folder,
                             LoopMount* mount) {
  mount->image = folder + "/" + kind + ".img";
  mount->point = "";
  std::vector<std::string> make = {"mkfs.btrfs", "-q", mount->image};
  if (kind != "btrfs")
    make = {"mkfs.xfs", "-q", "-m", kind == "xfs" ? "reflink=1" : "reflink=0", mount->image};
  if (geteuid() != 0) return "needs root to mount a file system image";
  if (access("/dev/loop-control", F_OK) != 0) return "no loop devices here";
  if (!OnPath(make[0])) return make[0] + " is not installed (scripts/deps.sh installs it)";
  int image = open(mount->image.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  bool sized = image >= 0 && ftruncate(image, 512l << 20) == 0;
  if (image >= 0) close(image);
  std::string point = folder + "/" + kind;
  mkdir(point.c_str(), 0755);
  if (!sized || !RunQuietly(make)) return "cannot make a " + kind + " file system";
  if (!RunQuietly({"mount", "-o", "loop", mount->image, point})) return "cannot mount the image";
  mount->point = point;
  return "";
}

inline void Unmount(LoopMount* mount) {
  if (!mount->point.empty()) RunQuietly({"umount", mount->point});
  mount->point = "";
  unlink(mount->image.c_str());
}
