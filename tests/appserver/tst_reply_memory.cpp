// What one client can make the server hold while it answers: large values, results the server
// cannot type early, a reply nobody reads, and many long statements. Each case looks at the peak
// of the process's resident memory (the server runs in it), which the kernel keeps, so the figure
// does not depend on the machine's speed.
#include "AppServerTestSupport.h"

#include "common/ResidentMemory.h"
#include "text/ProcessTuning.h"

#include <QSslConfiguration>
#include <QSslSocket>
#include <QTest>

#include <functional>

#include <malloc.h>

#include <sys/socket.h>

using namespace kv;
using namespace kv::remote;
using namespace kv::test;

namespace {

constexpr qint64 MiB = 1024 * 1024;

// A client that takes frames off the wire without keeping them.
class DiscardingClient {
public:
    explicit DiscardingClient(const TestServer& server)
    {
        if (server.serverIdentity().isSet()) {
            QSslConfiguration configuration = m_socket.sslConfiguration();
            configuration.setPeerVerifyMode(QSslSocket::QueryPeer);
            m_socket.setSslConfiguration(configuration);
            m_socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), server.port());
            EXPECT_TRUE(m_socket.waitForEncrypted(5000));
        } else {
            m_socket.connectToHost(QStringLiteral("127.0.0.1"), server.port());
            EXPECT_TRUE(m_socket.waitForConnected(5000));
        }
        // Qt's socket would otherwise read everything the server sends into this process.
        m_socket.setReadBufferSize(256 * 1024);
        send(HelloRequest{});
        EXPECT_TRUE(std::holds_alternative<HelloReply>(decodeReply(readFrame())));
    }

    void send(const Request& request)
    {
        m_socket.write(frame(encodeRequest(request)));
        EXPECT_TRUE(m_socket.waitForBytesWritten(5000));
    }

    // The next frame's bytes (read only when it is small); its size in frameBytes.
    QByteArray readFrame(qint64* frameBytes = nullptr)
    {
        const QByteArray header = readExactly(FrameHeaderSize, true);
        if (header.size() < FrameHeaderSize)
            return {};
        const qint64 length = qint64(quint8(header[0])) << 24 | quint8(header[1]) << 16 | quint8(header[2]) << 8
            | quint8(header[3]);
        if (frameBytes)
            *frameBytes = length;
        return readExactly(length, length <= MiB);
    }

    Reply call(const Request& request)
    {
        send(request);
        return decodeReply(readFrame(), nullptr, &m_fieldLists);
    }

    // Goes with a reset, as a killed workstation does.
    void reset()
    {
        const linger now{1, 0};
        ::setsockopt(int(m_socket.socketDescriptor()), SOL_SOCKET, SO_LINGER, &now, sizeof now);
        m_socket.close();
    }

private:
    QByteArray readExactly(qint64 length, bool keep)
    {
        QByteArray kept;
        while (length > 0) {
            // A part of 60 MB takes the server a while to build on a busy machine.
            if (m_socket.bytesAvailable() == 0 && !m_socket.waitForReadyRead(90000)) {
                ADD_FAILURE() << "no more bytes";
                return kept;
            }
            const QByteArray chunk = m_socket.read(qMin<qint64>(length, 256 * 1024));
            length -= chunk.size();
            if (keep)
                kept += chunk;
        }
        return kept;
    }

    QSslSocket m_socket;   // plain unless encrypted on purpose
    ReceivedFieldLists m_fieldLists;
};

QString inList(int first, int items)
{
    QString list;
    list.reserve(items * 7);
    for (int item = first; item < first + items; ++item) {
        list += QString::number(item);
        list += u',';
    }
    list.chop(1);
    return list;
}

struct MemoryCase {
    const char* name;
    qint64 boundBytes;   // the most the process may take on top of what it held before
    std::function<void(DiscardingClient&)> run;
    bool tls = false;
};

void PrintTo(const MemoryCase& memoryCase, std::ostream* out)
{
    *out << memoryCase.name;
}

// Reads a few parts of an open, each of at most maxFrameBytes, and goes.
std::function<void(DiscardingClient&)> readSomePartsOf(const QString& sql, qint64 minFrameBytes, qint64 maxFrameBytes)
{
    return [=](DiscardingClient& client) {
        client.send(OpenRequest{Provider, sql, {}});
        for (int part = 0; part < 3; ++part) {
            qint64 bytes = 0;
            client.readFrame(&bytes);
            EXPECT_GE(bytes, minFrameBytes) << part;
            EXPECT_LE(bytes, maxFrameBytes) << part;
        }
        client.reset();
    };
}

void neverRead(DiscardingClient& client)
{
    client.send(OpenRequest{Provider, QStringLiteral("select String(1000, 'x') as Filler "
                                                     "from Numbers a, Numbers b, Numbers c"), {}});
    QTest::qWait(1500);
    client.reset();
}

