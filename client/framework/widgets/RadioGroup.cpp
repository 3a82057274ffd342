/*
 * A group box of radio buttons made by setItems. Each button's index is its id in a QButtonGroup,
 * so itemIndex and itemIndexChanged speak in item numbers.
 */
#include "framework/widgets/RadioGroup.h"

#include <QButtonGroup>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kv {

RadioGroup::RadioGroup(QWidget* parent)
    : QGroupBox(parent)
    , m_group(new QButtonGroup(this))
    , m_layout(new QVBoxLayout(this))
{
    connect(m_group, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        // idToggled fires for both the button that loses the check and the one that gains it; only
        // the newly checked one emits, so each change gives one signal.
        if (checked)
            emit itemIndexChanged(id);
    });
}

void RadioGroup::setItems(const QStringList& texts)
{
    // Deleting the old buttons also takes them out of the group and the layout, so ids can start
    // again from 0.
    qDeleteAll(m_buttons);
    m_buttons.clear();
    for (const QString& text : texts) {
        auto* button = new QRadioButton(text, this);
        m_group->addButton(button, int(m_buttons.size()));
        m_layout->addWidget(button);
        m_buttons << button;
    }
}

QString RadioGroup::itemText(int index) const
{
    // An out-of-range index gives an empty string.
    return index >= 0 && index < count() ? m_buttons.at(index)->text() : QString();
}

void RadioGroup::setItemText(int index, const QString& text)
{
    if (index >= 0 && index < count())
        m_buttons.at(index)->setText(text);
}

int RadioGroup::itemIndex() const
{
    // checkedId is -1 while no button is checked.
    return m_group->checkedId();
}

void RadioGroup::setItemIndex(int index)
{
    // An out-of-range index, including -1, leaves the current choice as it is.
    if (index >= 0 && index < count())
        m_buttons.at(index)->setChecked(true);
}

} // namespace kv
