// Kernel process calls: starting a program, waiting for it, its exit code,
// the process id, sleeping and the program's own path. POSIX calls only;
// every errno becomes a Windows code through the one table in errors.cpp.
#include "win32_over_posix/kernel/errors.h"
#include "win32_over_posix/internal/kernel.h"
#include "win32_over_posix/kernel/process.h"

#include <errno.h>
#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <vector>

namespace {

// The program name as Windows start-up reads it: through the closing quote
// when it opens with one, else up to the first byte of 32 or less.
void SplitCommandLine(const char* line, std::string* program, std::string* tail) {
  const char* p = line;
  if (*p == '"') {
    const char* close = strchr(p + 1, '"');
    const char* end = close ? close : p + strlen(p);
    program->assign(p + 1, end);
    p = close ? close + 1 : end;
  } else {
    while (static_cast<unsigned char>(*p) > 32) ++p;
    program->assign(line, p);
  }
  while (*p && static_cast<unsigned char>(*p) <= 32) ++p;
  tail->assign(p);
}

bool Reap(KernelObject* process, int options) {
  if (process->exited) return true;
  int status = 0;
  pid_t done = waitpid(process->pid, &status, options);
  if (done != process->pid) return false;
  process->exited = true;
  process->status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return true;
}

}  // namespace

BOOL CreateProcessA(LPCSTR application, LPSTR commandLine, LPSECURITY_ATTRIBUTES,
                    LPSECURITY_ATTRIBUTES, BOOL, DWORD, LPVOID, LPCSTR currentDirectory,
                    LPSTARTUPINFOA, LPPROCESS_INFORMATION information) {
  std::string program, tail, directory;
  SplitCommandLine(commandLine ? commandLine : "", &program, &tail);
  if (application) program = application;
  std::string executable;
  if (!ToPosixPath(program.c_str(), &executable)) return FALSE;
  if (currentDirectory && !ToPosixPath(currentDirectory, &directory)) return FALSE;
  if (access(executable.c_str(), X_OK) != 0) return FailFromErrno(executable.c_str());
  std::vector<char*> argv{const_cast<char*>(executable.c_str())};
  if (!tail.empty()) argv.push_back(const_cast<char*>(tail.c_str()));
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid < 0) return FailFromErrno(nullptr);
  if (pid == 0) {
    if (!directory.empty() && systemCalls.chdir(directory.c_str()) != 0) _exit(127);
    execv(executable.c_str(), argv.data());
    _exit(127);
  }
  information->hProcess = NewHandle(ProcessObjectOf(pid));
  information->hThread = nullptr;
  information->dwProcessId = static_cast<DWORD>(pid);
  information->dwThreadId = 0;
  return TRUE;
}

DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds) {
  KernelObject* process = LookUpHandle(object, HandleKind::Process);
  if (!process) return WAIT_FAILED;
  if (milliseconds == INFINITE) return Reap(process, 0) ? WAIT_OBJECT_0 : WAIT_FAILED;
  for (DWORD waited = 0;; ++waited) {
    if (Reap(process, WNOHANG)) return WAIT_OBJECT_0;
    if (waited >= milliseconds) return WAIT_TIMEOUT;
    Sleep(1);
  }
}

BOOL GetExitCodeProcess(HANDLE handle, LPDWORD exitCode) {
  KernelObject* process = LookUpHandle(handle, HandleKind::Process);
  if (!process) return FALSE;
  *exitCode = Reap(process, WNOHANG) ? static_cast<DWORD>(process->status) : STILL_ACTIVE;
  return TRUE;
}

BOOL TerminateProcess(HANDLE handle, UINT) {
  KernelObject* process = LookUpHandle(handle, HandleKind::Process);
  if (!process) return FALSE;
  if (process->exited) return TRUE;
  return kill(process->pid, SIGKILL) == 0 ? TRUE : FailFromErrno(nullptr);
}

DWORD GetCurrentProcessId(void) { return static_cast<DWORD>(getpid()); }

void Sleep(DWORD milliseconds) {
  struct timespec pause = {static_cast<time_t>(milliseconds / 1000),
                           static_cast<long>(milliseconds % 1000) * 1000000L};
  RetryAfterSignal(nanosleep, &pause, &pause);
}

DWORD GetModuleFileNameA(HMODULE, LPSTR buffer, DWORD size) {
  char path[4096];
  ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length < 0) {
    FailFromErrno(nullptr);
    return 0;
  }
  if (size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // Windows cuts the name to the buffer and says so.
  DWORD copied = static_cast<DWORD>(length) < size ? static_cast<DWORD>(length) : size - 1;
  memcpy(buffer, path, copied);
  buffer[copied] = '\0';
  SetLastError(copied == static_cast<DWORD>(length) ? ERROR_SUCCESS : ERROR_INSUFFICIENT_BUFFER);
  return copied == static_cast<DWORD>(length) ? copied : size;
}
