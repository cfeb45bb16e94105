/*
 * Keeps the measurements of a running series on disk. Each kept measurement passes through
 * measurementKept(), which chooses between no write, a whole record and an insert of what is not
 * stored yet. m_Written and m_WrittenCount describe the content of the file and advance only after
 * it was closed without error, so a failed write leaves its measurements to a later one. An insert
 * that cannot start falls back to the whole record.
 */
#include "CRecoveryFile.h"

#include "CDataset.h"
#include "CMeasurement.h"
#include "CXmlResultsSerializer.h"
#include "preferences/CPreferences.h"
#include "preferences/CUserPreferences.h"
#include "utils/CUtils.h"

#include "CApplication.h"
#include "CServices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QStringList>

#ifndef Q_OS_WIN
#include <cerrno>
#include <sys/stat.h>
#include <sys/types.h>
#endif

namespace {

Q_LOGGING_CATEGORY(lcRecovery, "KVBGUI.Model.Results.CRecoveryFile")

const char kRecordSuffix[] = ".vxr.xml";

CUserPreferences* userPreferences()
{
    return CApplication::instance()->Services()->Preferences()->UserPreferences();
}

#ifndef Q_OS_WIN
// The factory value of RecoveryPath that earlier versions wrote into the user settings.
QString sharedTempFactoryFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::TempLocation) + QStringLiteral("/KVBTool/recovery");
}
#endif

} // namespace

// The folder preference is read once, here: changing it later does not move the file of a run
// under way. The time is written with hyphens because Windows file names cannot hold colons.
CRecoveryFile::CRecoveryFile(const QString& operationName, const QDateTime& runStart)
    : m_File(folder() + QLatin1Char('/') + operationName
             + runStart.toString(QStringLiteral("_yyyy-MM-dd_HH-mm-ss")) + QLatin1String(kRecordSuffix))
{
}

CRecoveryFile::~CRecoveryFile() = default;

QString CRecoveryFile::path() const
{
    return m_File.path();
}

QString CRecoveryFile::folder()
{
    const QString configured = userPreferences()->RecoveryPath();
    if (configured.isEmpty())
        return CUserPreferences::defaultRecoveryPath();
#ifndef Q_OS_WIN
    // The shared temporary folder is open to every user of the machine: the old factory value is
    // taken as "the default" and kept in the user's own folder instead.
    if (QDir::cleanPath(configured) == QDir::cleanPath(sharedTempFactoryFolder()))
        return CUserPreferences::defaultRecoveryPath();
#endif
    return configured;
}

bool CRecoveryFile::createFolder(const QString& folder)
{
#ifdef Q_OS_WIN
    return QDir().mkpath(folder);
#else
    // An absolute path lets the climb below reach the root, which is its own parent and ends the
    // loop.
    const QString absolute = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    QStringList missing;
    QString existing = absolute;
    while (!QFileInfo(existing).exists())
    {
        // Prepending puts the outermost folder first, the order mkdir needs: with /data present,
        // /data/a/b gives /data/a and then /data/a/b.
        missing.prepend(existing);
        const QString parent = QFileInfo(existing).path();
        if (parent == existing)
            break;
        existing = parent;
    }
    for (const QString& path : missing)
    {
        const QByteArray native = QFile::encodeName(path);
        // The rights are set at creation, so there is no moment with wider ones. A folder that
        // appeared in the meantime is accepted with the rights it has.
        if (::mkdir(native.constData(), S_IRWXU) != 0 && errno != EEXIST)
            return false;
    }
    // EEXIST is also reported for a plain file of that name, so the final path is checked to be a
    // folder.
    return QFileInfo(absolute).isDir();
#endif
}

int CRecoveryFile::pendingCount(const CDataset* dataset) const
{
    return dataset ? dataset->Measurements()->size() - m_WrittenCount : 0;
}

bool CRecoveryFile::wasWritten() const
{
    return m_Written;
}

bool CRecoveryFile::measurementKept(const CDataset* dataset, const CMeasurement* measurement)
{
    if (!dataset || !measurement)
        return true;
    // Counted before the checks below, so measurements that are skipped there still bring the next
    // batch closer.
    ++m_KeptSinceAttempt;
    if (!userPreferences()->RecoveryEnabled() || measurement->probeResultCount() == 0)
        return true;
    bool ok = true;
    // A written count above the dataset's size means the dataset has shrunk or is another one, so
    // an insert starting at that count would not fit.
    if (measurement->Index() == 1 || m_WrittenCount > dataset->Measurements()->size())
    {
        ok = l_WriteWhole(dataset);
    }
    else
    {
        // With a limit of 10, the tenth measurement since the last attempt still returns here and
        // the eleventh causes a write.
        if (m_KeptSinceAttempt <= userPreferences()->RecoveryMaxUnsavedMeasurements())
            return true;
        ok = l_WriteBatch(dataset);
    }
    // Reset after a failure as well, so the next batch attempt waits for the limit to be passed
    // again instead of repeating at the next measurement.
    m_KeptSinceAttempt = 0;
    if (!ok)
        l_ReportFailure();
    return ok;
}

bool CRecoveryFile::l_WriteWhole(const CDataset* dataset)
{
    const QString folderPath = QFileInfo(m_File.path()).path();
    if (!createFolder(folderPath))
    {
        m_LastError = QStringLiteral("Cannot create the recovery folder %1").arg(folderPath);
        return false;
    }
    if (!m_File.open())
    {
        m_LastError = m_File.errorString();
        return false;
    }
    CXmlResultsSerializer serializer;
    if (!serializer.serialize(dataset, &m_File, CXmlResultsSerializer::sourceText()))
    {
        m_File.discard();
        // The serializer also returns false when it has nothing to write, which need not leave an
        // error text in the file; the general message covers that case.
        m_LastError = m_File.errorString().isEmpty() ? QStringLiteral("The record could not be written")
                                                     : m_File.errorString();
        return false;
    }
    if (!m_File.close())
    {
        m_LastError = m_File.errorString();
        return false;
    }
    m_Written = true;
    m_WrittenCount = dataset->Measurements()->size();
    return true;
}

bool CRecoveryFile::l_WriteBatch(const CDataset* dataset)
{
    if (!m_Written || !m_File.reopenForInsert())
        return l_WriteWhole(dataset);
    CXmlResultsSerializer serializer;
    const QVector<CMeasurement*>& measurements = *dataset->Measurements();
    bool ok = serializer.appendMeasurements(measurements, m_WrittenCount, &m_File, true);
    if (!ok)
        m_LastError = m_File.errorString();
    // close() stands first in the condition so that it runs even after a failed append, whose
    // error text is then kept.
    if (!m_File.close() && ok)
    {
        m_LastError = m_File.errorString();
        ok = false;
    }
    if (ok)
        m_WrittenCount = measurements.size();
    return ok;
}

void CRecoveryFile::l_ReportFailure()
{
    qCWarning(lcRecovery).noquote() << QStringLiteral("Failed to write recovery file %1: %2").arg(m_File.path(), m_LastError);
    if (m_FailureShown)
        return;
    m_FailureShown = true;
    CUtils::showErrorMessage(QStringLiteral("Failed to write recovery file"),
                             QStringLiteral("The results could not be saved to the recovery file. Please make "
                                            "sure that the directory is writable."));
}

void CRecoveryFile::remove()
{
    if (!m_Written)
        return;
    QFile::remove(m_File.path());
    // With both values cleared, a later write starts again with a whole record.
    m_Written = false;
    m_WrittenCount = 0;
}