const MemoryCase MemoryCases[] = {
    // One 60 MB value a row: every row is a part of its own, never 64 of them in one.
    {"LargeValuesTravelARowAPart", 700 * MiB,
     readSomePartsOf(QStringLiteral("select Space(60000000) as Wide from Numbers where N <= 64"), 60000000, 64 * MiB)},
    // A column NULL in every row does not keep the first part from going out.
    {"NullColumnDoesNotHoldTheResultWhole", 96 * MiB,
     readSomePartsOf(QStringLiteral("select a.N, String(100, 'x') as Filler, Null as Nothing "
                                    "from Numbers a, Numbers b, Numbers c"),
                     200 * 1024, 2 * MiB)},
    // A result of 27 GB for a client that reads nothing: the server waits instead of buffering,
    // also when what waits is encrypted.
    {"ClientThatNeverReadsHoldsTheServerBack", 96 * MiB, neverRead},
    {"ClientThatNeverReadsOverTls", 96 * MiB, neverRead, true},
    // Long IN lists compile to statements of about 25 MB each: they are not kept for later.
    // (Translating such a text takes half a second in a debug build, hence only eight of them.)
    {"LongStatementsAreNotKept", 160 * MiB,
     [](DiscardingClient& client) {
         for (int statement = 0; statement < 8; ++statement) {
             const QString sql = QStringLiteral("select N from Numbers where N in (%1)").arg(inList(statement, 150000));
             const Reply reply = client.call(OpenRequest{Provider, sql, {}});
             ASSERT_TRUE(std::holds_alternative<OpenReply>(reply)) << statement;
             // Each statement may be served by another thread of the pool, whose arena keeps
             // pieces of the last one until the server trims once its connections are idle; a
             // statement kept for later is not freed, and no trim gives it back.
             returnExcessFreedMemory(0);
         }
     }},
};

class ReplyMemoryTest : public ::testing::TestWithParam<MemoryCase> {};

} // namespace

// AddressSanitizer keeps freed memory in quarantine: there the cases run for what else the
// sanitizers find, without the bound.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool MemoryIsMeasured = false;
#else
constexpr bool MemoryIsMeasured = true;
#endif

TEST_P(ReplyMemoryTest, ServerMemoryStaysBounded)
{
    TestServerOptions options;
    options.tls = GetParam().tls;
    TestServer server(options);
    addNumbers(server);
    auto bystander = server.connect();
    DiscardingClient client(server);
    // The server runs with its own trim threshold: with the workstation's, every thread of the
    // pool that served a request would keep up to 64 MiB of freed memory in its arena, and that
    // is not what one client makes the server hold.
    mallopt(M_TRIM_THRESHOLD, ServerTrimThresholdBytes);
    const auto restored = qScopeGuard([] { mallopt(M_TRIM_THRESHOLD, int(KeptFreedBytes)); });
    resetPeakMemory();
    const qint64 before = residentBytes();
    GetParam().run(client);
    const qint64 taken = peakBytes() - before;
    if (MemoryIsMeasured) {
        EXPECT_LE(taken, GetParam().boundBytes) << "peak " << taken / MiB << " MiB";
    }
    EXPECT_TRUE(stillWorks(*bystander));
}

INSTANTIATE_TEST_SUITE_P(ReplyMemory, ReplyMemoryTest, ::testing::ValuesIn(MemoryCases),
                         [](const ::testing::TestParamInfo<MemoryCase>& info) { return std::string(info.param.name); });

// The server gives freed memory back while the client keeps the field list and the size of the
// last result: the same large open, read again into columns sized from the first, must bring the
// same rows, parts and NULLs included.
TEST(TrimmedMemoryTest, ALargeOpenAfterATrimReturnsTheSameRows)
{
    TestServer server;
    addNumbers(server);
    auto client = server.connect();
    const QString sql = QStringLiteral("select a.N, b.N as M, a.N * 1.5 as Half, String(200, 'x') as Filler, "
                                       "Null as Nothing from Numbers a, Numbers b");
    const DataPacket first = client->open(Provider, sql);
    ASSERT_EQ(first.rowCount(), 300 * 300);

    mallopt(M_TRIM_THRESHOLD, ServerTrimThresholdBytes);
    const auto restored = qScopeGuard([] { mallopt(M_TRIM_THRESHOLD, int(KeptFreedBytes)); });
    returnExcessFreedMemory(0);
    const DataPacket second = client->open(Provider, sql);

    ASSERT_EQ(second.fields, first.fields);
    ASSERT_EQ(second.rowCount(), first.rowCount());
    for (qsizetype row = 0; row < first.rowCount(); ++row)
        ASSERT_EQ(second.row(row), first.row(row)) << "row " << row;
    EXPECT_FALSE(second.value(first.rowCount() - 1, second.fieldIndex(u"Nothing")).isValid());
}
