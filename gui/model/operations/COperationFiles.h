#pragma once

#include <CInstrumentCatalog.h>

#include <QLoggingCategory>
#include <QString>
#include <QStringList>

#include <memory>

class CDataset;
class CXmlResultsDeserializer;
class CXmlResultsSerializer;

// Save and load of the operations' record files, one way for all of them: the path rule (the
// chosen name's last suffix becomes the XmlExtension setting), the replace question for a file
// that the user did not choose by name, the legacy text export, the log texts and the error
// boxes. Logs go to the calling operation's category. GUI thread only.
class COperationFiles
{
public:
    // The record under the chosen path's folder and base name with XmlExtension, then, when the
    // user setting asks for it, the legacy export beside it. True when the record and (unless the
    // user declined to replace it) the export were written; a failure is logged and shown.
    static bool saveRecord(const CDataset* dataset, const QString& chosenPath, CXmlResultsSerializer& writer,
                           const QLoggingCategory& category);

    // Reads the file into a new dataset of the instrument type and checks its scenario; null
    // after a failure, which is logged and shown.
    static std::unique_ptr<CDataset> loadRecord(const QString& path, CXmlResultsDeserializer& reader,
                                                VQL::CInstrumentCatalog::eInstrumentType instrumentType,
                                                const QStringList& scenarios, const QLoggingCategory& category);

    // After the operation took over a loaded record: when the reader stopped at damage in the
    // file, a warning is logged and shown with the number of measurements read (all that the
    // dataset holds now, and all that a save would write).
    static void reportDamagedRecord(const CXmlResultsDeserializer& reader, const QString& path, int measurements,
                                    const QLoggingCategory& category);

    // The path a save writes for the chosen one: its folder, "/", its base name without the last
    // suffix, "." and the extension.
    static QString pathWithExtension(const QString& chosenPath, const QString& extension);

    // When the save writes to another path than the chosen one and a file is there, asks whether
    // to replace it (CUtils::confirmReplaceFile). True when the save may go on.
    static bool confirmReplaceOfOtherPath(const QString& chosenPath, const QString& actualPath);

    COperationFiles() = delete;
};
