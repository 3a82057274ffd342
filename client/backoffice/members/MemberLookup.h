#pragma once
// What the lookup dialog searches: one row found by a swiped card's text or by a typed text,
// refused with a message when its state forbids its use. Members are found by card code, member
// number or mobile number; another lookup (technicians) gives statements of its own.
#include <QString>
#include <QVariantMap>

#include <functional>

namespace kv {

class ClientDataset;
namespace remote {
class Connection;
}

namespace members {

struct LookupSearch {
    QString byCard;    // a statement with one ? for the card's text
    QString byTyped;   // a statement whose every ? takes the typed text
    // The message code when the one row found may not be used; empty when it may.
    std::function<QString(const ClientDataset& found)> refusal;
    // The dialog's own title and prompt; empty: the member lookup's.
    QString title;
    QString prompt;
    // Enter as a shortcut of the dialog and of its swipe (InputBoxDialog::setEnterAsShortcut).
    bool enterAsShortcut = false;

    // Members in use, by P_Code, or by P_VIP or VIPMobile; any other state gives 2051.
    static LookupSearch members();
};

struct LookupResult {
    enum class Kind { Found, Refused, NotFound };
    Kind kind = Kind::NotFound;
    qint64 autId = 0;
    QString refusalCode;
    QVariantMap values;   // the fields of the one row found (also when refused)
};

// Runs the search with the text bound as it stands; no row or several rows find nothing. Throws
// remote::RemoteError.
LookupResult runLookup(remote::Connection& server, const LookupSearch& search, const QString& text, bool byCard);

} // namespace members
} // namespace kv
