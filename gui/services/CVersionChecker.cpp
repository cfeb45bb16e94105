/*
 * Downloads an XML file over the network and compares the version it lists for one product with
 * the running one. The constructor settles the address and connects the network manager;
 * checkVersion only starts a request, and the answer arrives later in fileDownloaded, which passes
 * the body to l_ParseVersions through m_Buffer. The outcome is a NewVersionAvailable signal or
 * nothing but log lines.
 */
#include "CVersionChecker.h"

#include <QDomDocument>
#include <QDomElement>
#include <QFile>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslSocket>
#include <QTextStream>
#include <QUrl>
#include <QVector>
#include <QVersionNumber>

#include <exception>
#include <limits>

#ifndef KVBTOOL_VERSIONS_URL
#define KVBTOOL_VERSIONS_URL "https://www.vorquell.com/versions/Versions.xml"
#endif

namespace
{
Q_LOGGING_CATEGORY(lcVersionChecker, "KVBGUI.Utils.CVersionChecker")

// A format error of the versions file; its text follows "VersionChecker : " in the warning.
struct SFormatError
{
    QString Text;
};

// Point-separated runs of digits from the start of the text, up to the first character that does
// not fit: "10.3.0-beta" is 10.3.0, "+10.3" and "beta" are the empty version. QVersionNumber's own
// parser would accept a sign or blanks in front of a segment. A segment too large for an int ends
// the version too.
QVersionNumber readVersion(const QString& text)
{
    QVector<int> segments;
    int position = 0;
    while (position < text.size())
    {
        const int start = position;
        qint64 value = 0;
        for (; position < text.size() && text.at(position) >= QLatin1Char('0') && text.at(position) <= QLatin1Char('9');
             ++position)
        {
            value = value * 10 + (text.at(position).unicode() - '0');
            // Tested after each digit, so the qint64 itself cannot overflow. The oversized segment
            // is dropped and the earlier ones stay: "10.2147483648" gives 10.
            if (value > std::numeric_limits<int>::max())
                return QVersionNumber(segments);
        }
        // No digit at this place ends the version, so "10..3" gives 10.
        if (position == start)
            break;
        segments.append(static_cast<int>(value));
        if (position >= text.size() || text.at(position) != QLatin1Char('.'))
            break;
        // Steps over the point. If nothing follows, the loop ends, and "10." gives 10.
        ++position;
    }
    return QVersionNumber(segments);
}
} // namespace

CVersionChecker::CVersionChecker(const QString& productName, const QString& currentVersion,
                                 const QString& addressFilePath, QObject* parent)
    : QObject(parent)
    , m_CurrentVersion(currentVersion)
    , m_AddressFilePath(addressFilePath)
    , m_ProductName(productName)
    , m_Network(new QNetworkAccessManager(this))
{
    QFile addressFile(m_AddressFilePath);
    if (addressFile.open(QIODevice::ReadOnly | QIODevice::Text))
    {
        QTextStream stream(&addressFile);
        m_VersionsUrl = stream.readLine();
        addressFile.close();
        qCDebug(lcVersionChecker).noquote() << QStringLiteral("Use this URL Version path: %1").arg(m_VersionsUrl);
    }
    else
    {
        // The built-in address is used only when the file cannot be opened; the content of an
        // opened file is not checked here.
        m_VersionsUrl = defaultVersionsUrl();
        qCDebug(lcVersionChecker).noquote() << QStringLiteral("Could not load VersionsURL file : %1").arg(m_AddressFilePath);
        qCDebug(lcVersionChecker).noquote() << QStringLiteral("Use this URL path instead: %1").arg(m_VersionsUrl);
    }

    // The manager signals the end of each of its requests here, failed ones included, so
    // checkVersion needs no connection per reply.
    connect(m_Network, &QNetworkAccessManager::finished, this, &CVersionChecker::fileDownloaded);

    // This is the SSL library version Qt was built against, which may differ from the one loaded
    // at run time.
    qCDebug(lcVersionChecker).noquote() << QStringLiteral("SSL Version : ") + QSslSocket::sslLibraryBuildVersionString();
    if (QSslSocket::supportsSsl())
        qCDebug(lcVersionChecker).noquote() << QStringLiteral("SSL is supported by this platform. ");
    else
        qCDebug(lcVersionChecker).noquote() << QStringLiteral("SSL is not supported by this platform. ");
}

CVersionChecker::~CVersionChecker() = default;

QString CVersionChecker::versionsUrl() const
{
    return m_VersionsUrl;
}

