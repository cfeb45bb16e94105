#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;

// Fetches the maker's versions file and reports when it publishes a newer version of this
// product than the running one. The versions address is the first line of the address file
// when it can be read, otherwise the address the program was built with. GUI thread only.
class CVersionChecker : public QObject
{
    Q_OBJECT

public:
    CVersionChecker(const QString& productName, const QString& currentVersion, const QString& addressFilePath,
                    QObject* parent = nullptr);
    ~CVersionChecker() override;

    // The address the checks go to, fixed at construction.
    QString versionsUrl() const;
    // The address the program was built with ("/versions/Versions.xml" on the maker's server).
    static QString defaultVersionsUrl();

public slots:
    // Sends one plain GET request; each reply is handled by itself, so checks may overlap.
    void checkVersion();

signals:
    // The newer version as the version number writes it (for example "10.3.0").
    void NewVersionAvailable(const QString& version);

private slots:
    void fileDownloaded(QNetworkReply* reply);

private:
    void l_ParseVersions();

    const QString m_RootElement = QStringLiteral("Root");
    const QString m_HeaderElement = QStringLiteral("Header");
    const QString m_VersionElement = QStringLiteral("Version");
    const QString m_DateTimeElement = QStringLiteral("DateTime");
    const QString m_TitleElement = QStringLiteral("Title");
    const QString m_DescriptionElement = QStringLiteral("Description");
    const QString m_AuthorElement = QStringLiteral("Author");
    const QString m_ProductsElement = QStringLiteral("Products");
    const QString m_SoftwareElement = QStringLiteral("Software");
    const QString m_FirmwareElement = QStringLiteral("Firmware");

    QString m_CurrentVersion;
    QString m_VersionsUrl;
    QString m_AddressFilePath;
    QString m_ProductName;
    QNetworkAccessManager* m_Network = nullptr;
    QByteArray m_Buffer;
};
