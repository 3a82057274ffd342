#include "framework/grids/EditorBounds.h"

#include "framework/rules/NumberBounds.h"
#include "framework/session/UCanYinPublic.h"
#include "remote/Protocol.h"
#include "ui/Interaction.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QValidator>

#include <functional>
#include <utility>

namespace kv {

namespace {

// Digits Money holds before the point, with room to spare for sums of a few of them.
constexpr int MoneyDigits = 12;
constexpr int IntegerDigits = 9;   // a long integer column holds any nine digits
constexpr int DoubleDigits = 15;
constexpr int DoubleDecimals = 6;

class NumberValidator : public QValidator {
public:
    NumberValidator(int integerDigits, int decimals, bool negative, QObject* parent)
        : QValidator(parent)
        , m_pattern(QRegularExpression::anchoredPattern(
              (negative ? QStringLiteral("-?") : QString())
              + (decimals > 0 ? QStringLiteral("\\d{0,%1}(\\.\\d{0,%2})?").arg(integerDigits).arg(decimals)
                              : QStringLiteral("\\d{0,%1}").arg(integerDigits))))
    {
    }

    State validate(QString& input, int& /*position*/) const override
    {
        if (input.isEmpty())
            return Acceptable;
        if (!m_pattern.match(input).hasMatch()) {
            m_refused = input;
            return Invalid;
        }
        return input.contains(QRegularExpression(QStringLiteral("\\d"))) ? Acceptable : Intermediate;
    }

    // The last text refused, for saying why once the editor has dropped it.
    QString takeRefused() const { return std::exchange(m_refused, {}); }

private:
    QRegularExpression m_pattern;
    mutable QString m_refused;
};

// Says why a box did not take what was typed once the key's handling is over, then puts back what
// the box held before the typing: a grid's cell editor closes when the message takes the focus, and
// would otherwise save the digits it did take as if they were meant. One message at a time: the
// rest of a fast typist's keys are refused with the first. A box closed before its message was
// said takes the message with it.
void sayRefusal(QObject& box, const QString& refusal, const std::function<void()>& putBack)
{
    static QPointer<QObject> saying;
    if (saying || refusal.isEmpty())
        return;
    saying = &box;
    QMetaObject::invokeMethod(
        &box,
        [refusal, putBack] {
            saying = nullptr;
            if (putBack)
                putBack();
            if (TCanYinPublic::hasCurrent())
                TCanYinPublic::current().prompter().inform(QStringLiteral("提示"), refusal);
        },
        Qt::QueuedConnection);
}

// Undoes every edit since the editor was last set: the text the typing started from.
std::function<void()> undoTyping(QLineEdit& editor)
{
    return [box = QPointer<QLineEdit>(&editor)] {
        while (box && box->isUndoAvailable())
            box->undo();
    };
}

QString numberRefusal(NumberKind kind, const QString& refused, bool negativeAllowed = true)
{
    return TCanYinPublic::hasCurrent() ? typedRefusal(TCanYinPublic::current(), kind, refused, negativeAllowed) : QString();
}

// A money spin box from nothing to a kind's bound, saying why it refused a key as the line editors do.
class BoundedMoneyBox : public QDoubleSpinBox {
public:
    BoundedMoneyBox(NumberKind kind, QWidget* parent)
        : QDoubleSpinBox(parent)
    {
        const NumberBound& bound = numberBound(kind);
        setDecimals(2);
        setRange(0.0, bound.largest.toDouble());
        setButtonSymbols(QAbstractSpinBox::NoButtons);
        // The box re-reads its text as it is typed, so the value it held is kept by the box.
        connect(lineEdit(), &QLineEdit::inputRejected, this, [this, kind] {
            sayRefusal(*this, numberRefusal(kind, std::exchange(m_refused, {}), false), [box = QPointer<BoundedMoneyBox>(this)] {
                if (box)
                    box->setValue(box->m_before);
            });
        });
        connect(this, &QAbstractSpinBox::editingFinished, this, [this] { m_before = value(); });
    }

