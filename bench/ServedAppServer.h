#pragma once
// The AppServer of a benchmark in a process of its own, as the real server runs: the benchmark
// starts its own program again with "--serve DATABASE", reads "PORT n", and ends it by closing
// its standard input. "rss" reports its resident memory, "reset" the same after resetting its
// high-water mark, and "peak" that mark since the last reset.
#include "appserver/AppServer.h"
#include "common/ResidentMemory.h"
#include "text/ProcessTuning.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

namespace kv::bench {

using test::peakBytes;
using test::residentBytes;
using test::resetPeakMemory;

// The AppServer on a free port of 127.0.0.1 until standard input ends.
inline int serve(int argc, char** argv, const QString& databasePath)
{
    kv::tuneServerProcess();
    QCoreApplication application(argc, argv);
    server::ListenerSettings listener;
    listener.port = 0;
    listener.address = QHostAddress::LocalHost;
    server::SessionOptions session;
    session.databasePath = databasePath;
    session.logFolder = QFileInfo(databasePath).absolutePath();
    server::AppServer server(listener, session);
    QString error;
    if (!server.open(&error)) {
        std::fprintf(stderr, "cannot listen: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("PORT %d\n", server.port());
    std::fflush(stdout);
    std::thread commands([&application] {
        std::string line;
        while (std::getline(std::cin, line)) {
            if (line == "reset") {
                resetPeakMemory();
                std::printf("RSS %lld\n", residentBytes());
            } else if (line == "rss") {
                std::printf("RSS %lld\n", residentBytes());
            } else if (line == "peak") {
                std::printf("PEAK %lld\n", peakBytes());
            }
            std::fflush(stdout);
        }
        QMetaObject::invokeMethod(&application, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    const int result = application.exec();
    server.close();
    commands.join();
    return result;
}

} // namespace kv::bench
