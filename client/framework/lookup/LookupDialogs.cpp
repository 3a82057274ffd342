/*
 * Wraps each lookup window in one function that builds it over the active window, sets its inputs,
 * runs it modally through the session and returns the chosen code or text, or an empty string when
 * nothing was chosen. registerLookupDialogs stores lambdas calling these functions in the
 * session's dialog table, so other code reaches the finders through the session rather than
 * through the window classes. The lambdas capture the session and the data module by reference, so
 * both must outlive the installed dialogs.
 */
#include "framework/lookup/LookupDialogs.h"

#include "framework/session/UCanYinPublic.h"
#include "framework/session/SessionDialogs.h"
#include "framework/lookup/UFrmFindEmp.h"
#include "framework/lookup/UFrmFindGoods.h"
#include "framework/lookup/UFrmFindVC.h"
#include "framework/lookup/UFrmFindXSName.h"
#include "framework/lookup/UFrmKeyboard.h"

#include <QApplication>
#include <QCheckBox>

namespace kv::lookup {

namespace {

QWidget* applicationWindow()
{
    // Qt returns null here when no application window has focus.
    return QApplication::activeWindow();
}

// The three finders share this shape: each exposes Chosen and ChosenCode, and the result is empty
// unless the operator picked a row.
template <typename Finder>
QString codeOf(TCanYinPublic& session, Finder& finder)
{
    session.runModal(finder);
    return finder.Chosen ? finder.ChosenCode : QString();
}

} // namespace

QString showGoodsFinder(TCanYinPublic& session, TDM& dm, bool storeOnly)
{
    TFrmFindGoods finder(session, dm, applicationWindow());
    // The stock-items-only box is set before the window is shown, so the first load already sees
    // it.
    finder.RGStore->setChecked(storeOnly);
    return codeOf(session, finder);
}

QString showEmployeeFinder(TCanYinPublic& session, TDM& dm)
{
    TFrmFindEmp finder(session, dm, applicationWindow());
    return codeOf(session, finder);
}

QString showPartnerFinder(TCanYinPublic& session, TDM& dm, bool partnerKind, const QString& kindFilter)
{
    TFrmFindVC finder(session, dm, applicationWindow());
    finder.PartnerKind = partnerKind;
    finder.KindFilter = kindFilter;
    return codeOf(session, finder);
}

QString showSurnamePicker(TCanYinPublic& session, TDM& dm)
{
    // Unlike the finders, the picker takes no session and reports ChosenText, so codeOf does not
    // fit it.
    TFrmFindXSName picker(dm, applicationWindow());
    session.runModal(picker);
    return picker.Chosen ? picker.ChosenText : QString();
}

QString showKeypad(TCanYinPublic& session, bool amountMode, Money limit)
{
    TFrmKeyboard keypad(session, applicationWindow());
    keypad.setAmountMode(amountMode);
    keypad.Limit = limit;
    session.runModal(keypad);
    // Only a confirmed entry returns its text; the limit is handed to the keypad as given.
    return keypad.Confirmed ? keypad.ResultText : QString();
}

void registerLookupDialogs(TCanYinPublic& session, TDM& dm)
{
    SessionDialogs& dialogs = session.dialogs();
    // The goods and employee finders have no input for a filter text; the callers' text is not
    // used.
    dialogs.findEmployee = [&session, &dm](const QString&) { return showEmployeeFinder(session, dm); };
    dialogs.findGoods = [&session, &dm](const QString&, bool stockItemsOnly) {
        return showGoodsFinder(session, dm, stockItemsOnly);
    };
    dialogs.findPartner = [&session, &dm](bool partnerKind, const QString& kindFilter) {
        return showPartnerFinder(session, dm, partnerKind, kindFilter);
    };
    dialogs.pickSurnameTitle = [&session, &dm] { return showSurnamePicker(session, dm); };
    dialogs.inputNumber = [&session](bool amountMode, Money limit) { return showKeypad(session, amountMode, limit); };
}

} // namespace kv::lookup
