/*
 * Tests the online version check against local XML files and a small HTTP or HTTPS server in the
 * same process. A test writes an address file naming the source, builds a checker on it, starts
 * one or more checks and waits until the replies have been handled. The outcome is then judged by
 * two things: whether the signal for a new version was emitted, and which log messages were
 * captured under the checker's category. The exact message texts are part of what is tested, so
 * rewording one in the checker means changing it here too.
 */
#include <QFile>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <memory>

#include "CCapturedMessages.h"
#include "CVersionChecker.h"

namespace
{
// Must equal the checker's logging category; with another name messagesOf would return nothing and
// comparisons with expected texts would fail.
const QString category = QStringLiteral("KVBGUI.Utils.CVersionChecker");

// Returns the captured texts of one severity in the order they were logged. Filtering by category
// keeps messages from Qt's network or TLS code out of the exact list comparisons.
QStringList messagesOf(QtMsgType type)
{
    QStringList texts;
    for (const SLogged& entry : loggedMessages())
        if (entry.Type == type && entry.Category == category)
            texts << entry.Message;
    return texts;
}

// Builds a complete versions file, by default in the accepted format version 1.0. Another product
// with 99.0.0 stands before the wanted one, so a checker that takes the first Software element it
// meets would offer the wrong version.
QString versionsFile(const QString& software, const QString& formatVersion = QStringLiteral("1.0"))
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<Root>\n"
                          "  <Header>\n"
                          "    <Version>%1</Version>\n"
                          "    <DateTime>2026-11-02T10:00:00</DateTime>\n"
                          "    <Title>Vorquell software versions</Title>\n"
                          "    <Description>Published releases</Description>\n"
                          "    <Author>Vorquell</Author>\n"
                          "  </Header>\n"
                          "  <Products>\n"
                          "    <OtherTool><Software>99.0.0</Software></OtherTool>\n"
                          "    <KVBTool>\n"
                          "      <Software>%2</Software>\n"
                          "      <Firmware>3.1</Firmware>\n"
                          "    </KVBTool>\n"
                          "  </Products>\n"
                          "</Root>\n")
        .arg(formatVersion, software);
}

// Replaces the file's content and reports failure if it can't be opened or not all bytes are
// accepted. Tests reuse the same paths from row to row, so old content must not survive behind a
// shorter new one.
bool writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(content) == content.size();
}

// A one-page HTTP server on the loopback interface that records each request it receives;
// with a certificate and key it speaks HTTPS.
class CLoopbackServer : public QTcpServer
{
public:
    // Placed directly after "HTTP/1.1 " in the reply, so it needs both the number and the reason
    // text. Status and body are read when a request arrives, which lets a test change them between
    // two checks.
    QByteArray Status = "200 OK";
    QByteArray Body;
    // Complete requests as received, from the request line to the blank line that ends the
    // headers. A connection whose TLS handshake fails adds no entry.
    QList<QByteArray> Requests;
    // A null certificate selects plain HTTP. Both url() and incomingConnection() decide by it, so
    // it has to be set before an address is handed out.
    QSslCertificate Certificate;
    QSslKey Key;

    // Port 0 lets the system pick a free port, so parallel test runs don't collide. The port is
    // known after this call, so url() must come later.
    bool start()
    {
        return listen(QHostAddress::LocalHost, 0);
    }

