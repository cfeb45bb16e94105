#pragma once

#include "CRecordScanner.h"
#include "CResultsDeserializer.h"

#include <QString>
#include <QStringView>
#include <QVector>

class CDataset;
class CInstrumentProperties;
class CMeasurement;
class CProbeResult;
class QIODevice;
class QXmlStreamReader;

// Reads an XML record file (measurement or mapping dataset) into a new dataset. Refusals set
// lastError to one of the record reader's texts. XML syntax errors are not reported: reading
// stops there as if the open elements had ended, and what was complete counts; a measurement
// whose end tag was not reached (a file cut off while it was written) is left out, so a
// recovery file cut anywhere loads the measurements it holds whole. A byte that is not UTF-8 in a
// UTF-8 document is such an error too, and nothing after the root element's end is read; the
// fast scanner and the stream reader give the same for every input. GUI thread only.
//
// Typical load:
//     CXmlResultsDeserializer reader;
//     QFile file(path);
//     if (!file.open(QIODevice::ReadOnly)) ...            // cannot open
//     else if (!reader.deserialize(&file, dataset)) ...   // reader.lastError()
class CXmlResultsDeserializer : public CResultsDeserializer
{
public:
    CXmlResultsDeserializer();
    ~CXmlResultsDeserializer() override;

    // True also for an empty file or one without any element (nothing read).
    bool deserialize(QIODevice* device, CDataset* dataset) override;
    // The reader is on the measurement's start element; reads to its end.
    virtual bool readMeasurement(QXmlStreamReader& reader, CMeasurement* measurement, const QVector<int>& channels);

    bool readDataset(QXmlStreamReader& reader, CDataset* dataset);
    void readInstrument(QXmlStreamReader& reader, CInstrumentProperties* properties);
    void readParameters(QXmlStreamReader& reader, CDataset* dataset, QVector<int>& channels);
    // One data line: frequency;stdDev;valid acquisitions[;slope].
    bool readProbeResult(QStringView line, int probeNumber, CProbeResult* probeResult);

    // The steps of reading that the stream reader and the fast scanner share: one parameter or
    // instrument element of the given name with its text, and the end of the parameters element.
    static bool isParameterName(QStringView name);
    static void applyParameter(CDataset* dataset, QStringView name, const QString& text, QVector<int>& channels);
    static void appendChannels(const QString& text, QVector<int>& channels);
    static void finishParameters(CDataset* dataset);
    static bool isInstrumentName(QStringView name);
    static void applyInstrument(CInstrumentProperties* properties, QStringView name, const QString& text);

    // The text of the last refusal.
    QString lastError() const;
    // Whether the last deserialize that succeeded stopped inside the record at an XML error or at
    // bytes that are not UTF-8 (a damaged or cut-off file): the dataset holds the measurements
    // that were whole before that place, and the rest of the file was not read. An empty file,
    // or bytes without any element, are not damaged records: nothing is read from them.
    bool lastReadWasDamaged() const;

    // A complete, plain record file is read by a fast scanner of its bytes, anything else by
    // QXmlStreamReader; both give the same dataset. Off: always the stream reader (on by default).
    void setFastPathEnabled(bool enabled);
    // Whether the last deserialize was done by the fast scanner.
    bool lastReadWasFast() const;
    // Threads the fast scanner may use for a long measurement list: 0 (default) one per core,
    // 1 the calling thread only; and the size of its chunks (0: 1 MB; a list of more than four
    // chunks is long).
    void setScannerThreads(int threads, int chunkBytes = 0);

    // Locale-independent number parsing of the reader: surrounding white space and a leading
    // "+" are accepted, and "nan", "inf" and "infinity" in any case; false for anything else.
    static bool parseDouble(QStringView text, double& value);
    static bool parseInteger(QStringView text, qint64& value);
    static bool parseUnsigned(QStringView text, quint64& value);
    // The parsed value, or 0 when the text is no number.
    static double toDouble(QStringView text);
    static int toInt(QStringView text);
    // The same on the UTF-8 bytes [first, last) of a text.
    static bool parseDouble(const char* first, const char* last, double& value);
    static bool parseInteger(const char* first, const char* last, qint64& value);
    static bool parseUnsigned(const char* first, const char* last, quint64& value);
    static double toDouble(const char* first, const char* last);
    static int toInt(const char* first, const char* last);

protected:
    // The scanner's form of this reader's measurements; false when the reader reads them in a way
    // of its own (a subclass that overrides readMeasurement), so that the stream reader reads all.
    virtual bool scannerForm(CRecordScanner::eForm& form) const;

    bool readDocument(QXmlStreamReader& reader, CDataset* dataset);
    // "timestamp": the unsigned text, or the timestamp refusal.
    bool readTimestamp(QXmlStreamReader& reader, CMeasurement* measurement);

    QString m_LastError;
    bool m_FastPathEnabled = true;
    bool m_LastReadWasFast = false;
    bool m_LastReadWasDamaged = false;
    // The stream reader has entered the record's root element.
    bool m_RootRead = false;
    int m_ScannerThreads = 0;
    int m_ScannerChunkBytes = 0;
    // The dataset being read is of the measurement type (not a mapping).
    bool m_MeasurementDataset = true;
};
