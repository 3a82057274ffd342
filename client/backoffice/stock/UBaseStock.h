#pragma once
// The stock-in documents (command 2009): their lines by period, grouped by kind or supplier, each
// document opened in TFrmBaseStockEdit by its number and kind. TFrmBaseStore (command 2010) is the
// same list over the stock-out documents, grouped by kind or branch.
#include "framework/grids/ListWindow.h"
#include "stock/UBaseStockEdit.h"

namespace kv {

class TFrmBaseStock : public ListWindow {
    Q_OBJECT
public:
    TFrmBaseStock(TCanYinPublic& session, TDM& dm, QWidget* parent = nullptr);

protected:
    TFrmBaseStock(TCanYinPublic& session, TDM& dm, const StockFamily& family, ListWindow::Config config,
                  QWidget* parent);

    std::unique_ptr<TFrmBase> createEditor(const QVariant& key) override;
    QString fixedCondition() const override;
    // The document's editor, before it is given the document to open.
    virtual std::unique_ptr<TFrmBaseStockEdit> makeDocumentEditor();

private:
    StockFamily m_family;
};

class TFrmBaseStore : public TFrmBaseStock {
    Q_OBJECT
public:
    TFrmBaseStore(TCanYinPublic& session, TDM& dm, QWidget* parent = nullptr);

protected:
    std::unique_ptr<TFrmBaseStockEdit> makeDocumentEditor() override;
};

} // namespace kv
