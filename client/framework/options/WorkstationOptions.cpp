/*
 * Builds the fixed table of VIPOPT.ini fields that the options window edits, with each field's
 * kind, the value an empty setting shows and whether it is hidden, and supplies the texts of the
 * window's choice lists. The small helpers fix the empty-value default by kind: a choice shows
 * index "0", a flag shows nothing and a minute field shows "30". shownOptionValue applies those
 * defaults when a stored value is read back, and defaultDisplayKindText gives the display kinds a
 * new workstation starts with.
 */
#include "framework/options/WorkstationOptions.h"

#include "devices/DisplayDriver.h"

namespace kv {

namespace {

OptionField choice(const char* key, bool hidden = false)
{
    return {QString::fromLatin1(key), OptionKind::Choice, QStringLiteral("0"), hidden};
}

OptionField flag(const char* key, bool hidden = false)
{
    return {QString::fromLatin1(key), OptionKind::Flag, QString(), hidden};
}

OptionField minutes(const char* key)
{
    return {QString::fromLatin1(key), OptionKind::Minutes, QStringLiteral("30"), false};
}

// Names COM1 up to COM<count>; for example 4 gives COM1, COM2, COM3 and COM4, and a count below 1
// gives an empty list.
QStringList comPorts(int count)
{
    QStringList ports;
    for (int i = 1; i <= count; ++i)
        ports << QStringLiteral("COM%1").arg(i);
    return ports;
}

} // namespace

const QList<OptionField>& workstationOptionFields()
{
    // A function-local static, built on the first call and then returned by reference; the order
    // of its entries is the order of the options page. Hidden entries keep their stored values
    // untouched.
    static const QList<OptionField> fields = {
        choice("comSKType"),
        choice("comCarType"),
        choice("ComCardPort"),
        choice("RGCarType"),
        {QStringLiteral("edtVIP"), OptionKind::Text, QString(), true},
        flag("bGathReturn", true),
        flag("bGathEmp", true),
        flag("bCloseCalc"),
        flag("bPOS", true),
        flag("bPOSPrint"),
        choice("comBOXType"),
        {QStringLiteral("edtFile"), OptionKind::Text, QString(), false},
        choice("comCustBoxType"),
        {QStringLiteral("comPort"), OptionKind::PortText, QStringLiteral("COM1"), false},
        flag("bAllDiscount"),
        {QStringLiteral("ADiscount"), OptionKind::Rate, QStringLiteral("1"), false},
        minutes("JSTime"),
        choice("JSType"),
        choice("HJMolin"),
        minutes("XFOrder"),
        minutes("XFOrderOut"),
    };
    return fields;
}

QString shownOptionValue(const OptionField& field, const QString& stored)
{
    // A missing key reads back as the key itself, so both cases fall back. For example, JSTime
    // with a stored "" or "JSTime" shows "30" and with a stored "45" shows "45"; a flag has an
    // empty whenEmpty, so a missing flag shows "".
    return stored.isEmpty() || stored == field.key ? field.whenEmpty : stored;
}

QStringList cardInputModeNames()
{
    return {QStringLiteral("会员刷卡方式"), QStringLiteral("会员卡号方式")};
}

QStringList cardReaderKindNames()
{
    return {QStringLiteral("通用卡"), QStringLiteral("明华卡")};
}

QStringList cardReaderPortNames()
{
    return comPorts(8);
}

QStringList drawerKindNames()
{
    return {QStringLiteral("无设备"), QStringLiteral("LPT1"), QStringLiteral("LPT2"), QStringLiteral("外部程序")};
}

QStringList displayPortNames()
{
    return comPorts(4);
}

QStringList chargeUnitRoundingNames()
{
    return {QStringLiteral("按一个时间单位计算"), QStringLiteral("舍弃不算")};
}

QStringList totalRoundingNames()
{
    return {QStringLiteral("四舍五入到元"), QStringLiteral("四舍五入到角"), QStringLiteral("不抹零")};
}

QByteArray defaultDisplayKindText()
{
    // Each driver name ends with a newline, so with no drivers the text is a single "\n".
    return (devices::displayDriverNames().join(u'\n') + u'\n').toUtf8();
}

} // namespace kv
