#pragma once
// What a window hands over to print through a template number: its named datasets in its own
// order and its own variables. The session's PrintWithTemplate takes the same request.
#include <QString>
#include <QVariantMap>

#include <vector>

class QWidget;

namespace kv {

class ClientDataset;

struct PrintDataset {
    QString name;                          // the dataset's component name ("TCDMaster")
    const ClientDataset* dataset = nullptr;
};

struct PrintRequest {
    QString templateNumber;                // "8830092", "88" + the window's command number
    int printOption = 0;                   // handed through unchanged
    bool direct = false;                   // print the default template at once, no window
    QWidget* sourceWindow = nullptr;       // its caption heads the print window
    std::vector<PrintDataset> datasets;    // the calling window's order; the last drives the master band
    QVariantMap variables;                 // caller variables such as "POSBC"
};

} // namespace kv