    // Gives an address for the running server; the path has to begin with a slash because it
    // follows the port directly.
    QString url(const QString& path) const
    {
        return QStringLiteral("%1://127.0.0.1:%2%3")
            .arg(Certificate.isNull() ? QStringLiteral("http") : QStringLiteral("https"))
            .arg(serverPort())
            .arg(path);
    }

protected:
    // Takes over the raw descriptor instead of letting QTcpServer queue a pending connection,
    // which makes it possible to choose between a plain and a TLS socket. The socket is a child of
    // the server and so can't outlive it.
    void incomingConnection(qintptr descriptor) override
    {
        QTcpSocket* socket = nullptr;
        if (Certificate.isNull())
        {
            socket = new QTcpSocket(this);
            socket->setSocketDescriptor(descriptor);
        }
        else
        {
            auto* tls = new QSslSocket(this);
            tls->setSocketDescriptor(descriptor);
            // Certificate and key must be set before encryption starts, since the server presents
            // them during the handshake.
            tls->setLocalCertificate(Certificate);
            tls->setPrivateKey(Key);
            tls->startServerEncryption();
            socket = tls;
        }
        // For a TLS socket this signal delivers decrypted data, so the same handler serves both
        // protocols.
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            // A request may arrive in several pieces. If the first ends in the middle of a header,
            // it is kept here and the handler returns; the next piece is appended, and the reply
            // goes out once the blank line is there.
            m_Pending[socket] += socket->readAll();
            if (!m_Pending[socket].contains("\r\n\r\n"))
                return;
            // Taking the buffer out of the map also removes the socket's entry, so no key stays
            // behind for a socket that is about to be deleted.
            Requests.append(m_Pending.take(socket));
            socket->write("HTTP/1.1 " + Status + "\r\nContent-Type: application/xml\r\nContent-Length: "
                          + QByteArray::number(Body.size()) + "\r\nConnection: close\r\n\r\n" + Body);
            // Closes after the written data has been sent, as the "Connection: close" header
            // announced. The disconnected signal then deletes the socket.
            socket->disconnectFromHost();
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

private:
    // Bytes received so far per connection, as overlapping checks may have several requests in
    // progress at once.
    QHash<QTcpSocket*, QByteArray> m_Pending;
};

// Reads a test file from the folder given by the SERVICES_FIXTURES macro, which must be a string
// literal for the concatenation to compile. A file that can't be opened gives empty data, which
// the caller notices as a null certificate or key.
QByteArray fixture(const char* name)
{
    QFile file(QStringLiteral(SERVICES_FIXTURES "/") + QString::fromLatin1(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

// The tests share one temporary directory and overwrite its files, so a test has to write what it
// needs before it builds its checker.
class tst_CVersionChecker : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void comparison_data();
    void comparison();
    void malformedFiles_data();
    void malformedFiles();
    void unreadableBody_data();
    void unreadableBody();
    void addressFileAbsent();
    void addressFilePresent_data();
    void addressFilePresent();
    void emptyAddressFailsTheCheck();
    void reportsTlsSupport();
    void httpRequestIsPlainGet();
    void httpErrorPageIsQuiet();
    void overlappingChecksEachReport();
    void untrustedServerIsNotBelieved();

private:
    // A checker whose address file names the given address.
    std::unique_ptr<CVersionChecker> checkerFor(const QString& url);
    // Runs one check and waits until its reply has been handled.
    bool runCheck(CVersionChecker& checker, int checks = 1);

    QTemporaryDir m_Dir;
    QtMessageHandler m_Previous = nullptr;
};

// Clears the captured messages before the handler is installed, so a test starts with an empty
// list, and keeps the earlier handler for cleanup().
void tst_CVersionChecker::init()
{
    QVERIFY(m_Dir.isValid());
    clearLogged();
    m_Previous = qInstallMessageHandler(captureMessage);
}

void tst_CVersionChecker::cleanup()
{
    qInstallMessageHandler(m_Previous);
}

// The address file must be complete before the checker is built, because the checker logs the
// address it will use during construction. The current version is fixed at 10.2.1, which the
// expected results of the data rows build on.
std::unique_ptr<CVersionChecker> tst_CVersionChecker::checkerFor(const QString& url)
{
    const QString addressFile = m_Dir.filePath(QStringLiteral("VersionsURL"));
    writeFile(addressFile, url.toUtf8() + "\n");
    return std::make_unique<CVersionChecker>(QStringLiteral("KVBTool"), QStringLiteral("10.2.1"), addressFile);
}

bool tst_CVersionChecker::runCheck(CVersionChecker& checker, int checks)
{
    // Connected after the checker's own handler, so the spy sees a reply once it is handled.
    auto* network = checker.findChild<QNetworkAccessManager*>();
    // The network manager is found as a child object of the checker. Without one there is no
    // signal to wait for, so the run counts as failed.
    if (network == nullptr)
        return false;
    QSignalSpy finished(network, &QNetworkAccessManager::finished);
    // All checks start before the event loop runs again, so with more than one their requests
    // overlap.
    for (int i = 0; i < checks; ++i)
        checker.checkVersion();
    QElapsedTimer timer;
    timer.start();
    // Each wait ends at a signal or after 200 ms, and the loop gives up after about ten seconds.
    // Failed requests also emit finished, so checks that end in an error don't run into this
    // limit.
    while (finished.count() < checks && timer.elapsed() < 10000)
        finished.wait(200);
    // Let the deferred deletion of the replies run.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Demands the exact number, so a surplus reply fails as well as a missing one.
    return finished.count() == checks;
}

// Lists online versions next to the version that must be offered against the current 10.2.1; an
// empty second column means that no signal may come. The offered text is the parsed number, not
// the text from the file.
void tst_CVersionChecker::comparison_data()
{
    QTest::addColumn<QString>("online");
    QTest::addColumn<QString>("offered");

    QTest::newRow("equal") << "10.2.1" << QString();
    QTest::newRow("newer patch") << "10.2.2" << "10.2.2";
    QTest::newRow("newer minor") << "10.3.0" << "10.3.0";
    // As text "10.10.0" sorts before "10.2.1"; compared by number, 10 is greater than 2 in the
    // second segment.
    QTest::newRow("numbers, not letters") << "10.10.0" << "10.10.0";
    QTest::newRow("older") << "10.1.9" << QString();
    // The first three segments are equal, and the longer version then counts as newer even though
    // its extra segment is 0. By the same rule 10.2 in the next row is older.
    QTest::newRow("longer with zero") << "10.2.1.0" << "10.2.1.0";
    QTest::newRow("shorter") << "10.2" << QString();
    // Parsing stops at the first character that doesn't fit, so the suffix is dropped and 10.3.0
    // remains. In the next row 10.2.1 remains, which equals the current version and is not
    // offered.
    QTest::newRow("suffixed newer") << "10.3.0-beta" << "10.3.0";
    QTest::newRow("suffixed equal") << "10.2.1rc1" << QString();
    QTest::newRow("not a number") << "beta" << QString();
    QTest::newRow("empty") << "" << QString();
    QTest::newRow("major only") << "11" << "11";
    QTest::newRow("surrounding blanks") << "  10.4.0\n" << "10.4.0";
    // A segment is digits only: a sign or a blank ends the version like any other character.
    QTest::newRow("signed") << "+10.3.0" << QString();
    // The blank ends the number after 10.2, which is shorter than 10.2.1 and therefore older. With
    // a sign in the same place, 10.3 remains in the next row and is newer.
    QTest::newRow("blank inside") << "10.2. 5" << QString();
    QTest::newRow("sign inside") << "10.3.+1" << "10.3";
    // 99999999999 is greater than 2147483647, the largest int, so the segment is dropped and 11
    // alone is compared and offered.
    QTest::newRow("segment beyond int") << "11.99999999999" << "11";
}

// Runs one row through a local file, which needs no server. Even a version such as "beta" must
// pass without a warning and with exactly one info line, so an unusable number is treated as not
// newer instead of as an error.
void tst_CVersionChecker::comparison()
{
    QFETCH(QString, online);
    QFETCH(QString, offered);

    const QString file = m_Dir.filePath(QStringLiteral("Versions.xml"));
    QVERIFY(writeFile(file, versionsFile(online).toUtf8()));
    auto checker = checkerFor(QUrl::fromLocalFile(file).toString());
    QSignalSpy newVersion(checker.get(), &CVersionChecker::NewVersionAvailable);
    QVERIFY(runCheck(*checker));

    if (offered.isEmpty())
        QCOMPARE(newVersion.count(), 0);
    else
    {
        QCOMPARE(newVersion.count(), 1);
        // The first call on the spy gives the first emission, the second that emission's first
        // argument.
        QCOMPARE(newVersion.first().first().toString(), offered);
    }
    QCOMPARE(messagesOf(QtWarningMsg), QStringList());
    const QStringList infos = messagesOf(QtInfoMsg);
    QCOMPARE(infos.size(), 1);
    QVERIFY2(infos.first().startsWith(
                 QStringLiteral("Check for software update: Current KVBTool version 10.2.1 , Online KVBTool version ")),
             qPrintable(infos.first()));
}

// Lists files that are well-formed XML but don't have the expected structure, with the messages
// they must cause. Where a row has the wanted product with a Software element, its version is
// newer than 10.2.1, so a checker that skipped the structural test would be caught by its signal.
void tst_CVersionChecker::malformedFiles_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<QStringList>("warnings");
    QTest::addColumn<QStringList>("infos");

    const QString header = QStringLiteral("<Header><Version>1.0</Version></Header>");
    const QString products = QStringLiteral("<Products><KVBTool><Software>10.3.0</Software></KVBTool></Products>");
    const QString notFound =
        QStringLiteral("Check for software update : can not found access to update information on Vorquell Server.");

    // A different root element ends the check silently, without warning or info.
    // httpErrorPageIsQuiet depends on the same behaviour for HTML pages.
    QTest::newRow("other document element")
        << "<Versions>" + header + products + "</Versions>" << QStringList() << QStringList();
    QTest::newRow("no header") << "<Root>" + products + "</Root>"
                               << QStringList{"VersionChecker : Invalid Header element"} << QStringList();
    QTest::newRow("no header version")
        << "<Root><Header><Title>t</Title></Header>" + products + "</Root>"
        << QStringList{"VersionChecker : Invalid Header Version element"} << QStringList();
    QTest::newRow("format version 1.1") << versionsFile(QStringLiteral("10.3.0"), QStringLiteral("1.1"))
                                        << QStringList{"VersionChecker : XML Version is different from 1.0"}
                                        << QStringList();
    // The format version must be exactly 1.0; the equivalent looking 1.0.0 is refused just like
    // 1.1.
    QTest::newRow("format version 1.0.0") << versionsFile(QStringLiteral("10.3.0"), QStringLiteral("1.0.0"))
                                          << QStringList{"VersionChecker : XML Version is different from 1.0"}
                                          << QStringList();
    // The second header is complete, but the first has no version, and the checker must not go on
    // searching.
    QTest::newRow("only the first header counts")
        << "<Root><Header><Title>t</Title></Header>" + header + products + "</Root>"
        << QStringList{"VersionChecker : Invalid Header Version element"} << QStringList();
    QTest::newRow("no products") << "<Root>" + header + "</Root>"
                                 << QStringList{"VersionChecker : Invalid Products element"} << QStringList();
    QTest::newRow("product missing")
        << "<Root>" + header + "<Products><OtherTool><Software>99</Software></OtherTool></Products></Root>"
        << QStringList() << QStringList{notFound};
    // The product has to be a direct child of Products. One level deeper it counts as absent, and
    // 99 is not offered.
    QTest::newRow("product nested too deep")
        << "<Root>" + header + "<Products><Group><KVBTool><Software>99</Software></KVBTool></Group></Products></Root>"
        << QStringList() << QStringList{notFound};
    QTest::newRow("no software") << "<Root>" + header + "<Products><KVBTool><Firmware>3</Firmware></KVBTool></Products></Root>"
                                 << QStringList{"VersionChecker : Missing Products Software element"} << QStringList();
}

void tst_CVersionChecker::malformedFiles()
{
    QFETCH(QString, content);
    QFETCH(QStringList, warnings);
    QFETCH(QStringList, infos);

    const QString file = m_Dir.filePath(QStringLiteral("Versions.xml"));
    QVERIFY(writeFile(file, content.toUtf8()));
    auto checker = checkerFor(QUrl::fromLocalFile(file).toString());
    QSignalSpy newVersion(checker.get(), &CVersionChecker::NewVersionAvailable);
    // Construction already logs debug messages about the address and TLS. They have to go, because
    // the debug list is compared as a whole below.
    clearLogged();
    QVERIFY(runCheck(*checker));

    QCOMPARE(newVersion.count(), 0);
    QCOMPARE(messagesOf(QtWarningMsg), warnings);
    QCOMPARE(messagesOf(QtInfoMsg), infos);
    // A missing product is reported twice, as info and as debug. The other rows must leave the
    // debug list empty.
    if (!infos.isEmpty())
        QCOMPARE(messagesOf(QtDebugMsg), QStringList{"VersionChecker : Could not found KVBTool in the XML."});
    else
        QCOMPARE(messagesOf(QtDebugMsg), QStringList());
}

// Content that is not well-formed XML: plain text, no data at all, and a document that breaks off
// inside an element.
void tst_CVersionChecker::unreadableBody_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("text") << QByteArray("Service unavailable");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("unclosed element") << QByteArray("<Root><Header>");
}

void tst_CVersionChecker::unreadableBody()
{
    QFETCH(QByteArray, content);
    const QString file = m_Dir.filePath(QStringLiteral("Versions.xml"));
    QVERIFY(writeFile(file, content));
    auto checker = checkerFor(QUrl::fromLocalFile(file).toString());
    QSignalSpy newVersion(checker.get(), &CVersionChecker::NewVersionAvailable);
    clearLogged();
    QVERIFY(runCheck(*checker));

    QCOMPARE(newVersion.count(), 0);
    QCOMPARE(messagesOf(QtWarningMsg),
             QStringList{"KVBTool version check failed. Unable to get version information from Vorquell server."});
    const QStringList debugs = messagesOf(QtDebugMsg);
    QCOMPARE(debugs.size(), 1);
    // The parser's own error text may differ between Qt versions, so the pattern fixes just the
    // wording around it and requires a line and a column number.
    const QRegularExpression parseError(
        QStringLiteral("^VersionChecker : Cannot parse XML file\\. Error : .+ Line \\d+ Column \\d+$"));
    QVERIFY2(parseError.match(debugs.first()).hasMatch(), qPrintable(debugs.first()));
}

// With no address file, the checker must fall back to its built-in address and say so in two debug
// messages. No check is started, so nothing is fetched from that address.
void tst_CVersionChecker::addressFileAbsent()
{
    const QString missing = m_Dir.filePath(QStringLiteral("nowhere/VersionsURL"));
    CVersionChecker checker(QStringLiteral("KVBTool"), QStringLiteral("10.2.1"), missing);
    QCOMPARE(checker.versionsUrl(), CVersionChecker::defaultVersionsUrl());
    const QUrl url(CVersionChecker::defaultVersionsUrl());
    QCOMPARE(url.scheme(), QStringLiteral("https"));
    QCOMPARE(url.path(), QStringLiteral("/versions/Versions.xml"));
    const QStringList debugs = messagesOf(QtDebugMsg);
    // The size is tested first because at() with an index beyond the end aborts the test program.
    QVERIFY(debugs.size() >= 2);
    QCOMPARE(debugs.at(0), QStringLiteral("Could not load VersionsURL file : ") + missing);
    QCOMPARE(debugs.at(1), QStringLiteral("Use this URL path instead: ") + CVersionChecker::defaultVersionsUrl());
}

// The address is the first line of the file without its line end, whether that is a line feed, a
// carriage return with line feed, or missing. Later lines are ignored.
void tst_CVersionChecker::addressFilePresent_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("url");
    QTest::newRow("line feed") << QByteArray("http://127.0.0.1:9/v.xml\nsecond line\n") << "http://127.0.0.1:9/v.xml";
    QTest::newRow("carriage return") << QByteArray("http://127.0.0.1:9/v.xml\r\nsecond\r\n") << "http://127.0.0.1:9/v.xml";
    QTest::newRow("no line end") << QByteArray("file:///tmp/v.xml") << "file:///tmp/v.xml";
}

