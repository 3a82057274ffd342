/*
 * Builds the member search and runs any search against the server. runLookup picks the card or the
 * typed statement and binds the text to it. It accepts a result only when exactly one row comes
 * back, then asks the search's refusal callback whether that row may be used.
 */
#include "members/MemberLookup.h"

#include "dataset/ClientDataset.h"
#include "members/MemberWords.h"

namespace kv::members {

LookupSearch LookupSearch::members()
{
    LookupSearch search;
    search.byCard = QStringLiteral("Select Aut_ID,VIPStatus from P_VIP where P_Code=?");
    search.byTyped = QStringLiteral("Select Aut_ID,VIPStatus from P_VIP where P_VIP=? or VIPMobile=?");
    // The callback reads the dataset positioned on its single row; any status other than
    // MemberInUse gives code 2051.
    search.refusal = [](const ClientDataset& found) {
        return found.field(QStringLiteral("VIPStatus")).asString() == MemberInUse ? QString() : QStringLiteral("2051");
    };
    return search;
}

LookupResult runLookup(remote::Connection& server, const LookupSearch& search, const QString& text, bool byCard)
{
    const QString& sql = byCard ? search.byCard : search.byTyped;
    ClientDataset rows;
    rows.setConnection(&server);
    // The text fills as many parameters as the statement has ? marks, so the two marks of byTyped
    // match it as member number or as mobile.
    rows.open(sql, QVariantList(sql.count(u'?'), text));
    LookupResult result;
    if (rows.recordCount() != 1)
        return result;
    for (const remote::FieldDef& field : rows.fields())
        result.values.insert(field.name, rows.field(field.name).value());
    result.autId = rows.field(QStringLiteral("Aut_ID")).asInteger();
    result.refusalCode = search.refusal ? search.refusal(rows) : QString();
    result.kind = result.refusalCode.isEmpty() ? LookupResult::Kind::Found : LookupResult::Kind::Refused;
    return result;
}

} // namespace kv::members
