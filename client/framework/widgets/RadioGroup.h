#pragma once
// A titled box of radio buttons chosen by index, whose items take their texts from the caption
// file (keys: the group's name + the item number). A data radio group also takes its title from
// the file.
#include <QGroupBox>
#include <QStringList>

class QButtonGroup;
class QRadioButton;
class QVBoxLayout;

namespace kv {

class RadioGroup : public QGroupBox {
    Q_OBJECT
public:
    explicit RadioGroup(QWidget* parent = nullptr);

    void setItems(const QStringList& texts);
    int count() const { return int(m_buttons.size()); }
    QString itemText(int index) const;
    void setItemText(int index, const QString& text);

    // -1 when no item is chosen.
    int itemIndex() const;
    void setItemIndex(int index);

    // True for a data radio group: the title is a caption too.
    bool titleFromCaptions() const { return m_titleFromCaptions; }
    void setTitleFromCaptions(bool on) { m_titleFromCaptions = on; }

signals:
    void itemIndexChanged(int index);

private:
    QButtonGroup* m_group = nullptr;
    QVBoxLayout* m_layout = nullptr;
    QList<QRadioButton*> m_buttons;
    bool m_titleFromCaptions = false;
};

} // namespace kv
