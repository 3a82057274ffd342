#pragma once
// The workflow page of the main window's navigation panel: a local web page (nav/inf.htm in the
// home folder) whose links carry command numbers after an "@"; such a link runs its command
// instead of being followed.
#include <QTextBrowser>

#include <optional>

namespace kv {

// What a link of the page asks for.
struct WorkflowLink {
    enum class Kind { Follow, Command, Malformed };
    Kind kind = Kind::Follow;
    int tag = 0;   // for Command
};

// A link whose address contains "@" is a command: the number after the first "@". Text there
// that is not a whole number makes the link malformed.
WorkflowLink parseWorkflowLink(const QString& address);

class WorkflowPage : public QTextBrowser {
    Q_OBJECT
public:
    explicit WorkflowPage(QWidget* parent = nullptr);

    // Shows the page at path (UTF-8 or GBK); false, with the page emptied, when it cannot be read.
    bool loadPage(const QString& path);
    // The address of a link resolved against the page's own address.
    QUrl resolve(const QUrl& link) const;

private:
    QString m_path;
};

} // namespace kv
