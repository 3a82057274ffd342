#pragma once
// What the console asks of the desktop - message boxes and opening files and addresses - behind
// small interfaces, so that the window runs unchanged in tests, where stand-ins answer.
#include <QString>
#include <QUrl>

#include <memory>

namespace kv::server {

class Prompter {
public:
    virtual ~Prompter() = default;
    virtual void inform(const QString& text) = 0;
    virtual void error(const QString& text) = 0;
    virtual bool askYesNo(const QString& text) = 0;   // true for Yes
};

// QMessageBox with the application title as caption.
class MessageBoxPrompter : public Prompter {
public:
    void inform(const QString& text) override;
    void error(const QString& text) override;
    bool askYesNo(const QString& text) override;
};

// Hands a file or an address to the desktop.
class DesktopOpener {
public:
    virtual ~DesktopOpener() = default;
    virtual bool open(const QUrl& url);
};

struct ConsoleInteraction {
    std::shared_ptr<Prompter> prompter = std::make_shared<MessageBoxPrompter>();
    std::shared_ptr<DesktopOpener> opener = std::make_shared<DesktopOpener>();
};

} // namespace kv::server
