// A temporary folder of /bin/sh fixture programs that stand in for the
// programs the firewall code runs.
#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

namespace vn::firewall::test {

class ScriptDir {
 public:
  // An executable `name` running `body` under /bin/sh; the variable D holds
  // this folder.
  QString write(const QString& name, const QString& body) const {
    const QString path = dir_.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return {};
    file.write("#!/bin/sh\nD='" + dir_.path().toUtf8() + "'\n" + body.toUtf8() + "\n");
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
  }
  QString path(const QString& name) const { return dir_.filePath(name); }
  QByteArray read(const QString& name) const {
    QFile file(path(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  int lines(const QString& name) const { return read(name).count('\n'); }

 private:
  QTemporaryDir dir_;
};

}  // namespace vn::firewall::test
