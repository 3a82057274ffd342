#pragma once
// The error records the bill downloads leave in the home folder: TradError.ini (WriteTransferError,
// a section per kind of error, the time as key) and PSErrorData/<bill number>.xml (SaveFailedRows:
// the bill heads whose claim at the head office may not have been released, with their original
// and changed values, the step and this branch's GUID, as JSON). LoadFailedRows reads such a file
// back and applies its changes to the head office. A name that becomes a file name must be a base
// name: head-office data never chooses where a file goes.
#include "remote/Protocol.h"

#include <QDateTime>
#include <QString>

namespace kv::remote {
class Connection;
}

namespace kv::server::transfer {

// No separator, no "..", no control character, not empty.
bool isBaseName(const QString& name);

// WriteTransferError: message under the key of when in section of <home>/<fileName>.ini; false
// when the name is no base name or the file cannot be written.
bool writeTransferError(const QString& fileName, const QString& section, const QString& message,
                        const QDateTime& when = QDateTime::currentDateTime());

struct FailedRows {
    QString step;         // the step that kept them
    QString branchGuid;   // FDGUID of the branch that kept them
    QString provider;     // the head office's provider they are applied through
    remote::Delta changes;
};

// SaveFailedRows: <home>/<folder>/<fileName>.xml, the folder made when missing. Throws StepError
// when the name is no base name or the file cannot be written; returns the path.
QString saveFailedRows(const FailedRows& rows, const QString& folder, const QString& fileName);
// Throws StepError for a file that cannot be read or is not one of ours whole.
FailedRows readFailedRows(const QString& path);
// LoadFailedRows: reads the file and applies its changes through its provider. A damaged file or
// one of another branch (guid) is a StepError, and nothing is applied.
remote::ApplyResult loadFailedRows(remote::Connection& headOffice, const QString& path, const QString& branchGuid);

} // namespace kv::server::transfer
