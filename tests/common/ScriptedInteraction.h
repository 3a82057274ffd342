#pragma once
// Stand-ins for the user and the desktop in window tests: a prompter that records what was asked
// and answers from a queue, file dialogs that hand out a prepared name, a modal runner that shows
// each dialog, lets a script work it and returns its result, and an opener that only records.
#include "ui/Interaction.h"

#include <QDialog>
#include <QList>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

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

    // Every text shown or asked, in order.
    QStringList texts() const { return textsWhere([](Prompt::Kind) { return true; }); }
    QStringList questions() const { return textsWhere([](Prompt::Kind kind) { return kind == Prompt::Kind::Ask; }); }
    // The texts shown without a question.
    QStringList messages() const { return textsWhere([](Prompt::Kind kind) { return kind != Prompt::Kind::Ask; }); }

    QList<Prompt> prompts;
    QList<bool> answers;   // for askYesNo, in order; No once they run out

private:
    void record(Prompt::Kind kind, const QString& caption, const QString& text) { prompts << Prompt{kind, caption, text}; }

    QStringList textsWhere(const std::function<bool(Prompt::Kind)>& wanted) const
    {
        QStringList result;
        for (const Prompt& prompt : prompts) {
            if (wanted(prompt.kind))
                result << prompt.text;
        }
        return result;
    }
};

// Every file dialog "chooses" name (empty: the user cancelled) and runs whileOpen meanwhile.
class ScriptedFileDialogs : public FileDialogs {
public:
    QString openFileName(QWidget*, const QString&, const QString&, const QString&) override { return chosen(); }
    QString saveFileName(QWidget*, const QString&, const QString&, const QString&) override { return chosen(); }

    QString name;
    std::function<void()> whileOpen;
    int asked = 0;

private:
    QString chosen()
    {
        ++asked;
        if (whileOpen)
            whileOpen();
        return name;
    }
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

// The scripted stand-ins, kept by the test and handed to the windows as their desktop.
struct ScriptedInteraction {
    std::shared_ptr<ScriptedPrompter> prompter = std::make_shared<ScriptedPrompter>();
    std::shared_ptr<ScriptedFileDialogs> files = std::make_shared<ScriptedFileDialogs>();
    std::shared_ptr<RecordingOpener> opener = std::make_shared<RecordingOpener>();
    std::shared_ptr<ScriptedModalRunner> runner = std::make_shared<ScriptedModalRunner>();

    Interaction interaction() const { return Interaction{prompter, files, opener, runner}; }
};

} // namespace kv::test
