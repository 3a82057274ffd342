#pragma once
// What a window hands to the print templates: the template number, how to print, its datasets
// and extra variables.
#include <QString>
#include <QVariantMap>

#include <vector>

class QWidget;

namespace kv {

class ClientDataset;

struct PrintDataset {
    QString name;                           // the dataset's name in the calling window
    const ClientDataset* dataset = nullptr;
};

struct PrintRequest {
    QString templateNumber;                 // names the template folder: "88" + command, "8830092"
    int printOption = 0;                    // handed to the template window as it is
    bool direct = false;                    // print with the default template without a window
    QWidget* sourceWindow = nullptr;        // the calling window (its caption heads the window)
    std::vector<PrintDataset> datasets;     // in window order; the last one drives the master band
    QVariantMap variables;                  // the caller's own variables, such as "POSBC"
};

} // namespace kv
