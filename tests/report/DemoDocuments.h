#pragma once
// The demo's stock documents and journal vouchers, each opened in its editor as its list opens it,
// for printing them with their seed templates.
#include "client/ClientTestSupport.h"
#include "journals/JournalEditDialog.h"
#include "report/DemoBill.h"
#include "stock/UBaseStockEdit.h"

#include <functional>
#include <memory>
#include <vector>

namespace kv::test {

struct DemoDocument {
    const char* number;       // the template number
    const char* picture;      // the screenshot's file name
    const char* statement;    // finds the document's number among the demo rows
    std::function<std::unique_ptr<DocumentEditDialog>(TCanYinPublic&, TDM&)> editor;
};

template <typename Editor>
std::unique_ptr<DocumentEditDialog> makeEditor(TCanYinPublic& session, TDM& dm)
{
    return std::make_unique<Editor>(session, dm);
}

inline std::vector<DemoDocument> demoDocuments()
{
    return {
        {"882009", "stock-in-882009.png", "select YID from D_YWStore where BID=0 and isPay=true", makeEditor<TFrmBaseStockEdit>},
        {"882010", "stock-out-882010.png", "select YID from D_YWStore where BID=2 and BillType='领用出库'",
         makeEditor<TFrmBaseStoreEdit>},
        {"882011", "payment-882011.png", "select IO_ID from B_VCInCome", makeEditor<TFrmBaseVCInComeEdit>},
        {"882013", "income-882013.png", "select IO_ID from B_InCome where IOContent='房租'", makeEditor<TFrmBaseInComeEdit>},
        {"882014", "member-income-882014.png", "select IO_ID from P_VIPInCome", makeEditor<TFrmBaseVIPInComeEdit>},
    };
}

// The client's session on the demo bill's server, as a workstation of that site.
inline void connectToDemo(ClientSession& client, const DemoBill& bill)
{
    client.dm.SocketCon().connectTo(QStringLiteral("127.0.0.1"), bill.server.port());
    client.dm.openGridSettings();
}

// The document's editor on the demo document, shown.
inline std::unique_ptr<DocumentEditDialog> openDemoDocument(const DemoDocument& document, DemoBill& bill,
                                                            ClientSession& client)
{
    ClientDataset found;
    bill.open(found, document.statement);
    std::unique_ptr<DocumentEditDialog> editor = document.editor(client.session, client.dm);
    editor->setDocumentNo(found.field(0).asString());
    editor->show();
    return editor;
}

} // namespace kv::test
