#pragma once
// The read-only member fields and photo that both sale windows show beside a sale.
#include <QList>
#include <QMap>
#include <QString>

class QGridLayout;
class QWidget;

namespace kv {

class ClientDataset;
class DataLabel;

namespace sales {

struct MemberField {
    const char* column;   // of P_VIP
    QString caption;
};

// Number, name, card type, class, total spent, points, uses, stored value, discount.
const QList<MemberField>& memberCardFields();

// A value label as the sale windows show data: framed, never replaced by a caption.
DataLabel* saleValueLabel(QWidget* parent, int minimumWidth = 80);

class MemberFieldsView {
public:
    // Caption and value pairs into grid from firstRow on, pairsPerRow pairs to a row; returns the
    // row after the last.
    int addFields(QGridLayout& grid, QWidget* parent, const QList<MemberField>& fields, int firstRow, int pairsPerRow);
    DataLabel* addPhoto(QWidget* parent, int width, int height);

    // The member's values and photo (in the folder VIPimage of home); null or empty clears them.
    void show(const ClientDataset* member, const QString& home);
    QString text(const QString& column) const;

private:
    QMap<QString, DataLabel*> m_values;
    DataLabel* m_photo = nullptr;
};

} // namespace sales
} // namespace kv
