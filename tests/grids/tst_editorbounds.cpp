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

FieldDef field(FieldType type, int width = 0)
{
    FieldDef def;
    def.name = QStringLiteral("F");
    def.type = type;
    def.width = width;
    return def;
}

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
        {"money has at most twelve digits before the point", field(FieldType::Money), QStringLiteral("1234567890123"), {},
         QStringLiteral("123456789012")},
        {"an integer takes no point", field(FieldType::Integer), QStringLiteral("1.5a"), {}, QStringLiteral("15")},
        {"a double takes a fraction", field(FieldType::Double), QStringLiteral("0.125x"), {}, QStringLiteral("0.125")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(typed(c.def, c.keys, c.shown), c.expected) << c.intent;
}

TEST(EditorBounds, AWindowsOwnValidatorStaysAndASignAloneIsNoNumberYet)
{
    QLineEdit editor;
    auto* own = new QIntValidator(0, 9, &editor);
    editor.setValidator(own);
    boundEditorToField(editor, field(FieldType::Money));
    EXPECT_EQ(editor.validator(), own);

    QLineEdit money;
    boundEditorToField(money, field(FieldType::Money));
    QTest::keyClicks(&money, QStringLiteral("-"));
    EXPECT_EQ(money.text(), QStringLiteral("-"));
    EXPECT_FALSE(money.hasAcceptableInput());
    money.clear();
    EXPECT_TRUE(money.hasAcceptableInput()) << "empty is no value";
}