    QValidator::State validate(QString& input, int& position) const override
    {
        const QValidator::State state = QDoubleSpinBox::validate(input, position);
        if (state == QValidator::Invalid)
            m_refused = input;
        return state;
    }

protected:
    void focusInEvent(QFocusEvent* event) override
    {
        m_before = value();
        QDoubleSpinBox::focusInEvent(event);
    }

private:
    mutable QString m_refused;
    double m_before = 0;
};

// A label's text without its closing colon, as a message names the field.
QString bareCaption(const QString& text)
{
    QString caption = text.trimmed();
    while (caption.endsWith(u':') || caption.endsWith(u'\uff1a'))
        caption.chop(1);
    return caption.trimmed();
}

// The layout that holds widget among layout and the layouts inside it.
QLayout* layoutHolding(QLayout* layout, const QWidget& widget)
{
    if (!layout)
        return nullptr;
    if (layout->indexOf(&widget) >= 0)
        return layout;
    for (int i = 0; i < layout->count(); ++i) {
        if (QLayout* found = layoutHolding(layout->itemAt(i)->layout(), widget))
            return found;
    }
    return nullptr;
}

QString labelText(const QLayoutItem* item)
{
    const auto* label = item ? qobject_cast<const QLabel*>(item->widget()) : nullptr;
    return label ? bareCaption(label->text()) : QString();
}

// The caption staff read beside a control: the label that names it as buddy, the label of its
// form row, or the label just before it in its grid row or box. Empty when there is none.
QString captionBeside(const QWidget& editor)
{
    const QWidget* control = &editor;
    if (qobject_cast<const QComboBox*>(editor.parentWidget()))
        control = editor.parentWidget();   // the line edit of an editable combo box
    const QWidget* parent = control->parentWidget();
    if (!parent)
        return {};
    for (const QLabel* label : control->window()->findChildren<QLabel*>()) {
        if (label->buddy() == control)
            return bareCaption(label->text());
    }
    QLayout* layout = layoutHolding(parent->layout(), *control);
    if (auto* form = qobject_cast<QFormLayout*>(layout)) {
        const auto* label = qobject_cast<const QLabel*>(form->labelForField(const_cast<QWidget*>(control)));
        return label ? bareCaption(label->text()) : QString();
    }
    const int index = layout ? layout->indexOf(control) : -1;
    if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
        int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
        grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
        return column > 0 ? labelText(grid->itemAtPosition(row, column - 1)) : QString();
    }
    if (qobject_cast<QBoxLayout*>(layout) && index > 0)
        return labelText(layout->itemAt(index - 1));
    return {};
}

// Says 9435 when a text box refuses what would make its text longer than the box takes: the box
// keeps the head it took, as staff expect of a text cut at its end. A key a validator refused
// while the text still had room is the validator's business.
class TextBound : public QObject {
public:
    explicit TextBound(QLineEdit& editor)
        : QObject(&editor)
    {
        connect(&editor, &QLineEdit::inputRejected, this, [this, &editor] {
            if (editor.text().size() < editor.maxLength() || !TCanYinPublic::hasCurrent())
                return;
            QString named = caption.isEmpty() ? captionBeside(editor) : caption;
            if (named.isEmpty())
                named = QStringLiteral("此项");
            const QString text = TCanYinPublic::current().GetMessageText(QStringLiteral("china"), QStringLiteral("9435"));
            sayRefusal(editor, text.arg(named).arg(editor.maxLength()), {});
        });
    }

    QString caption;   // empty: the label beside the box, found when it is needed
};

} // namespace

QValidator* numberValidator(int integerDigits, int decimals, QObject* parent)
{
    return new NumberValidator(integerDigits, decimals, true, parent);
}

QValidator* moneyValidator(QObject* parent)
{
    return numberValidator(MoneyDigits, 4, parent);
}

QValidator* boundedNumberValidator(NumberKind kind, QObject* parent, bool signAllowed)
{
    const NumberBound& bound = numberBound(kind);
    const bool negative = bound.negativeAllowed && signAllowed;
    auto* validator = new NumberValidator(bound.integerDigits, 4, negative, parent);
    if (auto* editor = qobject_cast<QLineEdit*>(parent)) {
        QObject::connect(editor, &QLineEdit::inputRejected, validator, [editor, validator, kind, negative] {
            sayRefusal(*editor, numberRefusal(kind, validator->takeRefused(), negative), undoTyping(*editor));
        });
    }
    return validator;
}

QDoubleSpinBox* boundedMoneyBox(NumberKind kind, QWidget* parent)
{
    return new BoundedMoneyBox(kind, parent);
}

void boundText(QLineEdit& editor, int width, const QString& caption)
{
    editor.setMaxLength(width);
    TextBound* bound = nullptr;
    for (QObject* child : editor.children()) {
        if ((bound = dynamic_cast<TextBound*>(child)))
            break;
    }
    if (!bound)
        bound = new TextBound(editor);
    if (!caption.isEmpty())
        bound->caption = caption;
}

QValidator* boundedMoneyValidator(const QString& column, QObject* parent)
{
    const std::optional<NumberKind> kind = numberKindOfColumn(column);
    return kind ? boundedNumberValidator(*kind, parent) : moneyValidator(parent);
}

void boundEditorToField(QLineEdit& editor, const remote::FieldDef& field, qsizetype shownLength, const QString& caption)
{
    using remote::FieldType;
    // A length the window set for typing must not cut a stored value it shows: saving the record
    // would write the cut value back (a balance of 19989.1408 in a box of nine characters).
    if (editor.maxLength() < shownLength)
        editor.setMaxLength(int(shownLength));
    switch (field.type) {
    case FieldType::Text:
        if (field.width > 0)
            boundText(editor, int(std::max<qsizetype>(field.width, shownLength)), caption);
        return;
    case FieldType::Money:
        if (!editor.validator())
            editor.setValidator(boundedMoneyValidator(field.baseColumn.isEmpty() ? field.name : field.baseColumn, &editor));
        return;
    case FieldType::Integer:
        if (!editor.validator())
            editor.setValidator(numberValidator(IntegerDigits, 0, &editor));
        return;
    case FieldType::Double:
        if (!editor.validator())
            editor.setValidator(numberValidator(DoubleDigits, DoubleDecimals, &editor));
        return;
    default:
        return;
    }
}

} // namespace kv
