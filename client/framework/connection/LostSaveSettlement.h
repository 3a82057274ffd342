#pragma once
// What a client program does when the answer of a save was lost (remote/SaveKeys.h): it gets the
// connection back before any window takes input again (quietly first, then by the program's own
// way: KVDesk's settings dialog), asks the server what became of the save and tells the operator:
// kept (9370: the window then goes on as after any save), or not kept (9371: the changes are still
// there to send again). Until the server answers, the operator reads that the outcome is being
// checked (9372), never that the changes were undone. A save that could not be asked about is
// written into UnansweredSaves.ini in the home folder, the operator is told (9373) and the program
// ends; the next run asks about it as soon as it is connected to that server and tells what the
// server holds (9374, 9375).
#include "remote/Connection.h"

#include <QDateTime>

#include <functional>

namespace kv {

class TCanYinPublic;

// The file of saves an earlier run could not ask about.
class UnansweredSaves {
public:
    struct Entry {
        QString key;
        QString server;   // "host:port" the save went to
        QString what;     // the window it was made in
        QDateTime madeAt;
    };

    explicit UnansweredSaves(QString path) : m_path(std::move(path)) {}

    QList<Entry> entries() const;
    bool add(const Entry& entry);
    bool remove(const QString& key);

private:
    QString m_path;
};

class LostSaveSettlement : public remote::LostSaveHandler {
public:
    struct Hooks {
        // The program's own way of connecting again (the settings dialog); true when connected.
        std::function<bool()> connectAgain;
        // What the operator was doing, for the record of a save not settled: the active window.
        std::function<QString()> describeSave;
        // The save could not be settled and the operator was told: the program ends.
        std::function<void()> giveUp;
        // Around the settlement: the loss it comes from is dealt with here, not by the program's
        // usual handling of a lost connection.
        std::function<void(bool underWay)> settling;
    };

    LostSaveSettlement(TCanYinPublic& session, Hooks hooks);

    remote::SaveStateReply settle(remote::Connection& connection, const remote::UnansweredSave& save) override;

    // Asks about the saves an earlier run left unanswered on the server this connection reaches,
    // tells the operator what became of each and forgets those the server decided.
    void settleEarlierSaves(remote::Connection& connection);

    UnansweredSaves& earlierSaves() { return m_earlier; }

private:
    std::optional<remote::SaveStateReply> ask(remote::Connection& connection, const QString& key);
    void tell(const QString& code, const QString& detail = {});

    TCanYinPublic& m_session;
    Hooks m_hooks;
    UnansweredSaves m_earlier;
};

} // namespace kv
