#pragma once
// What the programs ask of the desktop - message boxes, file dialogs, opening files and
// addresses, running modal dialogs - behind small interfaces, so that windows run unchanged in
// tests, where scripted stand-ins answer instead of a user.
#include <QString>
#include <QUrl>

#include <memory>

class QDialog;
class QWidget;

namespace kv {

// Modal message boxes.
class Prompter {
public:
    virtual ~Prompter() = default;
    virtual void inform(const QString& caption, const QString& text) = 0;
    virtual void warn(const QString& caption, const QString& text) = 0;
    virtual void error(const QString& caption, const QString& text) = 0;
    // True for Yes.
    virtual bool askYesNo(const QString& caption, const QString& text) = 0;
    // True while one of its boxes is open: a box runs an event loop of its own, in which work
    // that must not pile up on top of it waits.
    virtual bool isShowing() const { return false; }
};

// QMessageBox over the active window.
class MessageBoxPrompter : public Prompter {
public:
    // The answer a question's box offers first, the one Enter gives.
    enum class Preselected { Yes, No };

    explicit MessageBoxPrompter(Preselected preselected = Preselected::Yes) : m_preselected(preselected) {}

    void inform(const QString& caption, const QString& text) override;
    void warn(const QString& caption, const QString& text) override;
    void error(const QString& caption, const QString& text) override;
    bool askYesNo(const QString& caption, const QString& text) override;
    bool isShowing() const override { return m_open > 0; }

private:
    Preselected m_preselected = Preselected::Yes;
    int m_open = 0;
};

// Choosing a file to read or to write; an empty result means the user cancelled.
class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    virtual QString openFileName(QWidget* parent, const QString& caption, const QString& folder,
                                 const QString& filter);
    virtual QString saveFileName(QWidget* parent, const QString& caption, const QString& folder,
                                 const QString& filter);
};

// Hands a file or an address to the desktop, which opens it with the program chosen for its kind.
class DesktopOpener {
public:
    virtual ~DesktopOpener() = default;
    virtual bool open(const QUrl& url);
};

// Runs a dialog modally and returns its result code (QDialog::Accepted or Rejected).
class ModalRunner {
public:
    virtual ~ModalRunner() = default;
    virtual int run(QDialog& dialog);
};

// The set a program hands to its windows.
struct Interaction {
    std::shared_ptr<Prompter> prompter = std::make_shared<MessageBoxPrompter>();
    std::shared_ptr<FileDialogs> fileDialogs = std::make_shared<FileDialogs>();
    std::shared_ptr<DesktopOpener> opener = std::make_shared<DesktopOpener>();
    std::shared_ptr<ModalRunner> modalRunner = std::make_shared<ModalRunner>();
};

} // namespace kv
