#pragma once
// Exactly once: every save a program sends carries a key of its own (SaveTag), which the server
// keeps in the same transaction as the save. When the answer of a save is lost (the connection
// broke, the call timed out or was given up), the connection does not guess: it gets a connection
// again, asks the server what became of the key, and hands the caller the first answer (kept) or
// an error saying that nothing was kept. Who asks and what the operator is told is the program's
// LostSaveHandler.
#include "remote/Protocol.h"

#include <QString>

#include <exception>

namespace kv::remote {

class Connection;

// A new key: 128 random bits as 32 lower-case hexadecimal digits.
QString makeSaveKey();

// The error ends a save whose answer was lost and which the LostSaveHandler settled (not kept, or
// not to be found out): the operator has been told, and nothing else is to be said about it.
bool isSettledLostSave(const std::exception& error);

// Who makes the saves of a connection, written beside each key.
struct SaveOrigin {
    QString station;
    QString operatorCode;
};

// A save whose request went out and whose answer did not come back.
struct UnansweredSave {
    SaveTag tag;
    QString request;   // "commit", "apply" or "execute"
};

// Settles a save whose answer was lost: gets the connection back (connection.reconnect(), or the
// program's own way of connecting), asks connection.askSave() until the state is decided and
// tells the operator. Undecided means the program could not find out, and ends.
class LostSaveHandler {
public:
    virtual ~LostSaveHandler() = default;
    virtual SaveStateReply settle(Connection& connection, const UnansweredSave& save) = 0;
};

} // namespace kv::remote
