#pragma once

#include "CResultsSerializer.h"

#include <QDateTime>
#include <QString>
#include <QVector>

#include <functional>

class CDataset;
class CInstrumentProperties;
class CMeasurement;
class CRecordFile;
class CRecordXmlWriter;

// Writes a measurement dataset as an XML record file (root VorquellXmlRecord 1.0, body
// tVXR_BODY_KVBTOOL 1.1, dataset tVXR_DATASET_KVBTOOL_MEASUREMENT): header, instrument,
// parameters, column headings and one measurement element per measurement. Frequencies in MHz in
// fixed-point form with the decimals of the system preferences. Also appends single measurement
// elements to a record file reopened for insertion (the recovery file). GUI thread only.
//
// Typical save:
//     CXmlResultsSerializer serializer;
//     const bool ok = serializer.saveToFile(dataset, CRecordFile::pathWithExtension(chosen, xmlExt),
//                                           CXmlResultsSerializer::sourceText());
class CXmlResultsSerializer : public CResultsSerializer
{
public:
    CXmlResultsSerializer();
    ~CXmlResultsSerializer() override;

    // The whole record through the record file's open file. Leaves the record file's insert
    // position right after the last measurement's end tag (taken after flushing). False for a
    // dataset without measurement or whose first measurement has no probe result (nothing
    // written), and when any write failed.
    bool serialize(const CDataset* dataset, CRecordFile* recordFile, const QString& source) override;
    // Threads that format a long measurement list: 0 (default) one per core, 1 the calling
    // thread only. The bytes are the same either way.
    void setFormatThreads(int threads);
    // One measurement element, with slopes or not. Called on worker threads for a long list:
    // an override must only read the measurement and this serializer.
    virtual void writeMeasurement(CRecordXmlWriter& writer, const CMeasurement* measurement, bool withSlopes);
    // The headings element (column 4, the slope, only with slopes).
    virtual void writeHeadings(CRecordXmlWriter& writer, bool withSlopes);

    void writeInstrument(CRecordXmlWriter& writer, const CInstrumentProperties* properties);
    void writeParameters(CRecordXmlWriter& writer, const CDataset* dataset);
    // Inserts the measurement elements of measurements[first...] into a record file reopened with
    // reopenForInsert, in one write together with the closing tags (CRecordFile::insert), and
    // moves the insert position behind them. False when the write failed.
    bool appendMeasurements(const QVector<CMeasurement*>& measurements, int first, CRecordFile* recordFile,
                            bool withSlopes);
    // The same for one measurement.
    bool appendMeasurement(const CMeasurement* measurement, CRecordFile* recordFile, bool withSlopes);

    // The whole save: refuses (false) an empty dataset without touching the file; otherwise
    // writes the record beside the old file and puts it in place only when it is complete.
    // `error`, when given, receives the reason of a failure.
    bool saveToFile(const CDataset* dataset, const QString& path, const QString& source,
                    QString* error = nullptr);

    // Whether serialize would write anything.
    static bool hasSomethingToWrite(const CDataset* dataset);
    // "KVBTool V" followed by the program version.
    static QString sourceText();
    // header: source, the local date-time now, description.
    static void writeHeader(CRecordXmlWriter& writer, const QString& source, const char* description);
    // The fifteen instrument elements; paNormalizationDate from normalizationDate when it is
    // given (the normalization report), else from the properties.
    static void writeInstrumentElements(CRecordXmlWriter& writer, const CInstrumentProperties* properties,
                                        const QDateTime* normalizationDate = nullptr);

    const char* datasetType() const;

protected:
    // Decimals of the system preferences, read once per write.
    struct sDecimals
    {
        int MHz = 7;
        int Ppm = 3;
        int Degrees = 1;
        int Minutes = 2;
    };
    void l_LoadDecimals();
    // The elements that write gives, inserted with CRecordFile::insert.
    bool l_InsertElements(CRecordFile* recordFile, const std::function<void(CRecordXmlWriter&)>& write);
    void l_WriteMeasurements(CRecordXmlWriter& writer, const QVector<CMeasurement*>& measurements, bool withSlopes);

    const char* m_DatasetType;
    sDecimals m_Decimals;
    int m_FormatThreads = 0;
};
