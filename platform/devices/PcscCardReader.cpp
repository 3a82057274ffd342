/*
 * Serves the card reader calls through PC/SC. InitCardDev picks the reader at the port's position
 * in the PC/SC reader list and hands out a handle to it. Every later call looks the handle up and
 * opens a CardSession, which connects to the card and disconnects when the call returns. The text
 * lives in one transparent file on the card: reading selects the file, reads it and cuts at the
 * first zero byte before decoding GBK; writing encodes GBK, creates the file when the card reports
 * it missing, then writes the text and a zero byte. Failures leave their reason in m_lastError.
 */
#include "devices/PcscCardReader.h"

#include "text/Gbk.h"

#include <winscard.h>

#include <optional>

namespace kv::devices {

namespace {

// Ports 0 to 7, matching COM1 to COM8 of the options.
constexpr int PortCount = 8;
constexpr quint16 TextFileId = 0x4B56;
// 127 + 1 = 128 bytes, so the longest text still has room for its zero byte.
constexpr int TextFileSize = CardTextCapacity + 1;   // the text and its ending zero byte

constexpr quint16 SwOk = 0x9000;
constexpr quint16 SwEndOfFile = 0x6282;   // fewer bytes than asked for: the rest of the file
constexpr quint16 SwFileNotFound = 0x6A82;

QString pcscError(const char* call, LONG code)
{
    // Call name, the library's description of the code, and the code as eight hex digits.
    return QStringLiteral("%1: %2 (0x%3)")
        .arg(QString::fromLatin1(call), QString::fromLatin1(pcsc_stringify_error(code)))
        .arg(quint32(code), 8, 16, QLatin1Char('0'));
}

struct Response {
    QByteArray data;
    quint16 sw = 0;
};

// Header bytes, then Lc and the data only when there is data. Lc is one byte, so data is at most
// 255 bytes; read commands put their Le in the header.
QByteArray apdu(std::initializer_list<quint8> header, const QByteArray& data = {})
{
    QByteArray bytes;
    for (const quint8 byte : header)
        bytes.append(char(byte));
    if (!data.isEmpty()) {
        bytes.append(char(data.size()));
        bytes.append(data);
    }
    return bytes;
}

// One connection to the card in a reader, given back (card left powered) when it ends.
class CardSession {
public:
    CardSession(SCARDCONTEXT context, const QByteArray& readerName, QString& error)
        : m_error(error)
    {
        const LONG result = SCardConnect(context, readerName.constData(), SCARD_SHARE_SHARED,
                                         SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1, &m_card, &m_protocol);
        m_connected = result == SCARD_S_SUCCESS;
        if (!m_connected)
            m_error = pcscError("SCardConnect", result);
    }
    ~CardSession()
    {
        if (m_connected)
            SCardDisconnect(m_card, SCARD_LEAVE_CARD);
    }
    // Not copyable: a copy would disconnect the same card handle twice.
    CardSession(const CardSession&) = delete;
    CardSession& operator=(const CardSession&) = delete;

    bool connected() const { return m_connected; }

    QByteArray answerToReset()
    {
        BYTE atr[MAX_ATR_SIZE];
        DWORD atrLength = sizeof atr;
        DWORD state = 0;
        DWORD protocol = 0;
        DWORD nameLength = 0;
        // Passing no name buffer with length 0 asks only for state, protocol and the ATR.
        const LONG result = SCardStatus(m_card, nullptr, &nameLength, &state, &protocol, atr, &atrLength);
        if (result != SCARD_S_SUCCESS) {
            m_error = pcscError("SCardStatus", result);
            return {};
        }
        return QByteArray(reinterpret_cast<const char*>(atr), int(atrLength));
    }