// Compares the address right after construction and starts no check, so the addresses in the rows
// need not be reachable.
void tst_CVersionChecker::addressFilePresent()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, url);
    const QString addressFile = m_Dir.filePath(QStringLiteral("VersionsURL"));
    QVERIFY(writeFile(addressFile, content));
    CVersionChecker checker(QStringLiteral("KVBTool"), QStringLiteral("10.2.1"), addressFile);
    QCOMPARE(checker.versionsUrl(), url);
    const QStringList debugs = messagesOf(QtDebugMsg);
    QVERIFY(!debugs.isEmpty());
    QCOMPARE(debugs.first(), QStringLiteral("Use this URL Version path: ") + url);
}

// An existing file with an empty first line is not the same as a missing file: the checker takes
// the empty address, falls back neither to the second line nor to the default, and the check ends
// with the usual failure warning.
void tst_CVersionChecker::emptyAddressFailsTheCheck()
{
    const QString addressFile = m_Dir.filePath(QStringLiteral("VersionsURL"));
    QVERIFY(writeFile(addressFile, "\nhttp://127.0.0.1:9/ignored.xml\n"));
    CVersionChecker checker(QStringLiteral("KVBTool"), QStringLiteral("10.2.1"), addressFile);
    QCOMPARE(checker.versionsUrl(), QString());
    QSignalSpy newVersion(&checker, &CVersionChecker::NewVersionAvailable);
    clearLogged();
    QVERIFY(runCheck(checker));
    QCOMPARE(newVersion.count(), 0);
    QCOMPARE(messagesOf(QtWarningMsg),
             QStringList{"KVBTool version check failed. Unable to get version information from Vorquell server."});
}

