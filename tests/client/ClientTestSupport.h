#pragma once
// Stand-ins for the user and the desktop in client window tests: a prompter that records what was
// asked and answers from a queue, a modal runner that shows each dialog, lets a script work it
// and returns its result, and an opener that only records. Plus a client session over a fresh
// home for tests that need no main window.
#include "common/TempHome.h"
#include "framework/Interaction.h"
#include "framework/UCanYinPublic.h"
#include "framework/UDM.h"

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

struct Prompt {
    enum class Kind { Inform, Warn, Error, Ask };
    Kind kind = Kind::Inform;
    QString caption;
    QString text;
};

class ScriptedPrompter : public Prompter {
public:
    void inform(const QString& caption, const QString& text) override { record(Prompt::Kind::Inform, caption, text); }
    void warn(const QString& caption, const QString& text) override { record(Prompt::Kind::Warn, caption, text); }
    void error(const QString& caption, const QString& text) override { record(Prompt::Kind::Error, caption, text); }
    bool askYesNo(const QString& caption, const QString& text) override
    {
        record(Prompt::Kind::Ask, caption, text);
        return answers.isEmpty() ? false : answers.takeFirst();
    }

    QStringList texts() const
    {
        QStringList result;
        for (const Prompt& prompt : prompts)
            result << prompt.text;
        return result;
    }

    QList<Prompt> prompts;
    QList<bool> answers;   // for askYesNo, in order; No once they run out

private:
    void record(Prompt::Kind kind, const QString& caption, const QString& text) { prompts << Prompt{kind, caption, text}; }
};

class ScriptedModalRunner : public ModalRunner {
public:
    using Script = std::function<void(QDialog&)>;

    // Shows the dialog (so that its show handler runs), runs the next script on it and returns its
    // result; a dialog the script leaves open, or one without a script, is rejected.
    int run(QDialog& dialog) override
    {
        shown << dialog.objectName();
        dialog.setResult(QDialog::Rejected);
        dialog.show();
        if (!scripts.isEmpty())
            scripts.takeFirst()(dialog);
        if (dialog.isVisible())
            dialog.reject();
        return dialog.result();
    }

    QList<Script> scripts;
    QStringList shown;   // objectNames of the dialogs run, in order
};

class RecordingOpener : public DesktopOpener {
public:
    bool open(const QUrl& url) override
    {
        opened << url;
        return true;
    }
    QList<QUrl> opened;
};

// The scripted stand-ins installed into a session.
struct ScriptedInteraction {
    std::shared_ptr<ScriptedPrompter> prompter = std::make_shared<ScriptedPrompter>();
    std::shared_ptr<ScriptedModalRunner> runner = std::make_shared<ScriptedModalRunner>();
    std::shared_ptr<RecordingOpener> opener = std::make_shared<RecordingOpener>();

    void installInto(TCanYinPublic& session) const
    {
        session.interaction().prompter = prompter;
        session.interaction().modalRunner = runner;
        session.interaction().opener = opener;
    }
};

// A data module and a session over a fresh home, both current, with the default message and
// caption files installed and scripted interaction.
struct ClientSession {
    ClientSession()
    {
        dm.makeCurrent();
        session.makeCurrent();
        session.InstallDefaultFiles();
        ui.installInto(session);
    }

    TempHome home;
    TDM dm;
    TCanYinPublic session{&dm};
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
