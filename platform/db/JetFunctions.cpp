#include "JetFunctions.h"

#include "JetFunctionCall.h"

#include <sqlite3.h>

#include <array>
#include <new>
#include <stdexcept>

namespace kv::db {

namespace {

std::array<std::span<const JetFunction>, 4> functionGroups()
{
    return {jetNumberFunctions(), jetTextFunctions(), jetDateFunctions(), jetFormatFunctions()};
}

// Exceptions must not cross into SQLite: Jet's errors become the statement's error.
void callJetFunction(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    const auto* function = static_cast<const JetFunction*>(sqlite3_user_data(context));
    JetCall call(context, argc, argv);
    try {
        function->body(call);
    } catch (const std::bad_alloc&) {
        sqlite3_result_error_nomem(context);
    } catch (const std::exception& error) {
        sqlite3_result_error(context, error.what(), -1);
    }
}

QByteArray sqlNameOf(const JetFunction& function)
{
    return "jet_" + QByteArray(function.name).toLower();
}

// Each argument count is registered on its own, so a wrong count fails when the statement is
// prepared.
void registerFunction(sqlite3* db, const JetFunction& function)
{
    const int flags = SQLITE_UTF8 | SQLITE_INNOCUOUS
        | (function.deterministic ? SQLITE_DETERMINISTIC : 0);
    const QByteArray name = sqlNameOf(function);
    for (int count = function.minArguments; count <= function.maxArguments; ++count) {
        const int result = sqlite3_create_function_v2(db, name.constData(), count, flags,
                                                      const_cast<JetFunction*>(&function),
                                                      callJetFunction, nullptr, nullptr, nullptr);
        if (result != SQLITE_OK)
            throw std::runtime_error("cannot register " + name.toStdString() + ": "
                                     + sqlite3_errstr(result));
    }
}

} // namespace

const QStringList& jetFunctionNames()
{
    static const QStringList names = [] {
        QStringList result;
        for (const auto& group : functionGroups()) {
            for (const JetFunction& function : group)
                result.append(QString::fromLatin1(function.name));
        }
        return result;
    }();
    return names;
}

void registerJetFunctions(sqlite3* db)
{
    for (const auto& group : functionGroups()) {
        for (const JetFunction& function : group)
            registerFunction(db, function);
    }
}

} // namespace kv::db
