#pragma once
// How a list window reaches the Excel exchange window: the program's main registers the window,
// the lists hand it their grid and table. Without a registered window the command says it is not
// available.
#include <QString>

#include <functional>

class QWidget;

namespace kv {

class DataGrid;
class TCanYinPublic;

struct ExcelExchangeRequest {
    QWidget* owner = nullptr;
    DataGrid* sourceGrid = nullptr;
    QString tableName;       // the server table an import fills
    QString defaultValue;    // for template columns without a sheet column or a fixed value
    bool allowImport = true;
};

using ExcelExchangeOpener = std::function<void(const ExcelExchangeRequest&)>;

void registerExcelExchange(ExcelExchangeOpener opener);
// Message 9101 when no window is registered.
void openExcelExchange(TCanYinPublic& session, const ExcelExchangeRequest& request);

} // namespace kv
