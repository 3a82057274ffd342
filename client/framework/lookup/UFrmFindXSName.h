#pragma once
// The surname picker: the surnames of the workstation's list, latest used first, filtered by
// their initials; hands back the surname with 先生 or 女士.
#include "framework/widgets/UFrmBase.h"

class QLineEdit;
class QTableWidget;

namespace kv {

class ClientDataset;
class TDM;

class TFrmFindXSName : public TFrmBase {
    Q_OBJECT
public:
    static constexpr int Columns = 9;
    static constexpr int Rows = 6;

    explicit TFrmFindXSName(TDM& dm, QWidget* parent = nullptr);

    bool Chosen = false;
    QString ChosenText;

    // Shows the surnames whose initials are exactly text (all for an empty text).
    void filterByInitials(const QString& text);
    // The selected surname with the title, and closes; nothing without a selected surname.
    void chooseWithTitle(const QString& title);

    QLineEdit* initialsBox() const { return m_initials; }
    QTableWidget* surnames() const { return m_grid; }

    bool enterPressed(QWidget* focus) override;

protected:
    void FormShow() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showSurnames();

    TDM& m_dm;
    ClientDataset* m_rows = nullptr;
    QLineEdit* m_initials = nullptr;
    QTableWidget* m_grid = nullptr;
};

} // namespace kv