// The missing address file produces the two messages checked in addressFileAbsent, so the TLS
// messages follow at positions 2 and 3. Both answers are accepted because support depends on the
// machine; the trailing blank belongs to the text.
void tst_CVersionChecker::reportsTlsSupport()
{
    CVersionChecker checker(QStringLiteral("KVBTool"), QStringLiteral("10.2.1"), m_Dir.filePath(QStringLiteral("none")));
    const QStringList debugs = messagesOf(QtDebugMsg);
    QVERIFY(debugs.size() >= 4);
    QVERIFY(debugs.at(2).startsWith(QStringLiteral("SSL Version : ")));
    QVERIFY(debugs.at(3) == QStringLiteral("SSL is supported by this platform. ")
            || debugs.at(3) == QStringLiteral("SSL is not supported by this platform. "));
}

// Fetches the file over HTTP and then examines the raw request that the server recorded.
void tst_CVersionChecker::httpRequestIsPlainGet()
{
    CLoopbackServer server;
    QVERIFY(server.start());
    server.Body = versionsFile(QStringLiteral("10.3.0")).toUtf8();
    auto checker = checkerFor(server.url(QStringLiteral("/versions/Versions.xml")));
    QSignalSpy newVersion(checker.get(), &CVersionChecker::NewVersionAvailable);
    QVERIFY(runCheck(*checker));

    QCOMPARE(newVersion.count(), 1);
    QCOMPARE(newVersion.first().first().toString(), QStringLiteral("10.3.0"));
    QCOMPARE(server.Requests.size(), 1);
    const QByteArray request = server.Requests.first();
    QVERIFY2(request.startsWith("GET /versions/Versions.xml HTTP/1.1\r\n"), request.constData());
    // Nothing but the request line and the headers: no body follows.
    QVERIFY(request.endsWith("\r\n\r\n"));
    QVERIFY(!request.contains("Content-Length"));
}

