/*
 * Reads the texts of a window and its components from the caption file, or in capture mode writes
 * them into it. The window's objectName is the section and each component's objectName is the key.
 * apply handles the window title first, then visitChildren walks the QObject tree depth-first and
 * calls applyComponent on each child. slotsOf turns a component into get/set pairs chosen by its
 * exact class. fillIfMarked fills tagged combo boxes from the TDM lists and reloads the type table
 * at most once per binder. applyTabCaptions is separate: it records a tab bar's texts, then
 * rebuilds its tabs from a section.
 */
#include "framework/widgets/Captions.h"

#include "framework/widgets/RadioGroup.h"
#include "framework/session/UCanYinPublic.h"
#include "framework/session/UDM.h"
#include "text/IniFile.h"

#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAction>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolButton>

namespace kv {

namespace {

const QString WindowCaptionKey = QStringLiteral("caption");

template <typename Class>
bool isExactly(const QObject& object)
{
    // Compares meta-objects instead of casting, so a subclass such as DataLabel, which derives
    // from QLabel, does not match and takes no caption.
    return object.metaObject() == &Class::staticMetaObject;
}

// Qt's own sub-widgets carry names starting with "qt_"; they are not components of the window.
bool isComponent(const QObject& object)
{
    const QString name = object.objectName();
    // Unnamed objects have no key to look up, so they are skipped as well.
    return !name.isEmpty() && !name.startsWith(u"qt_");
}

// Widgets whose children are their own private parts.
bool isComposite(const QObject& object)
{
    // RadioGroup is listed because its items are captioned through radioGroupSlots under numbered
    // keys, not by the names of its buttons.
    return qobject_cast<const QAbstractSpinBox*>(&object) || qobject_cast<const QComboBox*>(&object)
        || qobject_cast<const QAbstractItemView*>(&object) || qobject_cast<const QCalendarWidget*>(&object)
        || qobject_cast<const QTabBar*>(&object) || qobject_cast<const QAbstractSlider*>(&object)
        || qobject_cast<const QTextEdit*>(&object) || qobject_cast<const QPlainTextEdit*>(&object)
        || qobject_cast<const QLineEdit*>(&object) || qobject_cast<const RadioGroup*>(&object);
}

bool isOtherWindow(const QObject& object)
{
    const auto* widget = qobject_cast<const QWidget*>(&object);
    // A child that is a top-level window or an MDI sub-window is skipped together with its whole
    // subtree.
    return widget && (widget->isWindow() || qobject_cast<const QMdiSubWindow*>(widget));
}

template <typename Widget>
CaptionSlot textSlot(Widget& widget)
{
    // The lambdas hold the widget by reference, so a slot is valid only while that widget lives.
    // Any class with text() and setText(), such as QAction, fits.
    return {widget.objectName(), [&widget] { return widget.text(); },
            [&widget](const QString& text) { widget.setText(text); }};
}

QList<CaptionSlot> tabPageSlots(QTabWidget& tabs)
{
    QList<CaptionSlot> result;
    for (int i = 0; i < tabs.count(); ++i) {
        QWidget* page = tabs.widget(i);
        if (!isComponent(*page))
            continue;
        // The page pointer is captured instead of the index, and its index is looked up on every
        // call, so the slot follows the page if the tabs are reordered.
        result << CaptionSlot{page->objectName(), [&tabs, page] { return tabs.tabText(tabs.indexOf(page)); },
                              [&tabs, page](const QString& text) { tabs.setTabText(tabs.indexOf(page), text); }};
    }
    return result;
}

QList<CaptionSlot> menuSlots(QMenu& menu)
{
    // The title slot always comes first under the menu's own name, so a menu with no named actions
    // still has one key.
    QList<CaptionSlot> result{{menu.objectName(), [&menu] { return menu.title(); },
                               [&menu](const QString& text) { menu.setTitle(text); }}};
    for (QAction* action : menu.actions()) {
        if (action->menu() || action->isSeparator() || !isComponent(*action))
            continue;
        result << textSlot(*action);
    }
    return result;
}

QList<CaptionSlot> radioGroupSlots(RadioGroup& group)
{
    QList<CaptionSlot> result;
    for (int i = 0; i < group.count(); ++i) {
        // Item keys append the index to the group's name: a group named grp with two items gives
        // grp0 and grp1. The bare name is used for the title, and only when titleFromCaptions is
        // set.
        result << CaptionSlot{group.objectName() + QString::number(i), [&group, i] { return group.itemText(i); },
                              [&group, i](const QString& text) { group.setItemText(i, text); }};
    }
    if (group.titleFromCaptions()) {
        result << CaptionSlot{group.objectName(), [&group] { return group.title(); },
                              [&group](const QString& text) { group.setTitle(text); }};
    }
    return result;
}

void fillCombo(QComboBox& combo, const QStringList& items)
{
    // Clearing first makes a refill replace the list rather than append to it.
    combo.clear();
    combo.addItems(items);
}

QString listKey(const QComboBox& combo)
{
    // A combo without the property gives an empty key.
    return combo.property(ComboListKeyProperty).toString();
}

} // namespace

// The tag chooses which list fillIfMarked loads, and the key chooses the rows within that list.
void markCombo(QComboBox& combo, int tag, const QString& key)
{
    combo.setProperty(ComboTagProperty, tag);
    combo.setProperty(ComboListKeyProperty, key);
}

void fillDictCombo(QComboBox& combo, TDM& dm)
{
    // Unlike fillBaseTypeCombo, this reads the dictionary without reloading it first.
    fillCombo(combo, dm.CDS_Dit().titlesFor(listKey(combo)));
}

void fillBaseTypeCombo(QComboBox& combo, TDM& dm)
{
    // Reloads on every call, whereas fillIfMarked reloads only once per binder however many type
    // combos the window has.
    dm.CDB_BaseType().reload();
    fillCombo(combo, dm.CDB_BaseType().typeNames(listKey(combo)));
}

QString typeKindName(TCanYinPublic& session, schema::TypeKind kind)
{
    // The kind is looked up in the fixed TypeKindCaptionSection under the key that
    // schema::typeKindCaptionKey gives for it.
    return session.ReadIniText(session.files().captions, QLatin1String(TypeKindCaptionSection),
                               schema::typeKindCaptionKey(kind));
}

CaptionBinder::CaptionBinder(TCanYinPublic& session, TDM* dm)
    : m_session(session)
    , m_dm(dm)
{
}

// Each check is for an exact class, so their order does not matter. The four button classes share
// one QAbstractButton text slot. Any other class, derived classes included, gets an empty list.
QList<CaptionSlot> CaptionBinder::slotsOf(QObject& component)
{
    if (!isComponent(component))
        return {};
    if (isExactly<QLabel>(component))
        return {textSlot(static_cast<QLabel&>(component))};
    if (isExactly<QPushButton>(component) || isExactly<QToolButton>(component) || isExactly<QCheckBox>(component)
        || isExactly<QRadioButton>(component))
        return {textSlot(static_cast<QAbstractButton&>(component))};
    if (isExactly<QGroupBox>(component)) {
        auto& box = static_cast<QGroupBox&>(component);
        return {{box.objectName(), [&box] { return box.title(); },
                 [&box](const QString& text) { box.setTitle(text); }}};
    }
    if (isExactly<QTabWidget>(component))
        return tabPageSlots(static_cast<QTabWidget&>(component));
    if (isExactly<QMenu>(component))
        return menuSlots(static_cast<QMenu&>(component));
    if (isExactly<RadioGroup>(component))
        return radioGroupSlots(static_cast<RadioGroup&>(component));
    return {};
}

void CaptionBinder::apply(QWidget& window)
{
    const QString section = window.objectName();
    const QString& file = m_session.files().captions;
    // Capture mode overwrites the stored title with the current one; the components below go
    // through EnsureIniText instead.
    if (m_session.CaptureCaptions)
        m_session.WriteIniText(file, section, WindowCaptionKey, window.windowTitle());
    else
        window.setWindowTitle(m_session.ReadIniText(file, section, WindowCaptionKey));
    // Every component below the window is read and written under the window's own section.
    visitChildren(window, section);
}

void CaptionBinder::visitChildren(QObject& parent, const QString& section)
{
    for (QObject* child : parent.children()) {
        // Menus are handled before the other-window test because a QMenu is a popup and isWindow
        // is true for it, so isOtherWindow would skip it.
        if (auto* menu = qobject_cast<QMenu*>(child)) {
            applyComponent(*menu, section);
            // The menu's own children are walked too, under the same section.
            visitChildren(*menu, section);
            continue;
        }
        if (isOtherWindow(*child))
            continue;
        applyComponent(*child, section);
        // A composite gets its own slots, but its children are not descended into.
        if (!isComposite(*child))
            visitChildren(*child, section);
    }
}

void CaptionBinder::applyComponent(QObject& component, const QString& section)
{
    // Filling runs for every visited component. A combo yields no slots from slotsOf, so this is
    // the only handling it gets.
    fillIfMarked(component);
    const QString& file = m_session.files().captions;
    // In capture mode each slot's current text is stored under its key; otherwise the stored text
    // replaces the component's text.
    for (const CaptionSlot& slot : slotsOf(component)) {
        if (m_session.CaptureCaptions)
            m_session.EnsureIniText(file, section, slot.key, slot.get());
        else
            slot.set(m_session.ReadIniText(file, section, slot.key));
    }
}

void CaptionBinder::fillIfMarked(QObject& component)
{
    auto* combo = qobject_cast<QComboBox*>(&component);
    // A binder made without a TDM, as the tab-caption path does, leaves marked combos as they are.
    if (!combo || !m_dm)
        return;
    // An untagged combo reads as 0 and matches neither tag.
    const int tag = combo->property(ComboTagProperty).toInt();
    if (tag == DictionaryComboTag) {
        fillDictCombo(*combo, *m_dm);
    } else if (tag == TypeComboTag) {
        // A type added on another workstation shows the next time a window is shown; one read
        // serves every type list of the window.
        if (!m_typesReread) {
            m_dm->CDB_BaseType().reload();
            m_typesReread = true;
        }
        fillCombo(*combo, m_dm->CDB_BaseType().typeNames(listKey(*combo)));
    }
}

void CaptionBinder::applyTabCaptions(QTabBar& tabs, const QString& section)
{
    const QString& file = m_session.files().captions;
    // Keys are the bar's name followed by the tab index, as for radio items.
    for (int i = 0; i < tabs.count(); ++i)
        m_session.EnsureIniText(file, section, tabs.objectName() + QString::number(i), tabs.tabText(i));
    // Removing the last tab each time keeps every removeTab index valid while the bar empties.
    while (tabs.count() > 0)
        tabs.removeTab(tabs.count() - 1);
    // Every entry of the section becomes a tab, in file order, so the number of tabs is set by the
    // file and not by the tabs the bar had before.
    for (const IniEntry& entry : IniFile(m_session.iniPath(file)).readSection(section))
        tabs.addTab(entry.value);
}

} // namespace kv
