#include "JetFunctions.h"

#include "JetFunctionCall.h"

#include <QHash>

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

// Exceptions must not cross into SQLite: Jet's errors become the statement's error, naming the
// function as Jet names it (see jetErrorNaming).
void callJetFunction(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    const auto* function = static_cast<const JetFunction*>(sqlite3_user_data(context));
    JetCall call(context, argc, argv);
    try {
        function->body(call);
    } catch (const std::bad_alloc&) {
        sqlite3_result_error_nomem(context);
    } catch (const std::exception& error) {
        const QByteArray message = jetErrorIn(QString::fromUtf8(error.what()), QString::fromLatin1(function->name)).toUtf8();
        sqlite3_result_error(context, message.constData(), int(message.size()));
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
    const auto add = [&](int count) {
        const int result = sqlite3_create_function_v2(db, name.constData(), count, flags,
                                                      const_cast<JetFunction*>(&function),
                                                      callJetFunction, nullptr, nullptr, nullptr);
        if (result != SQLITE_OK)
            throw std::runtime_error("cannot register " + name.toStdString() + ": "
                                     + sqlite3_errstr(result));
    };
    if (function.maxArguments < 0)
        add(-1);
    for (int count = function.minArguments; count <= function.maxArguments; ++count)
        add(count);
}

} // namespace

QString jetErrorIn(const QString& error, const QString& functionName)
{
    return error + QStringLiteral(" in function ") + functionName;
}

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

const JetFunction* findJetFunction(QStringView name)
{
    static const QHash<QString, const JetFunction*> byName = [] {
        QHash<QString, const JetFunction*> result;
        for (const auto& group : functionGroups()) {
            for (const JetFunction& function : group)
                result.insert(QString::fromLatin1(function.name).toLower(), &function);
        }
        return result;
    }();
    return byName.value(name.toString().toLower(), nullptr);
}

void registerJetFunctions(sqlite3* db)
{
    for (const auto& group : functionGroups()) {
        for (const JetFunction& function : group)
            registerFunction(db, function);
    }
}

} // namespace kv::db
