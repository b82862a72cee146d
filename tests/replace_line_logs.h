// Logs for a test's ReplaceLine calls, let go with the test.
#pragma once

#include "app/records.h"
#include "app/replace_line.h"

#include <memory>

struct LetGoLogs {
  void operator()(RunLogs* logs) const {
    SetReplaceLineLogs(nullptr);
    ReleaseRunLogs(logs);
    delete logs;
  }
};
using TestLogs = std::unique_ptr<RunLogs, LetGoLogs>;

// ReplaceLine records in logs whose ResultLog is at `path`.
inline TestLogs LogsForReplaceLine(const char* path) {
  RunLogs* logs = new RunLogs;
  StartRunLogs(logs, path);
  SetReplaceLineLogs(logs);
  return TestLogs(logs);
}
