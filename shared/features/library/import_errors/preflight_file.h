// preflightFile: the quick check that one file can be read before it is
// added: it exists, is not empty, and its first bytes can be read, each step
// within its own time limit so a share that stops answering cannot hang the
// caller.
#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <functional>

namespace vn::importerrors {

enum class PreflightStep { status, open, read };

struct PreflightOptions {
  std::chrono::milliseconds statusLimit{20000};
  std::chrono::milliseconds openLimit{20000};
  std::chrono::milliseconds readLimit{20000};
  // Runs on the worker just before each step; tests hold a step here to
  // stand for a file system that stops answering.
  std::function<void(PreflightStep)> beforeStep;
};

// Completes when the file can be read; otherwise fails with an
// ImportException for the file's last path component (`missing`, `empty`,
// `timeout`, or the problem of the operating system's error).
QCoro::Task<void> preflightFile(QString path, PreflightOptions options = {});

}  // namespace vn::importerrors