    // Sends one command; a card that has more to say (61xx) is asked for the rest.
    std::optional<Response> transmit(QByteArray command)
    {
        Response response;
        for (;;) {
            std::optional<Response> part = transmitOnce(command);
            if (!part)
                return std::nullopt;
            response.data += part->data;
            response.sw = part->sw;
            // 61xx means xx more bytes wait: 0x6110 is followed by GET RESPONSE with Le 0x10, and
            // its data is appended. The status word is that of the last part.
            if ((response.sw >> 8) != 0x61)
                return response;
            command = apdu({0x00, 0xC0, 0x00, 0x00, quint8(response.sw & 0xFF)});
        }
    }

private:
    std::optional<Response> transmitOnce(const QByteArray& command)
    {
        // 256 data bytes plus the two status bytes.
        BYTE reply[258];
        DWORD replyLength = sizeof reply;
        // The protocol request matches the one SCardConnect negotiated.
        const SCARD_IO_REQUEST* pci = m_protocol == SCARD_PROTOCOL_T0 ? SCARD_PCI_T0 : SCARD_PCI_T1;
        const LONG result = SCardTransmit(m_card, pci, reinterpret_cast<const BYTE*>(command.constData()),
                                          DWORD(command.size()), nullptr, reply, &replyLength);
        // A reply without two status bytes is treated as a failed exchange.
        if (result != SCARD_S_SUCCESS || replyLength < 2) {
            m_error = pcscError("SCardTransmit", result);
            return std::nullopt;
        }
        Response response;
        response.data = QByteArray(reinterpret_cast<const char*>(reply), int(replyLength - 2));
        response.sw = quint16(reply[replyLength - 2] << 8 | reply[replyLength - 1]);
        return response;
    }

    QString& m_error;
    SCARDHANDLE m_card = 0;
    DWORD m_protocol = 0;
    bool m_connected = false;
};

quint16 statusOf(const std::optional<Response>& response)
{
    // 0 matches none of the status words the callers test for.
    return response ? response->sw : 0;
}

QByteArray fileId()
{
    // The identifier goes high byte first, as the SELECT and CREATE commands expect.
    QByteArray id;
    id.append(char(TextFileId >> 8));
    id.append(char(TextFileId & 0xFF));
    return id;
}

quint16 selectTextFile(CardSession& card)
{
    // Cards that do not know the master file by its number are in it already after a reset.
    card.transmit(apdu({0x00, 0xA4, 0x00, 0x0C}, QByteArray("\x3F\x00", 2)));
    // P1 02 selects the elementary file under the current directory and P2 0C asks for no response
    // data. The status word is returned as is, so callers can tell 6A82 from other failures.
    return statusOf(card.transmit(apdu({0x00, 0xA4, 0x02, 0x0C}, fileId())));
}

bool createTextFile(CardSession& card)
{
    // File control parameters: size, transparent working EF, file identifier.
    QByteArray parameters;
    // Size 128 as two bytes, high first.
    parameters += QByteArray("\x80\x02", 2) + char(TextFileSize >> 8) + char(TextFileSize & 0xFF);
    parameters += QByteArray("\x82\x01\x01", 3);
    parameters += QByteArray("\x83\x02", 2) + fileId();
    // Wrapped in the 62 template with its length, 4 + 3 + 4 = 11 bytes.
    const QByteArray fcp = QByteArray(1, char(0x62)) + char(parameters.size()) + parameters;
    return statusOf(card.transmit(apdu({0x00, 0xE0, 0x00, 0x00}, fcp))) == SwOk
        && selectTextFile(card) == SwOk;
}

std::optional<QByteArray> readTextFile(CardSession& card)
{
    // READ BINARY from offset 0 with Le 00, asking for as much as the card gives.
    QByteArray command = apdu({0x00, 0xB0, 0x00, 0x00, 0x00});
    std::optional<Response> response = card.transmit(command);
    // 6Cxx gives the exact length to ask for: 6C80 repeats the read with Le 0x80 = 128.
    if (response && (response->sw >> 8) == 0x6C) {
        command[4] = char(response->sw & 0xFF);
        response = card.transmit(command);
    }
    // 6282 still carries the file's bytes, so it counts as a successful read.
    if (!response || (response->sw != SwOk && response->sw != SwEndOfFile))
        return std::nullopt;
    return response->data;
}

} // namespace

struct PcscCardReader::Reader {
    SCARDCONTEXT context = 0;
    QByteArray name;

