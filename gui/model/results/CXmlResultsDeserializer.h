#pragma once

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
// recovery file cut anywhere loads the measurements it holds whole. GUI thread only.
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

    // The text of the last refusal.
    QString lastError() const;

    // Locale-independent number parsing of the reader: surrounding white space and a leading
    // "+" are accepted, and "nan", "inf" and "infinity" in any case; false for anything else.
    static bool parseDouble(QStringView text, double& value);
    static bool parseInteger(QStringView text, qint64& value);
    static bool parseUnsigned(QStringView text, quint64& value);
    // The parsed value, or 0 when the text is no number.
    static double toDouble(QStringView text);
    static int toInt(QStringView text);

protected:
    // "timestamp": the unsigned text, or the timestamp refusal.
    bool readTimestamp(QXmlStreamReader& reader, CMeasurement* measurement);

    QString m_LastError;
};
