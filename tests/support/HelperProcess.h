#pragma once
// A helper program that a test drives line by line over its standard input and output, its
// errors passed on to the test's own; killed when the object goes.
#include <QByteArray>
#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

namespace qvtest {

class HelperProcess {
 public:
  // Starts the program and writes its first input (credentials travel there, never on the
  // command line).
  HelperProcess(const QString& program, const QByteArray& input) {
    helper_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    helper_.start(program, {});
    EXPECT_TRUE(helper_.waitForStarted(10000));
    helper_.write(input);
  }
  ~HelperProcess() { Kill(); }
  HelperProcess(const HelperProcess&) = delete;
  HelperProcess& operator=(const HelperProcess&) = delete;

  void Send(const QByteArray& line) {
    helper_.write(line + '\n');
    helper_.waitForBytesWritten(5000);
  }
  // The next line of output, trimmed; "(no answer)" after 30 s of silence.
  QString ReadLine() {
    while (!helper_.canReadLine())
      if (!helper_.waitForReadyRead(30000)) return QStringLiteral("(no answer)");
    return QString::fromUtf8(helper_.readLine()).trimmed();
  }
  void Kill() {
    if (helper_.state() == QProcess::NotRunning) return;
    helper_.kill();
    helper_.waitForFinished(5000);
  }

 private:
  QProcess helper_;
};

}  // namespace qvtest
