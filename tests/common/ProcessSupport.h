#pragma once
// Running the programs themselves in process tests: without a display, with a time limit, their
// exit code and output kept; and a free port for a server to listen on.
#include "common/FreePort.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace kv::test {

struct Finished {
    int exitCode = -1;   // -1 when the program crashed or was killed
    QString out;
    QString err;
};

inline QProcessEnvironment headlessEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    return environment;
}

inline Finished run(const QString& program, const QStringList& arguments, int timeoutMs = 20000)
{
    QProcess process;
    process.setProcessEnvironment(headlessEnvironment());
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << qPrintable(program) << " did not finish";
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

} // namespace kv::test