// The body decides the outcome, not the HTTP status, which is 404 in both halves. A well-formed
// page has the root element html and is passed over in silence; with the paragraph left unclosed
// it can't be parsed, and the failure warning appears.
void tst_CVersionChecker::httpErrorPageIsQuiet()
{
    CLoopbackServer server;
    QVERIFY(server.start());
    server.Status = "404 Not Found";
    server.Body = "<html><body><p>Not found</p></body></html>";
    auto checker = checkerFor(server.url(QStringLiteral("/versions/Versions.xml")));
    QSignalSpy newVersion(checker.get(), &CVersionChecker::NewVersionAvailable);
    clearLogged();
    QVERIFY(runCheck(*checker));
    QCOMPARE(newVersion.count(), 0);
    QCOMPARE(messagesOf(QtWarningMsg), QStringList());
    QCOMPARE(messagesOf(QtInfoMsg), QStringList());

    server.Body = "<html><body><p>Not found</body></html>";
    clearLogged();
    QVERIFY(runCheck(*checker));
    QCOMPARE(newVersion.count(), 0);
    QCOMPARE(messagesOf(QtWarningMsg),
             QStringList{"KVBTool version check failed. Unable to get version information from Vorquell server."});
}

// Two checks are under way at the same time on one checker. The second must neither cancel nor
// replace the first, so two requests and two signals are expected.
void tst_CVersionChecker::overlappingChecksEachReport()
{
    CLoopbackServer server;
    QVERIFY(server.start());
    server.Body = versionsFile(QStringLiteral("10.2.2")).toUtf8();
    auto checker = checkerFor(server.url(QStringLiteral("/versions/Versions.xml")));
    QSignalSpy newVersion(checker.get(), &CVersionChecker::NewVersionAvailable);
    QVERIFY(runCheck(*checker, 2));
    QCOMPARE(newVersion.count(), 2);
    QCOMPARE(server.Requests.size(), 2);
}

