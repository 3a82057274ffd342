#pragma once
// The texts of windows from the caption file: section = the window's objectName, key = the
// objectName of each component ("caption" for the window itself, name + item number for radio
// items, the page's name for a tab page). In capture mode the texts the windows were built with
// are written out instead, so that a new caption file can be made from the program.
#include "schema/TypeKinds.h"

#include <QString>

#include <functional>

class QComboBox;
class QObject;
class QTabBar;
class QWidget;

namespace kv {

class TCanYinPublic;
class TDM;

// Combo boxes marked with a tag (dynamic property "kvTag") are filled from a list whose key is
// the dynamic property "kvListKey".
inline constexpr int DictionaryComboTag = 888;   // FieldTitle of S_Dit rows with FieldName = key
inline constexpr int TypeComboTag = 889;         // TName of B_BaseType rows with BType = key
inline constexpr char ComboTagProperty[] = "kvTag";
inline constexpr char ComboListKeyProperty[] = "kvListKey";

void markCombo(QComboBox& combo, int tag, const QString& listKey);

// Both clear the list first; an unknown key leaves it empty. The type list is read again from
// the server each time; the field dictionary is read once per login.
void fillDictCombo(QComboBox& combo, TDM& dm);
void fillBaseTypeCombo(QComboBox& combo, TDM& dm);

// The kinds of the type dictionary are the tabs of this caption section, key "bsSkinTabControl1"
// followed by the kind's number.
inline constexpr char TypeKindCaptionSection[] = "FrmBTypebsSkinTabControl1";
// The stored name of a kind as the caption file gives it (kinds can be renamed there).
QString typeKindName(TCanYinPublic& session, schema::TypeKind kind);

// One caption of a component: its key, and how its text is read and written.
struct CaptionSlot {
    QString key;
    std::function<QString()> get;
    std::function<void(const QString&)> set;
};

// Applies the caption file to one window of a session.
class CaptionBinder {
public:
    CaptionBinder(TCanYinPublic& session, TDM* dm);

    // Applies (or in the session's capture mode records) the captions of window and its
    // components, and fills the marked combo boxes. Components inside another window (an MDI
    // child, a popup) belong to that window and are left alone.
    void apply(QWidget& window);

    // Records each tab's text under tabs' name + tab number (only where missing or empty), then
    // replaces the tabs by one per key of section, in file order, with the key's value as text.
    void applyTabCaptions(QTabBar& tabs, const QString& section);

    // The caption slots of one component under the rules above; empty for components that take
    // no caption (unnamed, Qt's own parts, classes derived from the captioned ones).
    static QList<CaptionSlot> slotsOf(QObject& component);

private:
    void visitChildren(QObject& parent, const QString& section);
    void applyComponent(QObject& component, const QString& section);
    void fillIfMarked(QObject& component);

    TCanYinPublic& m_session;
    TDM* m_dm = nullptr;
    bool m_typesReread = false;
};

} // namespace kv
