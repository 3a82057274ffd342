#pragma once
// A fresh temporary home folder and settings file for one test; the process environment
// (KV_HOME, KV_SETTINGS) and the home root are restored when it goes away.
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <optional>

namespace kv::test {

// Sets or unsets one environment variable for a scope and puts back what was there before.
class ScopedVariable {
public:
    explicit ScopedVariable(const char* name);
    ScopedVariable(const char* name, const QByteArray& value);
    ~ScopedVariable();
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

    void set(const QByteArray& value);
    void unset();

private:
    const char* m_name = nullptr;
    std::optional<QByteArray> m_previous;
};

class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    // The home folder (exists, empty at first).
    QString root() const;
    // The settings file (its folder does not exist yet, so the store creates both).
    QString settingsFile() const;
    // A path below the home folder as given ("Data/VIZuvo.db"; backslashes become slashes);
    // no letter-case resolution, so tests can lay out files with exact spellings.
    QString path(const QString& relative) const;
    // The temporary folder that holds the home folder and the settings folder.
    QString folder() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    ScopedVariable m_home{"KV_HOME"};
    ScopedVariable m_settings{"KV_SETTINGS"};
};

} // namespace kv::test
