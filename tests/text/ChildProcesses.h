#pragma once
// Runs one disabled test of this test binary in several processes at once, for tests of writers
// that must not lose each other's work.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace kv::test {

// The child's number, or -1 when the test runs outside runChildTests.
inline int childNumber()
{
    bool ok = false;
    const int number = qEnvironmentVariableIntValue("KV_TEST_CHILD", &ok);
    return ok ? number : -1;
}

// The folder the parent named for the children's shared files.
inline QString childWorkFolder()
{
    return qEnvironmentVariable("KV_TEST_WORK");
}

// Holds a child until every child has started, so that their writes overlap.
inline void waitForAllChildren()
{
    const QDir work(childWorkFolder());
    QFile(work.filePath(QStringLiteral("ready-%1").arg(childNumber()))).open(QIODevice::WriteOnly);
    for (int waited = 0; waited < 30000 && !work.exists(QStringLiteral("go")); ++waited)
        QThread::msleep(1);
}

// Starts count copies of this binary running only testName (a DISABLED_ test that begins with
// waitForAllChildren), lets them go together and expects each to succeed.
inline void runChildTests(const QString& testName, int count, const QString& workFolder)
{
    std::vector<std::unique_ptr<QProcess>> children;
    for (int i = 0; i < count; ++i) {
        auto child = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KV_TEST_CHILD"), QString::number(i));
        env.insert(QStringLiteral("KV_TEST_WORK"), workFolder);
        child->setProcessEnvironment(env);
        child->setProcessChannelMode(QProcess::MergedChannels);
        child->start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--gtest_also_run_disabled_tests"), QStringLiteral("--gtest_filter=") + testName});
        children.push_back(std::move(child));
    }
    const QDir work(workFolder);
    for (int waited = 0; waited < 30000; waited += 5) {
        int ready = 0;
        for (int i = 0; i < count; ++i)
            ready += work.exists(QStringLiteral("ready-%1").arg(i)) ? 1 : 0;
        if (ready == count)
            break;
        QThread::msleep(5);
    }
    QFile(work.filePath(QStringLiteral("go"))).open(QIODevice::WriteOnly);
    for (auto& child : children) {
        const bool finished = child->waitForFinished(60000);
        EXPECT_TRUE(finished && child->exitStatus() == QProcess::NormalExit && child->exitCode() == 0)
            << child->readAll().toStdString();
    }
}

} // namespace kv::test
