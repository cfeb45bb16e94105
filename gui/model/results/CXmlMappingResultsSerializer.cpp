/*
 * Writes the measurements of a mapping dataset as XML, with the probe values in lists that the
 * reader matches to the channels by position. The constructor sets the dataset type, and the base
 * class writes the record around the measurements. writeMeasurement writes its lists through one
 * local helper and ends with writeStatistics, so the statistics stand inside the measurement
 * element.
 */
#include "CXmlMappingResultsSerializer.h"

#include "CMeasurement.h"
#include "CProbeResult.h"
#include "CRecordNumberFormat.h"
#include "CRecordVocabulary.h"
#include "CRecordXmlWriter.h"
#include "utils/CUtils.h"

namespace {

using V = CRecordVocabulary;

// Formats through CRecordNumberFormat like the other numbers here, for attributes that take bytes.
QByteArray integerText(qint64 value)
{
    QByteArray text;
    CRecordNumberFormat::appendInteger(text, value);
    return text;
}

} // namespace

CXmlMappingResultsSerializer::CXmlMappingResultsSerializer()
{
    // The deserializer accepts this type beside the measurement one, and for it does not insist on
    // a data element.
    m_DatasetType = V::kMappingDatasetType;
}

// Overridden with an empty body so that the base class's headings are not written.
void CXmlMappingResultsSerializer::writeHeadings(CRecordXmlWriter& writer, bool withSlopes)
{
    Q_UNUSED(writer)
    Q_UNUSED(withSlopes)
}

void CXmlMappingResultsSerializer::writeMeasurement(CRecordXmlWriter& writer, const CMeasurement* measurement,
                                                    bool withSlopes)
{
    Q_UNUSED(withSlopes)
    const std::vector<sProbeResultValues>& probes = measurement->probeResultValues();
    // The separator is left out by comparing probe numbers, not positions, so the numbers within a
    // measurement have to be unique. Probes 1, 2, 5 give two separators, after 1 and 2. The 0 for
    // an empty measurement is not used, as the loop then does not run.
    const int lastProbeNumber = probes.empty() ? 0 : probes.back().ProbeNumber;
    // A blank after every value but the one of the last probe.
    auto writeList = [&](const char* name, const QString& units, auto appendValue) {
        // The units attribute has to be written before the text begins. An empty units text leaves
        // the attribute out, as for the numbers of valid acquisitions.
        writer.writeStartElement(name);
        if (!units.isEmpty())
            writer.writeAttribute(V::kUnits, units);
        // Values are appended straight to the writer's buffer; commitText has to follow before the
        // element is ended.
        QByteArray& out = writer.beginAsciiText();
        for (const sProbeResultValues& probe : probes)
        {
            appendValue(out, probe);
            if (probe.ProbeNumber != lastProbeNumber)
                out.append(V::kMappingValueSeparator);
        }
        writer.commitText();
        writer.writeEndElement();
    };

    writer.writeStartElement(V::kMeasurement);
    writer.writeAsciiAttribute(V::kMeasurementIndex, integerText(measurement->Index()));
    QByteArray timestamp;
    // Written as an unsigned number without a sign, since the reader refuses a "-" here and then
    // rejects the file.
    CRecordNumberFormat::appendUnsigned(timestamp, measurement->Timestamp());
    writer.writeAsciiTextElement(V::kTimestamp, timestamp);
    if (!measurement->Comment().isEmpty())
        writer.writeTextElement(V::kComment, measurement->Comment());
    writer.writeStartElement(V::kAngle);
    writer.writeAttribute(V::kUnits, CUtils::unitToText(CUnit::DEGREE));
    CRecordNumberFormat::appendFixed(writer.beginAsciiText(), measurement->Angle(), m_Decimals.Degrees);
    writer.commitText();
    writer.writeEndElement();
    // The three lists run over the same probes in the same order, so position i means the same
    // probe in each. The reader also expects as many values as the record has channels.
    writeList(V::kFreq, CUtils::unitToText(CUnit::MHZ), [this](QByteArray& out, const sProbeResultValues& probe) {
        CRecordNumberFormat::appendFixed(out, probe.Frequency, m_Decimals.MHz);
    });
    writeList(V::kStdDev, CUtils::unitToText(CUnit::PPM), [this](QByteArray& out, const sProbeResultValues& probe) {
        CRecordNumberFormat::appendFixed(out, probe.StdDev, m_Decimals.Ppm);
    });
    writeList(V::kNbValid, QString(), [](QByteArray& out, const sProbeResultValues& probe) {
        CRecordNumberFormat::appendInteger(out, probe.NbValidAcquisitions);
    });
    writeStatistics(writer, measurement, CUnit::PPM);
    writer.writeEndElement();
}

// The standard deviation is taken in ppm whatever the unit passed. stdDevUnit changes the units
// attribute and the number of decimals but converts nothing, so it has to be PPM.
void CXmlMappingResultsSerializer::writeStatistics(CRecordXmlWriter& writer, const CMeasurement* measurement,
                                                   CUnit::UnitType stdDevUnit)
{
    const QString mhz = CUtils::unitToText(CUnit::MHZ);
    // A null probe leaves out the probe attribute; the average uses this, as it belongs to no
    // single probe.
    auto writeValue = [&](const char* name, double value, const int* probe) {
        writer.writeStartElement(name);
        writer.writeAttribute(V::kUnits, mhz);
        if (probe)
            writer.writeAsciiAttribute(V::kProbe, integerText(*probe));
        CRecordNumberFormat::appendFixed(writer.beginAsciiText(), value, m_Decimals.MHz);
        writer.commitText();
        writer.writeEndElement();
    };
    int minProbe = 0;
    int maxProbe = 0;
    // These calls also set the probe numbers, which writeValue reads later through the pointers.
    const double minimum = measurement->getMinFrequency(minProbe);
    const double maximum = measurement->getMaxFrequency(maxProbe);

    writer.writeStartElement(V::kStats);
    writeValue(V::kAverage, measurement->getMeanFrequency(), nullptr);
    writeValue(V::kMin, minimum, &minProbe);
    writeValue(V::kMax, maximum, &maxProbe);
    // This has the same element name as the list in the measurement; being nested in the
    // statistics element keeps them apart for the reader.
    writer.writeStartElement(V::kStdDev);
    writer.writeAttribute(V::kUnits, CUtils::unitToText(stdDevUnit));
    CRecordNumberFormat::appendFixed(writer.beginAsciiText(), measurement->getStdDevPpm(),
                                     CUtils::getDecimalPlacesForUnit(stdDevUnit));
    writer.commitText();
    writer.writeEndElement();
    writer.writeEndElement();
}
