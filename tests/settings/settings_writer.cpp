// Writes COUNT values named PREFIX0, PREFIX1, ... into one key of a settings store, so a test can
// run several writers at once against one file. Exit code 0 when every write succeeded.
#include "settings/SettingsStore.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: settings_writer STORE KEY PREFIX COUNT\n");
        return 2;
    }
    const QString store = QString::fromLocal8Bit(argv[1]);
    const QString prefix = QString::fromLocal8Bit(argv[3]);
    const int count = QByteArray(argv[4]).toInt();
    kv::SettingsKey key = kv::SettingsKey::open(QString::fromLocal8Bit(argv[2]), true, store);
    int failures = 0;
    for (int i = 0; i < count; ++i)
        if (!key.writeInteger(prefix + QString::number(i), i))
            ++failures;
    return failures == 0 ? 0 : 1;
}
