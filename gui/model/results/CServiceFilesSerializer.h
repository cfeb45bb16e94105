#pragma once

#include <QObject>
#include <QString>
#include <QVector>

class CInstrumentProperties;
class CNormProbeResult;
class CRangeParameters;
class CRecordFile;
class CRecordXmlWriter;
class CReferenceParameters;

// Writes the normalization report (root VorquellXmlServiceFile 1.0, body tNRM_BODY_KVB 1.1): the
// instrument with today as its normalization date, the normalization parameters and one line per
// probe (probe;correction in Hz;corrected frequency in MHz;residual error in ppm). Written only;
// there is no reader. GUI thread only.
//
// Typical save:
//     CServiceFilesSerializer serializer;
//     const bool ok = serializer.saveToFile(results, CRecordFile::pathWithExtension(chosen, xmlExt),
//                                           instrument, reference, range,
//                                           CXmlResultsSerializer::sourceText(), comment);
class CServiceFilesSerializer : public QObject
{
    Q_OBJECT

public:
    explicit CServiceFilesSerializer(QObject* parent = nullptr);

    // The report through the open record file. False without any normalization result (nothing
    // written) and when a write failed.
    bool serializeNormalization(const QVector<CNormProbeResult*>& results, CRecordFile* recordFile,
                                const CInstrumentProperties* instrument, const CReferenceParameters* reference,
                                const CRangeParameters* range, const QString& source, const QString& comment);
    void writeInstrument(CRecordXmlWriter& writer, const CInstrumentProperties* instrument);
    void writeNormalizationLine(CRecordXmlWriter& writer, const CNormProbeResult* result);

    // The whole save: refuses an empty result list without touching the file; otherwise writes
    // the report beside the old file and puts it in place only when it is complete.
    bool saveToFile(const QVector<CNormProbeResult*>& results, const QString& path,
                    const CInstrumentProperties* instrument, const CReferenceParameters* reference,
                    const CRangeParameters* range, const QString& source, const QString& comment,
                    QString* error = nullptr);
};
