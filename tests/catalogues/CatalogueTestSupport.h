#pragma once
// A session of branch 总店 on a real server over a fresh company database, with the default
// caption and message files, and helpers to lay out type entries and to drive the editors.
#include "framework/grids/ListWindow.h"
#include "frontdesk/FrontDeskTestSupport.h"
#include "schema/TypeKinds.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTreeWidget>

namespace kv::test {

// A code and a name typed into the editor of a new record, and the one message OK shows.
struct EntryCase {
    const char* intent;
    QString code;
    QString name;
    const char* message;
};

class CatalogueTest : public FrontDeskTest {
protected:
    void addType(schema::TypeKind kind, const QString& name, const QString& code = {})
    {
        serverSql(QStringLiteral("insert into B_BaseType(BType,TID,TName) values(?,?,?)"),
                  {schema::typeKindCaption(kind), code.isEmpty() ? QVariant() : QVariant(code), name});
    }

    // An editor shown on a record (-1: a new one), as its list opens it.
    template <typename Editor, typename... Arguments>
    std::unique_ptr<Editor> showEditor(qint64 key, Arguments&&... arguments)
    {
        auto window = std::make_unique<Editor>(session(), client.dm, std::forward<Arguments>(arguments)...);
        window->setEditAutId(key);
        window->show();
        return window;
    }

    static QLineEdit& field(QWidget& window, const QString& name)
    {
        auto* edit = window.findChild<QLineEdit*>(QStringLiteral("edt") + name);
        if (!edit)
            throw std::runtime_error("no field " + name.toStdString());
        return *edit;
    }

    static void type(QWidget& window, const QString& name, const QString& text)
    {
        field(window, name).setText(text);
    }

    static QComboBox& list(QWidget& window, const QString& name)
    {
        auto* combo = window.findChild<QComboBox*>(QStringLiteral("cb") + name);
        if (!combo)
            throw std::runtime_error("no list " + name.toStdString());
        return *combo;
    }

    static void choose(QWidget& window, const QString& name, const QString& text)
    {
        QComboBox& combo = list(window, name);
        combo.setCurrentIndex(combo.findText(text));
        ASSERT_GE(combo.currentIndex(), 0) << text.toStdString();
    }

    // One field of every row the list shows, in its order.
    static QStringList shown(ListWindow& list, const QString& name)
    {
        QStringList values;
        for (list.TCD().first(); !list.TCD().eof(); list.TCD().next())
            values << list.TCD().field(name).asString();
        return values;
    }

    // A click on the grouping tree's node of that text.
    static void chooseNode(ListWindow& list, const QString& text)
    {
        const QList<QTreeWidgetItem*> nodes = list.TV().findItems(text, Qt::MatchExactly);
        ASSERT_EQ(nodes.size(), 1) << text.toStdString();
        list.chooseTreeNode(nodes.first());
    }

    // Each case in an editor of its own; the entry stays on screen after a refusal.
    template <typename Editor>
    void expectEntryMessages(const QString& codeField, const QString& nameField, const std::vector<EntryCase>& cases)
    {
        for (const EntryCase& entry : cases) {
            const qsizetype before = messages().size();
            auto editor = showEditor<Editor>(-1);
            type(*editor, codeField, entry.code);
            type(*editor, nameField, entry.name);
            editor->ok();
            EXPECT_EQ(messagesSince(before), QStringList{message(entry.message)}) << entry.intent;
            if (QByteArrayView(entry.message) != "1029") {
                EXPECT_EQ(field(*editor, codeField).text(), entry.code) << entry.intent;
            }
        }
    }

    // The messages shown since the count given.
    QStringList messagesSince(qsizetype before) const { return messages().mid(before); }
};

} // namespace kv::test
