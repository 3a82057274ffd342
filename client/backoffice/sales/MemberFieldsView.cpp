/*
 * Lays out member values as caption and value pairs in a grid and keeps the value labels keyed by
 * dataset column. It then fills or clears them, and an optional photo label, from the current row
 * of a member dataset. addFields and addPhoto must run before show, which only touches labels
 * already registered.
 */
#include "sales/MemberFieldsView.h"

#include "dataset/ClientDataset.h"
#include "framework/widgets/DataLabel.h"
#include "framework/widgets/NamedWidget.h"
#include "members/MemberPhotos.h"

#include <QGridLayout>

namespace kv::sales {

const QList<MemberField>& memberCardFields()
{
    // Built once on first call and shared; show later reads each of these columns from the member
    // dataset.
    static const QList<MemberField> fields = {
        {"P_VIP", QStringLiteral("卡号:")},         {"VIPName", QStringLiteral("姓名:")},
        {"VIPType", QStringLiteral("卡类型:")},      {"VIPClass", QStringLiteral("会员等级:")},
        {"VIPTotal", QStringLiteral("累计消费:")},   {"VIPNoRecord", QStringLiteral("可用积分:")},
        {"VIPTimes", QStringLiteral("总次数:")},     {"VIPMoney", QStringLiteral("储值余额:")},
        {"Discount", QStringLiteral("折扣:")},       {"VIPUseRecord", QStringLiteral("已兑积分:")},
        {"VIPUseTimes", QStringLiteral("已用次数:")}};
    return fields;
}

DataLabel* saleValueLabel(QWidget* parent, int minimumWidth)
{
    auto* label = new DataLabel(parent);
    label->setMinimumWidth(minimumWidth);
    label->setFrameShape(QFrame::StyledPanel);
    return label;
}

int MemberFieldsView::addFields(QGridLayout& grid, QWidget* parent, const QList<MemberField>& fields, int firstRow,
                                int pairsPerRow)
{
    for (int i = 0; i < fields.size(); ++i) {
        DataLabel* value = saleValueLabel(parent);
        // A column added twice keeps only its last label in m_values, so show updates only that
        // one.
        m_values.insert(QString::fromLatin1(fields[i].column), value);
        // Pair i goes to row firstRow + i / pairsPerRow, with the caption in column 2 * (i %
        // pairsPerRow) and the value beside it; e.g. at 3 pairs a row, field 4 lands in row
        // firstRow + 1, columns 2 and 3.
        grid.addWidget(new QLabel(fields[i].caption, parent), firstRow + i / pairsPerRow, (i % pairsPerRow) * 2);
        grid.addWidget(value, firstRow + i / pairsPerRow, (i % pairsPerRow) * 2 + 1);
    }
    // Rounds up: 11 fields at 3 a row take (11 + 2) / 3 = 4 rows, so the result is firstRow + 4.
    return firstRow + (int(fields.size()) + pairsPerRow - 1) / pairsPerRow;
}

DataLabel* MemberFieldsView::addPhoto(QWidget* parent, int width, int height)
{
    m_photo = named(new DataLabel(parent), "imgVIP");
    m_photo->setFixedSize(width, height);
    m_photo->setFrameShape(QFrame::StyledPanel);
    m_photo->setAlignment(Qt::AlignCenter);
    return m_photo;
}

void MemberFieldsView::show(const ClientDataset* member, const QString& home)
{
    // Null, closed or empty are treated alike: every value and the photo is cleared.
    const bool shown = member && member->isOpen() && !member->isEmpty();
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it) {
        if (!shown) {
            it.value()->clear();
            continue;
        }
        const FieldReader field = member->field(it.key());
        // Date-time columns show only the date as yyyy-MM-dd, and a null date shows as empty text.
        const bool isDate = field.def().type == remote::FieldType::DateTime;
        it.value()->setText(!isDate ? field.asString()
                                    : field.isNull() ? QString() : field.asDateTime().toString(QStringLiteral("yyyy-MM-dd")));
    }
    if (!m_photo)
        return;
    m_photo->clear();
    if (!shown)
        return;
    // The photo is looked up by the member's VIPImage name under home; a failed load leaves the
    // label cleared.
    const QImage photo = members::MemberPhotos(home).load(member->field(QStringLiteral("VIPImage")).asString());
    if (!photo.isNull())
        m_photo->setPixmap(QPixmap::fromImage(photo).scaled(m_photo->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

QString MemberFieldsView::text(const QString& column) const
{
    // An unregistered column gives an empty string.
    const DataLabel* value = m_values.value(column);
    return value ? value->text() : QString();
}

} // namespace kv::sales
