// What an editor takes for its column: texts up to the width, numbers only where a number goes.
#include "framework/grids/EditorBounds.h"
#include "remote/Protocol.h"

#include <QIntValidator>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace kv;
using kv::remote::FieldDef;
using kv::remote::FieldType;

namespace {

// Builds a column definition of the given type and width. The name matters for money columns,
// whose bound follows the column name.
FieldDef field(FieldType type, int width = 0, const char* name = "F")
{
    FieldDef def;
    def.name = QString::fromLatin1(name);
    def.type = type;
    def.width = width;
    return def;
}

// Bounds a fresh editor to the column, passing the length of the shown text so a stored value
// longer than the width is kept whole. It then types the keys after that text; keystrokes the
// bounds refuse are dropped.
QString typed(const FieldDef& def, const QString& keys, const QString& shown = {})
{
    QLineEdit editor;
    boundEditorToField(editor, def, shown.size());
    editor.setText(shown);
    QTest::keyClicks(&editor, keys);
    return editor.text();
}

} // namespace

TEST(EditorBounds, EachKindOfColumnTakesWhatItCanHold)
{
    // A hundred "a"s fill a width-100 text exactly.
    const QString hundred(100, u'a');
    const struct {
        const char* intent;
        FieldDef def;
        QString keys;
        QString shown;
        QString expected;
    } cases[] = {
        {"the 101st character of a width-100 text", field(FieldType::Text, 100), hundred + u'b', {}, hundred},
        {"a stored text longer than the width is kept whole", field(FieldType::Text, 3), QStringLiteral("x"),
         QStringLiteral("ABCDE"), QStringLiteral("ABCDE")},
        {"a memo has no width", field(FieldType::Memo), hundred + hundred, {}, hundred + hundred},
        {"letters in a money field", field(FieldType::Money), QStringLiteral("abc"), {}, QString()},
        {"money keeps four decimals", field(FieldType::Money), QStringLiteral("-12.34567"), {}, QStringLiteral("-12.3456")},
        {"an amount of money has at most eight digits before the point", field(FieldType::Money),
         QStringLiteral("1234567890123"), {}, QStringLiteral("12345678")},
        {"a quantity five", field(FieldType::Money, 0, "Amount"), QStringLiteral("99999999999"), {}, QStringLiteral("99999")},
        {"a price six", field(FieldType::Money, 0, "YPrice"), QStringLiteral("99999999999"), {}, QStringLiteral("999999")},
        {"a rate is no amount", field(FieldType::Money, 0, "Discount"), QStringLiteral("1234567890123"), {},
         QStringLiteral("123456789012")},
        {"a float takes no sign", field(FieldType::Money, 0, "BCMoney"), QStringLiteral("-5"), {}, QStringLiteral("5")},
        {"an integer takes no point", field(FieldType::Integer), QStringLiteral("1.5a"), {}, QStringLiteral("15")},
        {"a double takes a fraction", field(FieldType::Double), QStringLiteral("0.125x"), {}, QStringLiteral("0.125")},
    };
    // Every keystroke passes the editor's bounds: for "-12.34567" in a money field the fifth
    // decimal is refused, leaving "-12.3456"; "1.5a" in an integer field keeps only "15".
    for (const auto& c : cases)
        EXPECT_EQ(typed(c.def, c.keys, c.shown), c.expected) << c.intent;
}

TEST(EditorBounds, AWindowsOwnValidatorStaysAndASignAloneIsNoNumberYet)
{
    QLineEdit editor;
    auto* own = new QIntValidator(0, 9, &editor);
    editor.setValidator(own);
    // An editor given its own validator before binding keeps it, and the binding does not replace
    // it.
    boundEditorToField(editor, field(FieldType::Money));
    EXPECT_EQ(editor.validator(), own);

    QLineEdit money;
    boundEditorToField(money, field(FieldType::Money));
    // A lone minus is taken as a start, but it is no acceptable number until digits follow; an
    // empty editor counts as acceptable.
    QTest::keyClicks(&money, QStringLiteral("-"));
    EXPECT_EQ(money.text(), QStringLiteral("-"));
    EXPECT_FALSE(money.hasAcceptableInput());
    money.clear();
    EXPECT_TRUE(money.hasAcceptableInput()) << "empty is no value";
}

// One bound per kind of field, whatever box it is typed into: by absolute value, as returns and
// corrections are negative, and the float not negative at all.
TEST(NumberBounds, EachKindHasOneBoundNamedByItsColumn)
{
    const struct {
        const char* column;
        std::optional<NumberKind> kind;
        const char* largest;
    } columns[] = {
        {"Amount", NumberKind::Quantity, "99999"}, {"VIPUseTimes", NumberKind::Quantity, "99999"},
        {"YPrice", NumberKind::Price, "999999"},   {"S_Price", NumberKind::Price, "999999"},
        {"IMoney", NumberKind::Amount, "99999999"}, {"GTotal", NumberKind::Amount, "99999999"},
        {"BCMoney", NumberKind::Float, "999999"},  {"Discount", std::nullopt, nullptr},
        {"TaxRate", std::nullopt, nullptr},
    };
    // For each bounded column, the largest value is within bound and one step of 0.0001 more is
    // not. Its negative is within bound except for the float kind. Discount and TaxRate have no
    // kind and are skipped.
    for (const auto& c : columns) {
        SCOPED_TRACE(c.column);
        const std::optional<NumberKind> kind = numberKindOfColumn(QString::fromLatin1(c.column));
        ASSERT_EQ(kind, c.kind);
        if (!kind)
            continue;
        const Money largest = *Money::parse(QString::fromLatin1(c.largest));
        EXPECT_TRUE(withinBound(*kind, largest));
        EXPECT_FALSE(withinBound(*kind, largest + *Money::parse(QStringLiteral("0.0001"))));
        EXPECT_EQ(withinBound(*kind, -largest), *kind != NumberKind::Float);
    }
}
