#pragma once
// The report file exchange "FrmRepInOut": exports the open report to a ".kvrep" file, or imports a
// report file into the server and the workstation's column settings. An import brings SQL that
// every workstation will run, so only operators who may design reports may import.
#include "framework/widgets/UFrmBase.h"

class QLineEdit;
class QProgressBar;

namespace kv {

class TCanYinPublic;
class TDM;

class TFrmRepInOut : public TFrmBase {
    Q_OBJECT
public:
    TFrmRepInOut(TCanYinPublic& session, TDM& dm, const QString& rid, const QString& reportName,
                 QWidget* parent = nullptr);
    ~TFrmRepInOut() override;

    QString RID() const { return m_rid; }
    QString fileName() const;
    void setFileName(const QString& path);
    QProgressBar& Gauge() const { return *m_gauge; }

    void chooseFile();
    void importFile();
    void exportFile();

protected:
    void FormShow() override;

private:
    QString reportFolder() const;

    TCanYinPublic& m_session;
    TDM& m_dm;
    QString m_rid;
    QLineEdit* m_file = nullptr;
    QProgressBar* m_gauge = nullptr;
    QList<QObject*> m_components;
};

} // namespace kv