QString CVersionChecker::defaultVersionsUrl()
{
    return QStringLiteral(KVBTOOL_VERSIONS_URL);
}

void CVersionChecker::checkVersion()
{
    // Peer verification stays at Qt's default (on): the file decides what the user is offered.
    m_Network->get(QNetworkRequest(QUrl(m_VersionsUrl)));
}

void CVersionChecker::fileDownloaded(QNetworkReply* reply)
{
    // A failed request is handled like any other: its empty or unusable body fails the parse.
    m_Buffer = reply->readAll();
    // The reply is still in use while its finished signal is being delivered, so it is deleted
    // only once control returns to the event loop.
    reply->deleteLater();
    // Exceptions must not leave a slot and travel through Qt's event loop, so every one ends here
    // as a warning.
    try
    {
        l_ParseVersions();
    }
    catch (const SFormatError& error)
    {
        qCWarning(lcVersionChecker).noquote() << QStringLiteral("VersionChecker : ") + error.Text;
    }
    catch (...)
    {
        qCWarning(lcVersionChecker).noquote() << QStringLiteral("VersionChecker : Unknown exception while parsing XML file.");
    }
    m_Buffer.clear();
}

void CVersionChecker::l_ParseVersions()
{
    QDomDocument document;
    QString errorMessage;
    int errorLine = 0;
    int errorColumn = 0;
    // Namespace processing is off, so tagName returns the names as written in the file, prefix
    // included. An empty body also fails here.
    const bool parsed = document.setContent(m_Buffer, false, &errorMessage, &errorLine, &errorColumn);
    m_Buffer.clear();
    if (!parsed)
    {
        qCDebug(lcVersionChecker).noquote()
            << QStringLiteral("VersionChecker : Cannot parse XML file. Error : %1 Line %2 Column %3")
                   .arg(errorMessage, QString::number(errorLine), QString::number(errorColumn));
        qCWarning(lcVersionChecker).noquote()
            << QStringLiteral("KVBTool version check failed. Unable to get version information from Vorquell server.");
        return;
    }

    const QDomElement root = document.documentElement();
    // Well-formed XML with another root element, such as an XHTML page, is ignored without a log
    // line.
    if (root.tagName() != m_RootElement)
        return;

    const QDomElement header = root.firstChildElement(m_HeaderElement);
    // Each level is tested separately so that the warning names the missing element.
    // firstChildElement looks at direct children only, so an element nested deeper does not count.
    if (header.isNull())
        throw SFormatError{QStringLiteral("Invalid Header element")};
    const QDomElement formatVersion = header.firstChildElement(m_VersionElement);
    if (formatVersion.isNull())
        throw SFormatError{QStringLiteral("Invalid Header Version element")};
    // An exact text comparison, made before the products are read: "1.00" or a value with blanks
    // around it is refused.
    if (formatVersion.text() != QLatin1String("1.0"))
        throw SFormatError{QStringLiteral("XML Version is different from 1.0")};
    const QDomElement products = root.firstChildElement(m_ProductsElement);
    if (products.isNull())
        throw SFormatError{QStringLiteral("Invalid Products element")};

    // The product name serves as the tag name, so it must match the element exactly, including
    // letter case.
    const QDomElement product = products.firstChildElement(m_ProductName);
    // A product that is not listed is no format error: it is logged and the check ends without a
    // warning.
    if (product.isNull())
    {
        qCDebug(lcVersionChecker).noquote()
            << QStringLiteral("VersionChecker : Could not found %1 in the XML.").arg(m_ProductName);
        qCInfo(lcVersionChecker).noquote()
            << QStringLiteral("Check for software update : can not found access to update information on Vorquell Server.");
        return;
    }

    const QDomElement software = product.firstChildElement(m_SoftwareElement);
    if (software.isNull())
        throw SFormatError{QStringLiteral("Missing Products Software element")};
    // Trimming is needed because readVersion stops at a leading blank or line break and would
    // return the empty version.
    const QVersionNumber online = readVersion(software.text().trimmed());
    const QVersionNumber current = readVersion(m_CurrentVersion);
    qCInfo(lcVersionChecker).noquote()
        << QStringLiteral("Check for software update: Current KVBTool version %1 , Online KVBTool version %2")
               .arg(current.toString(), online.toString());

    // Segments are compared as numbers, so 10.10.0 is newer than 10.9.2, which a text comparison
    // would reverse. With equal leading segments the longer version is newer: 10.3.0 beats 10.3.
    // An online text without leading digits gives the empty version, which is never newer.
    if (QVersionNumber::compare(online, current) > 0)
        emit NewVersionAvailable(online.toString());
}