    // Each Reader owns its PC/SC context and releases it when destroyed; InitCardDev holds it
    // through a shared pointer.
    ~Reader() { SCardReleaseContext(context); }
};

int chipTypeOfAtr(const QByteArray& atr)
{
    struct KnownAnswer {
        const char* bytes;
        int chip;
    };
    // The answers of the synchronous memory chips; the chips of one family answer alike, so the
    // larger one of each pair is named.
    static const KnownAnswer known[] = {
        {"\xA2\x13\x10\x91", SLE4442},
        {"\x92\x23\x10\x91", SLE4428},
    };
    for (const KnownAnswer& answer : known) {
        // Whole-ATR equality, so an answer longer than four bytes gives UnknownChip.
        if (atr == QByteArray(answer.bytes, 4))
            return answer.chip;
    }
    return UnknownChip;
}

PcscCardReader::PcscCardReader() = default;
PcscCardReader::~PcscCardReader() = default;

PcscCardReader::Reader* PcscCardReader::reader(int handle)
{
    const auto found = m_readers.constFind(handle);
    if (found == m_readers.constEnd()) {
        // Every call taking a handle goes through this lookup, so an unknown handle is reported
        // the same way everywhere.
        m_lastError = QStringLiteral("card reader handle %1 is not open").arg(handle);
        return nullptr;
    }
    return found->get();
}

int PcscCardReader::InitCardDev(int port, int /*mode*/)
{
    if (port < 0 || port >= PortCount) {
        m_lastError = QStringLiteral("no card reader port %1").arg(port);
        return 0;
    }
    auto opened = std::make_shared<Reader>();
    LONG result = SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &opened->context);
    if (result != SCARD_S_SUCCESS) {
        m_lastError = pcscError("SCardEstablishContext", result);
        // Cleared so the Reader destroyed on return holds no context from the failed call.
        opened->context = 0;
        return 0;
    }
    DWORD length = 0;
    // The first call asks only for the length of the name list; the second fills a buffer of that
    // length.
    result = SCardListReaders(opened->context, nullptr, nullptr, &length);
    QByteArray names(int(length), '\0');
    if (result == SCARD_S_SUCCESS)
        result = SCardListReaders(opened->context, nullptr, names.data(), &length);
    if (result != SCARD_S_SUCCESS) {
        m_lastError = pcscError("SCardListReaders", result);
        // Returning here drops opened, whose destructor releases the context just established.
        return 0;
    }
    // A list of zero-terminated names, ended by an empty one.
    const QList<QByteArray> readers = names.left(int(length)).split('\0');
    int index = 0;
    for (const QByteArray& name : readers) {
        if (name.isEmpty())
            continue;
        // index counts only the non-empty names, so with readers A and B, port 1 picks B.
        if (index++ == port) {
            opened->name = name;
            // Handles count up from 1 and are not reused, so each is above 0; the Reader's context
            // stays established until its handle is closed.
            m_readers.insert(++m_lastHandle, opened);
            return m_lastHandle;
        }
    }
    // Reports the port as 1-based and the number of readers found.
    m_lastError = QStringLiteral("no card reader %1 among %2").arg(port + 1).arg(index);
    return 0;
}

void PcscCardReader::closeCardDev(int handle, int /*mode*/)
{
    // Removing the entry lets the Reader go, and with it the context.
    m_readers.remove(handle);
}

int PcscCardReader::testCardType(int handle)
{
    Reader* open = reader(handle);
    if (!open)
        return UnknownChip;
    CardSession card(open->context, open->name, m_lastError);
    // A fresh connection per call, so the chip is read from the card present now; no card or no
    // connection gives UnknownChip.
    return card.connected() ? chipTypeOfAtr(card.answerToReset()) : UnknownChip;
}

QString PcscCardReader::readcard(int handle, int /*chipType*/, int /*option1*/, int /*option2*/)
{
    Reader* open = reader(handle);
    if (!open)
        return {};
    CardSession card(open->context, open->name, m_lastError);
    if (!card.connected() || selectTextFile(card) != SwOk)
        return {};
    const std::optional<QByteArray> content = readTextFile(card);
    if (!content)
        return {};
    // The text ends at the first zero byte; a file with none is taken whole.
    const qsizetype end = content->indexOf('\0');
    return fromGbk(end < 0 ? *content : content->left(end));
}

int PcscCardReader::writecard(int handle, int /*chipType*/, const QString& text, int /*option1*/, int /*option2*/)
{
    const QByteArray bytes = toGbk(text);
    // Checked before the reader is touched; 127 bytes plus the zero byte fill the 128-byte file.
    if (bytes.size() > CardTextCapacity) {
        m_lastError = QStringLiteral("card text of %1 bytes is too long").arg(bytes.size());
        return -1;
    }
    Reader* open = reader(handle);
    if (!open)
        return -1;
    CardSession card(open->context, open->name, m_lastError);
    if (!card.connected())
        return -1;
    const quint16 selected = selectTextFile(card);
    // Only a missing file (6A82) leads to creating it; any other select status fails the write.
    if (selected != SwOk && !(selected == SwFileNotFound && createTextFile(card)))
        return -1;
    const QByteArray content = bytes + '\0';
    // UPDATE BINARY at offset 0. Bytes beyond the new zero byte keep their old content but are cut
    // off on reading.
    return statusOf(card.transmit(apdu({0x00, 0xD6, 0x00, 0x00}, content))) == SwOk ? 0 : -1;
}

} // namespace kv::devices
