#pragma once
// What client window tests share: a client session over a fresh home for tests that need no main
// window, with the scripted desktop installed, and finding and working a dialog's widgets.
#include "common/ScriptedInteraction.h"
#include "common/TempHome.h"
#include "framework/printing/SeedTemplates.h"
#include "framework/session/UCanYinPublic.h"
#include "framework/session/UDM.h"

#include <QDialog>
#include <QLineEdit>
#include <QAbstractButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>

// Failure messages show texts rather than UTF-16 code units.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace kv::test {

// KVDesk's files as its main gives them: a new home gets the seed print templates with the
// default message and caption files.
inline SessionFiles deskFiles()
{
    SessionFiles files;
    files.seedTemplates = installSeedTemplates;
    return files;
}

// A data module and a session over a fresh home, both current, with the default message and
// caption files of the program's files (KVDesk's unless given) installed and scripted interaction.
struct ClientSession {
    explicit ClientSession(SessionFiles files = deskFiles())
        : session(&dm, std::move(files))
    {
        dm.makeCurrent();
        session.makeCurrent();
        session.InstallDefaultFiles();
        session.interaction() = ui.interaction();
    }

    TempHome home;
    TDM dm;
    TCanYinPublic session;
    ScriptedInteraction ui;
};

// Widgets of a dialog by objectName; fails the test when one is missing.
template <typename Widget>
Widget& child(QWidget& parent, const char* name)
{
    auto* widget = parent.findChild<Widget*>(QString::fromLatin1(name));
    if (!widget)
        throw std::runtime_error(std::string("no widget named ") + name);
    return *widget;
}

inline void setText(QWidget& parent, const char* name, const QString& text)
{
    child<QLineEdit>(parent, name).setText(text);
}

inline void click(QWidget& parent, const char* name)
{
    child<QAbstractButton>(parent, name).click();
}

} // namespace kv::test
