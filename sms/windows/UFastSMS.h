#pragma once
// "常用短语": the greeting phrases of FastSMS.ini; a chosen phrase becomes the message text. The
// list is written back whole when the dialog closes.
#include "sms/PhraseFile.h"
#include "ui/Interaction.h"

#include <QDialog>

#include <optional>

class QComboBox;
class QPlainTextEdit;
class QTreeWidget;

namespace kv::sms {

class TFrmFastSMS : public QDialog {
    Q_OBJECT
public:
    explicit TFrmFastSMS(Interaction interaction, QWidget* parent = nullptr);

    // The text of the phrase chosen with "选择确定" or a double click.
    std::optional<QString> chosenText() const { return m_chosen; }
    QList<Phrase> phrases() const;

    QComboBox* kindBox() const { return m_kind; }
    QPlainTextEdit* textBox() const { return m_text; }
    QTreeWidget* list() const { return m_list; }

    void addPhrase();
    void deleteSelected();
    void choose();

    void done(int result) override;

private:
    void addRow(const Phrase& phrase);

    Interaction m_interaction;
    std::optional<QString> m_chosen;
    QComboBox* m_kind = nullptr;
    QPlainTextEdit* m_text = nullptr;
    QTreeWidget* m_list = nullptr;
};

} // namespace kv::sms
