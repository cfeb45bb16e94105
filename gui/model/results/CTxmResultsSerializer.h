#pragma once

#include "CResultsSerializer.h"

#include <QDate>
#include <QString>

class CMeasurement;
class QTextStream;

// Writes a dataset as the legacy tab-separated text export: a title with its underline and the
// comment, then one block per measurement with its parameters, statistics and one row per probe.
// Lines end with CR LF; the text is in the local 8-bit encoding. There is no reader.
// GUI thread only.
//
// Typical use after a record was saved to recordPath:
//     CTxmResultsSerializer::exportToFile(dataset, CRecordFile::pathWithExtension(recordPath, txmExt),
//                                         CXmlResultsSerializer::sourceText());
class CTxmResultsSerializer : public CResultsSerializer
{
public:
    // What exportToFile did.
    enum eExportResult
    {
        KExported,  // the file was written completely
        KSkipped,   // the file existed and the user chose not to replace it (not a failure)
        KFailed     // nothing to write, or the file could not be created or written
    };

    CTxmResultsSerializer();

    // The record file must be open; its path gives the file name of the title. False for a
    // dataset without measurement (or whose first measurement has no probe result; nothing is
    // written) and when the text stream or the file reported an error.
    bool serialize(const CDataset* dataset, CRecordFile* recordFile, const QString& source) override;
    // One block.
    void writeMeasurement(QTextStream& stream, const CDataset* dataset, const CMeasurement* measurement);
    // `text` count times, then the line end.
    void writeRepeated(QTextStream& stream, const QString& text, int count);

    // The date written in the block headers: the day of the export (today unless set).
    void setExportDate(const QDate& date);

    // The export as the save commands run it: when the file exists, asks first
    // (CUtils::confirmReplaceFile); after No nothing is written. Logs "saveToFile, .txm file path:" or
    // "Error: Cannot create .txm file : " with the path. After a failure `error` (when given)
    // holds the reason ("No data to save", or the system's text of the failed file operation).
    static eExportResult exportToFile(const CDataset* dataset, const QString& exportPath, const QString& source,
                                      const QDate& exportDate = QDate(), QString* error = nullptr);

    // The line end of every line: CR LF.
    const QString lineEnd;

private:
    QDate m_ExportDate;
};