// Checks the same HTTPS server twice, first with its certificate added to the known authorities
// and then without. The first half shows that server and file work, so the failure in the second
// can be put down to the certificate.
void tst_CVersionChecker::untrustedServerIsNotBelieved()
{
    if (!QSslSocket::supportsSsl())
        QSKIP("no TLS library");
    CLoopbackServer server;
    server.Certificate = QSslCertificate(fixture("loopback-cert.pem"), QSsl::Pem);
    server.Key = QSslKey(fixture("loopback-key.pem"), QSsl::Rsa, QSsl::Pem);
    // An unreadable fixture would leave the certificate null and silently turn the server into a
    // plain HTTP one.
    QVERIFY(!server.Certificate.isNull());
    QVERIFY(!server.Key.isNull());
    QVERIFY(server.start());
    server.Body = versionsFile(QStringLiteral("10.3.0")).toUtf8();

    // Trusted (its certificate among the known authorities), the server is believed...
    const QSslConfiguration original = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = original;
    trusting.setCaCertificates(original.caCertificates() << server.Certificate);
    // The default configuration applies to the whole process, so it must be set before the check
    // and put back afterwards.
    QSslConfiguration::setDefaultConfiguration(trusting);
    {
        auto checker = checkerFor(server.url(QStringLiteral("/versions/Versions.xml")));
        QSignalSpy newVersion(checker.get(), &CVersionChecker::NewVersionAvailable);
        const bool handled = runCheck(*checker);
        // Restored before the result is verified: a failing QVERIFY leaves the function at once
        // and would otherwise pass the extra authority on to later tests.
        QSslConfiguration::setDefaultConfiguration(original);
        QVERIFY(handled);
        QCOMPARE(newVersion.count(), 1);
    }

    // ...and with the platform's authorities alone it is not: the check fails without an offer.
    auto checker = checkerFor(server.url(QStringLiteral("/versions/Versions.xml")));
    QSignalSpy newVersion(checker.get(), &CVersionChecker::NewVersionAvailable);
    // Drops the messages of the first half and of the new checker's construction, so the warning
    // below can only come from the second check.
    clearLogged();
    QVERIFY(runCheck(*checker));
    QCOMPARE(newVersion.count(), 0);
    QCOMPARE(messagesOf(QtWarningMsg),
             QStringList{"KVBTool version check failed. Unable to get version information from Vorquell server."});
    // Still the one request from the first half: the client gives up during the handshake, before
    // it sends any HTTP data.
    QCOMPARE(server.Requests.size(), 1);
}

// Sockets, signals and timers need an event loop but no display, so a core application is enough.
QTEST_GUILESS_MAIN(tst_CVersionChecker)
#include "tst_CVersionChecker.moc"
