/*
 * Saves a dataset under a path derived from the one the user chose, and loads a record back,
 * reporting failures in a message box and in the caller's log category. Saving writes the XML
 * record and, if the user preference asks for it, a second export, and succeeds only if neither of
 * them failed. Loading hands out a dataset only after the file was opened, parsed and found to
 * belong to an accepted scenario. A separate warning covers records of which only the part before
 * some damage was read.
 */
#include "operations/COperationFiles.h"

#include "CApplication.h"
#include "CServices.h"
#include "operations/COperationConstants.h"
#include "preferences/CPreferences.h"
#include "preferences/CSystemPreferences.h"
#include "preferences/CUserPreferences.h"
#include "results/CDataset.h"
#include "results/CRecordFile.h"
#include "results/CTxmResultsSerializer.h"
#include "results/CXmlResultsDeserializer.h"
#include "results/CXmlResultsSerializer.h"
#include "utils/CUtils.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>

namespace {
CPreferences* preferences()
{
    return CApplication::instance()->Services()->Preferences();
}
} // namespace

QString COperationFiles::pathWithExtension(const QString& chosenPath, const QString& extension)
{
    return CRecordFile::pathWithExtension(chosenPath, extension);
}

bool COperationFiles::confirmReplaceOfOtherPath(const QString& chosenPath, const QString& actualPath)
{
    // Absolute paths are compared so that a relative and a full spelling of one file count as
    // equal. The question comes up only when the extension change leads to another file that
    // exists: with "a.txt" chosen and "a.xml" to be written, an existing a.xml is asked about,
    // while an unchanged path passes without a question here.
    if (QFileInfo(chosenPath).absoluteFilePath() == QFileInfo(actualPath).absoluteFilePath() ||
        !QFileInfo::exists(actualPath))
        return true;
    return CUtils::confirmReplaceFile(actualPath);
}

bool COperationFiles::saveRecord(const CDataset* dataset, const QString& chosenPath, CXmlResultsSerializer& writer,
                                 const QLoggingCategory& category)
{
    const QString xmlPath = pathWithExtension(chosenPath, preferences()->SystemPreferences()->XmlExtension());
    if (!confirmReplaceOfOtherPath(chosenPath, xmlPath))
    {
        // A cancelled save returns false just as a failed one does, but shows no error box;
        // nothing has been written at this point, neither the record nor the export.
        qCInfo(category).noquote() << QStringLiteral("Save cancelled: %1 kept").arg(QFileInfo(xmlPath).fileName());
        return false;
    }

    QString reason;
    // A failure here does not end the save: the export below is still attempted, and the error box
    // waits until both results are known.
    bool result = writer.saveToFile(dataset, xmlPath, CXmlResultsSerializer::sourceText(), &reason);
    if (result)
        qCDebug(category) << "saveToFile, .xml file path:" << xmlPath;
    else
        qCDebug(category) << "Error: Cannot create xml file : " << xmlPath << reason;

    if (preferences()->UserPreferences()->LegacyExportFormatEnabled())
    {
        const QString exportPath = pathWithExtension(chosenPath, preferences()->SystemPreferences()->TXMExtension());
        // Declining to replace an existing export is no failure.
        QString exportReason;
        // Only KFailed counts against the save; the other outcomes leave the result of the XML
        // record as it is.
        if (CTxmResultsSerializer::exportToFile(dataset, exportPath, CXmlResultsSerializer::sourceText(), QDate(),
                                                &exportReason) == CTxmResultsSerializer::KFailed)
        {
            // When both writes fail, the reason of the XML record is kept, so the box names the
            // first failure.
            if (result)
                reason = exportReason;
            result = false;
        }
    }

    if (result)
    {
        qCInfo(category).noquote() << QStringLiteral("Data saved in file: %1").arg(QFileInfo(chosenPath).fileName());
        return true;
    }
    qCWarning(category).noquote() << "Error while saving to file" << reason;
    // Nothing to save is what the box's text says already; any other failure adds the reason.
    if (!CXmlResultsSerializer::hasSomethingToWrite(dataset))
        reason.clear();
    CUtils::showErrorMessage(COperationConstants::saveFailureText(), COperationConstants::saveFailureDetail(), reason);
    return false;
}

std::unique_ptr<CDataset> COperationFiles::loadRecord(const QString& path, CXmlResultsDeserializer& reader,
                                                      VQL::CInstrumentCatalog::eInstrumentType instrumentType,
                                                      const QStringList& scenarios, const QLoggingCategory& category)
{
    // Owned here until the end, so every failing path below frees the partly filled dataset and
    // the caller never sees it.
    auto loaded = std::make_unique<CDataset>(instrumentType);
    bool ok = false;
    QString reason;
    QFile file(path);
    // The steps form one chain in which the first failure sets the reason and skips the rest; the
    // scenario is looked at only after a successful read, since it comes from the record itself.
    if (!file.open(QIODevice::ReadOnly))
    {
        reason = file.errorString();
        qCDebug(category) << "Error: Cannot open file : " << path << reason;
    }
    else if (!reader.deserialize(&file, loaded.get()))
    {
        // A read error of the device (not of the record) is the system's reason.
        reason = file.error() != QFileDevice::NoError ? file.errorString() : reader.lastError();
        qCWarning(category).noquote() << "Error while loading file:" << reason;
    }
    else if (!scenarios.contains(loaded->Scenario()))
    {
        // The record was readable, but its scenario is not in the caller's list, for example a
        // drift record opened where only mapping names are accepted.
        reason = QStringLiteral("Unsupported measurement file format for this operation mode.");
        qCWarning(category).noquote() << reason;
    }
    else
    {
        ok = true;
    }
    // Reached on the failing paths too; closing a file that was never opened does nothing. The
    // reason was copied earlier because closing can reset the device's error text.
    file.close();
    if (ok)
        return loaded;
    CUtils::showErrorMessage(COperationConstants::loadFailureText(), COperationConstants::loadFailureDetail(), reason);
    // Null means that the user has already been told, so a caller needs no error box of its own.
    return nullptr;
}

void COperationFiles::reportDamagedRecord(const CXmlResultsDeserializer& reader, const QString& path, int measurements,
                                          const QLoggingCategory& category)
{
    // Does nothing for an undamaged read, so it can be called after any load. It relies on the
    // reader's state from its last read, so it has to run before the same reader is used for
    // another file.
    if (!reader.lastReadWasDamaged())
        return;
    const QString name = QFileInfo(path).fileName();
    qCWarning(category).noquote()
        << QStringLiteral("The file %1 is damaged: %2 measurements were read, the rest of the file could not be read.")
               .arg(name)
               .arg(measurements);
    CUtils::sMessageBoxRequest request;
    request.Icon = QMessageBox::Warning;
    request.Text = QObject::tr("The file %1 is damaged").arg(name);
    request.InformativeText =
        QObject::tr("Only the part before the damage could be read: %1 measurements. The rest of the file is not "
                    "loaded; saving writes only the measurements read.")
            .arg(measurements);
    // Ok is the only button because there is nothing to decide: the box informs, and the
    // measurements already read stay with the caller.
    request.Buttons = QMessageBox::Ok;
    request.DefaultButton = QMessageBox::Ok;
    CUtils::showMessageBox(request);
}
