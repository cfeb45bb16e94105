/*
 * Writes a dataset as a complete XML record and adds measurements to a record that is already
 * written. serialize() writes the elements from the header down to the measurements, then stores
 * the byte position behind the last measurement in the record file, ahead of the closing tags. The
 * append methods format further elements in memory and hand them to the record file to insert.
 * Both ways end in writeMeasurement(), which needs the decimals loaded by l_LoadDecimals()
 * beforehand. Long lists are formatted by worker threads but reach the writer in list order.
 * saveToFile() adds opening, closing and error texts around serialize().
 */
#include "CXmlResultsSerializer.h"

#include "CDataset.h"
#include "CMeasurement.h"
#include "COrderedTasks.h"
#include "CProbeResult.h"
#include "CRecordFile.h"
#include "CRecordNumberFormat.h"
#include "CRecordVocabulary.h"
#include "CRecordXmlWriter.h"
#include "instrument/CInstrumentProperties.h"
#include "utils/CUnit.h"
#include "utils/CUtils.h"

#include "CAppConstants.h"

#include <QBuffer>
#include <QIODevice>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using V = CRecordVocabulary;

// Calibration and normalization dates are written without a time; only the header's date uses the
// longer form below.
constexpr char kDateFormat[] = "yyyy-MM-dd";
// Filled with the local time of the computer; the text carries no offset from UTC.
constexpr char kDateTimeFormat[] = "yyyy-MM-ddThh:mm:ss";
// Nesting level of a measurement element: root, body, dataset, measurements.
constexpr int kMeasurementDepth = 4;
// Longer measurement lists are formatted in blocks of kBlockMeasurements on a thread pool, at
// most kBlocksAheadPerThread blocks per thread ahead of the one being written.
constexpr int kParallelMeasurements = 4096;
// A list of 5000 makes five blocks: four of 1024 and a last one of 904.
constexpr int kBlockMeasurements = 1024;
// Bounds the formatted text waiting in memory: with 8 threads at most 16 blocks, or 16384
// measurements, are ahead of the writer.
constexpr int kBlocksAheadPerThread = 2;

QByteArray fixedText(double value, int decimals)
{
    QByteArray text;
    CRecordNumberFormat::appendFixed(text, value, decimals);
    return text;
}

QByteArray integerText(qint64 value)
{
    QByteArray text;
    CRecordNumberFormat::appendInteger(text, value);
    return text;
}

// The comparison is exact and case-sensitive. Under any other scenario text the record gets no
// position elements.
bool isMappingScenario(const QString& scenario)
{
    return scenario == QLatin1String("FieldMapping") || scenario == QLatin1String("Mapping");
}

} // namespace

CXmlResultsSerializer::CXmlResultsSerializer() : m_DatasetType(V::kMeasurementDatasetType)
{
}

CXmlResultsSerializer::~CXmlResultsSerializer() = default;

const char* CXmlResultsSerializer::datasetType() const
{
    return m_DatasetType;
}

QString CXmlResultsSerializer::sourceText()
{
    return QStringLiteral("KVBTool V") + CAppConstants::version();
}

// Only the first measurement decides, because writeParameters() takes the channel count and
// channel list from it. A null dataset, an empty list, a null first entry or a first entry without
// probe results all count as nothing to write; later entries are not looked at.
bool CXmlResultsSerializer::hasSomethingToWrite(const CDataset* dataset)
{
    if (!dataset || dataset->Measurements()->isEmpty())
        return false;
    const CMeasurement* first = dataset->Measurements()->first();
    return first && first->probeResultCount() > 0;
}

// Looked up once per write instead of once per number. It has to run before writeParameters() and
// writeMeasurement(), and before worker threads start, since they read m_Decimals without a lock.
void CXmlResultsSerializer::l_LoadDecimals()
{
    m_Decimals.MHz = CUtils::getDecimalPlacesForUnit(CUnit::MHZ);
    m_Decimals.Ppm = CUtils::getDecimalPlacesForUnit(CUnit::PPM);
    m_Decimals.Degrees = CUtils::getDecimalPlacesForUnit(CUnit::DEGREE);
    m_Decimals.Minutes = CUtils::getDecimalPlacesForUnit(CUnit::MINUTE);
}

// A refusal by the first check leaves the file untouched. A false result after that means writing
// failed and the file may hold part of a record, which is why saveToFile() discards it.
bool CXmlResultsSerializer::serialize(const CDataset* dataset, CRecordFile* recordFile, const QString& source)
{
    if (!hasSomethingToWrite(dataset) || !recordFile || !recordFile->file())
        return false;
    l_LoadDecimals();
    // Decided once for the whole record, so that the headings and every data line have the same
    // number of columns. Later appends to this record must pass the same choice, because the
    // headings are not rewritten.
    const bool withSlopes = dataset->DriftParameters()->SlopeCalculationSamples() > 0;

    QIODevice* device = recordFile->file();
    CRecordXmlWriter writer(device);
    writer.writeStartDocument();
    writer.writeStartElement(V::kRecordRoot);
    writer.writeAsciiAttribute(V::kVer, "1.0");
    writeHeader(writer, source, V::kRecordDescription);
    writer.writeStartElement(V::kBody);
    writer.writeAsciiAttribute(V::kType, V::kRecordBodyType);
    writer.writeAsciiAttribute(V::kVer, "1.1");

    writeInstrument(writer, dataset->InstrumentProperties());
    writer.writeStartElement(V::kDataset);
    writer.writeAsciiAttribute(V::kType, m_DatasetType);
    writer.writeAsciiAttribute(V::kVer, "1.0");
    writer.writeAttribute(V::kScenario, dataset->Scenario());
    if (!dataset->Comment().isEmpty())
        writer.writeTextElement(V::kComment, dataset->Comment());
    writeParameters(writer, dataset);
    writeHeadings(writer, withSlopes);
    writer.writeStartElement(V::kMeasurements);
    l_WriteMeasurements(writer, *dataset->Measurements(), withSlopes);

    // The insert position is a byte position in the file: everything before it must have
    // reached the device.
    const bool flushed = writer.flush();
    // Taken before writeEndDocument(), so the position lies behind the last measurement but still
    // inside the measurements element. Taken any later, appended measurements would land behind
    // the closing tags.
    recordFile->setInsertPosition(device->pos());
    writer.writeEndDocument();
    // The flush result covers the record up to the insert position; hasError() is asked once more
    // because the closing tags were written after it.
    return flushed && !writer.hasError();
}

void CXmlResultsSerializer::writeHeader(CRecordXmlWriter& writer, const QString& source, const char* description)
{
    writer.writeStartElement(V::kHeader);
    writer.writeTextElement(V::kSrc, source);
    writer.writeAsciiTextElement(V::kDateTime8601,
                                 QDateTime::currentDateTime().toString(QLatin1String(kDateTimeFormat)).toLatin1());
    writer.writeAsciiTextElement(V::kDescr, description);
    writer.writeEndElement();
}

// Passes no replacement date, so the normalization date stored in the properties is written.
void CXmlResultsSerializer::writeInstrument(CRecordXmlWriter& writer, const CInstrumentProperties* properties)
{
    writeInstrumentElements(writer, properties);
}

// Looks up its decimals itself and does not use m_Decimals, so it can be called without
// l_LoadDecimals(). A non-null normalizationDate takes the place of the stored one and is read
// only during the call. An invalid date becomes an empty text.
void CXmlResultsSerializer::writeInstrumentElements(CRecordXmlWriter& writer, const CInstrumentProperties* properties,
                                                    const QDateTime* normalizationDate)
{
    const int mhz = CUtils::getDecimalPlacesForUnit(CUnit::MHZ);
    const int mhzPerTesla = CUtils::getDecimalPlacesForUnit(CUnit::MHZ_TESLA);
    const QString dateFormat = QLatin1String(kDateFormat);
    writer.writeStartElement(V::kInstrument);
    writer.writeTextElement(V::kMuModel, properties->MUModel());
    writer.writeTextElement(V::kMuSerialNumber, properties->MUSerialNum());
    writer.writeTextElement(V::kMuCalibrationDate, properties->CalibrationDate().toString(dateFormat));
    writer.writeTextElement(V::kMuUniqId, properties->Id());
    writer.writeTextElement(V::kMuFwDescription, properties->MUDescription());
    writer.writeTextElement(V::kMuInterface, properties->MUInterfaceType());
    writer.writeTextElement(V::kPaModel, properties->PAModel());
    writer.writeTextElement(V::kPaSerialNumber, properties->PASerialNum());
    writer.writeTextElement(V::kPaDescription, properties->PADescription());
    const QDateTime paDate = normalizationDate ? *normalizationDate : properties->PANormDate();
    writer.writeTextElement(V::kPaNormalizationDate, paDate.toString(dateFormat));
    writer.writeAsciiTextElement(V::kFmin, fixedText(properties->FreqMin(), mhz));
    writer.writeAsciiTextElement(V::kFmax, fixedText(properties->FreqMax(), mhz));
    writer.writeAsciiTextElement(V::kGyromagneticFactor, fixedText(properties->GyroRatio(), mhzPerTesla));
    // Six decimals are fixed here and do not follow the decimals set for any unit.
    writer.writeAsciiTextElement(V::kPeriod, fixedText(properties->AcquisitionPeriod(), 6));
    // The instrument's own probe count. The channel count in the parameters element comes from the
    // first measurement instead, so the two may differ.
    writer.writeAsciiTextElement(V::kPaNbChannels, integerText(properties->ProbesCount()));
    writer.writeEndElement();
}

// Describes the channels by the first measurement. With an empty list or a null first entry the
// count is 0 and the channel list is empty; the loop below then never touches the null pointer.
void CXmlResultsSerializer::writeParameters(CRecordXmlWriter& writer, const CDataset* dataset)
{
    const CMeasurement* first = dataset->Measurements()->isEmpty() ? nullptr : dataset->Measurements()->first();
    const int probeCount = first ? first->probeResultCount() : 0;
    const CRangeParameters* range = dataset->RangeParameters();

    writer.writeStartElement(V::kParameters);
    writer.writeTextElement(V::kFieldUnit, CUtils::unitToText(CUnit::MHZ));
    writer.writeAsciiTextElement(V::kNbChannels, integerText(probeCount));
    writer.writeAsciiTextElement(V::kAveraging, integerText(range->Averaging()));
    writer.writeAsciiTextElement(V::kCentralFreq, fixedText(range->Fcentral(), m_Decimals.MHz));
    // The tolerance is in ppm but has always been written with the MHz decimals.
    writer.writeAsciiTextElement(V::kCentralFreqTol, fixedText(range->RelativeRange(), m_Decimals.MHz));
    writer.writeAsciiTextElement(V::kMinimalPeriod,
                                 fixedText(dataset->DurationParameters()->MinimalPeriod(), m_Decimals.Minutes));
    writer.writeAsciiTextElement(V::kNbMeasurementsDriftCalc,
                                 integerText(dataset->DriftParameters()->SlopeCalculationSamples()));
    QByteArray channels;
    for (int i = 0; i < probeCount; ++i)
    {
        // The separator goes before each entry but the first, so the list neither starts nor ends
        // with one.
        if (i > 0)
            channels.append(V::kChannelSeparator);
        CRecordNumberFormat::appendInteger(channels, first->probeResultValuesAt(i)->ProbeNumber);
    }
    writer.writeAsciiTextElement(V::kChannels, channels);
    if (isMappingScenario(dataset->Scenario()))
    {
        const CPositionsParameters* positions = dataset->PositionsParameters();
        writer.writeAsciiTextElement(V::kPositionsCount, integerText(positions->PositionsCount()));
        QByteArray increment;
        // Does not use the degree decimals that a measurement's angle gets, so the increment is
        // not rounded to them.
        CRecordNumberFormat::appendGeneral6(increment, positions->AngleIncrement());
        writer.writeAsciiTextElement(V::kAngleIncrement, increment);
        writer.writeAsciiTextElement(V::kRepeatFirstPosition, positions->RepeatFirstPosition() ? "1" : "0");
    }
    writer.writeEndElement();
}

// The columns must stay in the order in which writeMeasurement() joins its values: frequency,
// deviation, valid acquisitions, slope. The third is a plain count and has no units attribute.
void CXmlResultsSerializer::writeHeadings(CRecordXmlWriter& writer, bool withSlopes)
{
    const QString mhz = CUtils::unitToText(CUnit::MHZ);
    writer.writeStartElement(V::kHeadings);
    writer.writeStartElement(V::kCol);
    writer.writeAsciiAttribute(V::kColIndex, "1");
    writer.writeAttribute(V::kUnits, mhz);
    writer.writeCharacters(QString::fromLatin1(V::kFieldHeading).arg(mhz));
    writer.writeEndElement();
    writer.writeStartElement(V::kCol);
    writer.writeAsciiAttribute(V::kColIndex, "2");
    writer.writeAttribute(V::kUnits, CUtils::unitToText(CUnit::PPM));
    writer.writeCharacters(QString::fromLatin1(V::kStdDevHeading));
    writer.writeEndElement();
    writer.writeStartElement(V::kCol);
    writer.writeAsciiAttribute(V::kColIndex, "3");
    writer.writeCharacters(QString::fromLatin1(V::kNbValidHeading));
    writer.writeEndElement();
    if (withSlopes)
    {
        writer.writeStartElement(V::kCol);
        writer.writeAsciiAttribute(V::kColIndex, "4");
        writer.writeAttribute(V::kUnits, CUtils::unitToText(CUnit::PPM_HOUR));
        writer.writeCharacters(QString::fromLatin1(V::kSlopeHeading));
        writer.writeEndElement();
    }
    writer.writeEndElement();
}

void CXmlResultsSerializer::writeMeasurement(CRecordXmlWriter& writer, const CMeasurement* measurement, bool withSlopes)
{
    writer.writeStartElement(V::kMeasurement);
    writer.writeAsciiAttribute(V::kMeasurementIndex, integerText(measurement->Index()));
    QByteArray timestamp;
    // The timestamp is unsigned; through integerText() a value above the signed 64-bit range would
    // come out negative.
    CRecordNumberFormat::appendUnsigned(timestamp, measurement->Timestamp());
    writer.writeAsciiTextElement(V::kTimestamp, timestamp);
    // NaN marks a measurement without an angle, and the element is then left out. An angle of 0 is
    // written.
    if (!std::isnan(measurement->Angle()))
        writer.writeAsciiTextElement(V::kAngle, fixedText(measurement->Angle(), m_Decimals.Degrees));
    if (!measurement->Comment().isEmpty())
        writer.writeTextElement(V::kComment, measurement->Comment());

    writer.writeStartElement(V::kData);
    // The data lines are appended directly to this buffer. Until commitText() has run, nothing
    // else may go through the writer, or the text and the elements could get out of order.
    QByteArray& out = writer.beginAsciiText();
    // One append per line: the numbers go into a line buffer first.
    char line[4 * CRecordNumberFormat::kMaxLength];
    // One line per probe, in the order of the probe results. With 6 decimals for MHz and 3 for
    // ppm, a frequency of 42.5, a deviation of 0.12 and 16 valid acquisitions give
    // "42.500000;0.120;16", followed by the slope if there is one.
    for (const sProbeResultValues& probe : measurement->probeResultValues())
    {
        // Each write call returns the position behind its last character, where the next one goes
        // on; the line is not null-terminated, so its length is p - line.
        char* p = CRecordNumberFormat::writeFixed(line, probe.Frequency, m_Decimals.MHz);
        *p++ = ';';
        p = CRecordNumberFormat::writeFixed(p, probe.StdDev, m_Decimals.Ppm);
        *p++ = ';';
        p = CRecordNumberFormat::writeInteger(p, probe.NbValidAcquisitions);
        if (withSlopes)
        {
            *p++ = ';';
            p = CRecordNumberFormat::writeGeneral6(p, probe.Slope);
        }
        *p++ = '\n';
        out.append(line, static_cast<int>(p - line));
    }
    writer.commitText();
    writer.writeEndElement();
    writer.writeEndElement();
}

// Zero or a negative number means one thread per core; 1 keeps all formatting on the calling
// thread.
void CXmlResultsSerializer::setFormatThreads(int threads)
{
    m_FormatThreads = threads;
}

// The measurement elements in order. A long list is formatted in blocks on worker threads, each
// into a buffer of its own (writeMeasurement only reads the measurement and the decimals), and
// the blocks go to the writer in order as they are done.
void CXmlResultsSerializer::l_WriteMeasurements(CRecordXmlWriter& writer, const QVector<CMeasurement*>& measurements,
                                                bool withSlopes)
{
    const int threads = m_FormatThreads > 0 ? m_FormatThreads : QThread::idealThreadCount();
    // 4095 measurements are still written directly, 4096 go to the workers as four full blocks.
    if (measurements.size() < kParallelMeasurements || threads < 2)
    {
        for (const CMeasurement* measurement : measurements)
            writeMeasurement(writer, measurement, withSlopes);
        return;
    }
    // Probe results appended to a measurement's exposed vector become values here, on this
    // thread, before the workers read them.
    for (const CMeasurement* measurement : measurements)
        measurement->probeResultCount();

    // The block writers start at the depth of the main writer, so that their elements fit the
    // place where they are put in.
    const int depth = writer.depth();
    // Rounds up so that a partial last block counts: for 5000 measurements, 6023 / 1024 gives 5.
    const int blockCount = (measurements.size() + kBlockMeasurements - 1) / kBlockMeasurements;
    // Sized once and never resized, so each worker can fill its own entry without a lock. Declared
    // before the tasks, it is also destroyed after them.
    std::vector<QByteArray> blocks(static_cast<std::size_t>(blockCount));
    COrderedTasks tasks(
        blockCount, threads,
        [&](int k) {
            // For 5000 measurements, block 4 runs from 4096 up to but not including 5000, as the
            // end is cut from 5120 to the list size.
            const int first = k * kBlockMeasurements;
            const int last = std::min(first + kBlockMeasurements, static_cast<int>(measurements.size()));
            QBuffer buffer(&blocks[static_cast<std::size_t>(k)]);
            buffer.open(QIODevice::WriteOnly);
            CRecordXmlWriter blockWriter(&buffer, depth);
            for (int i = first; i < last; ++i)
                writeMeasurement(blockWriter, measurements.at(i), withSlopes);
        },
        threads * kBlocksAheadPerThread);
    for (int k = 0; k < blockCount; ++k)
    {
        QByteArray& block = blocks[static_cast<std::size_t>(k)];
        // Waiting for the blocks by rising number keeps the list order, whichever worker finishes
        // first.
        if (tasks.waitFor(k))
        {
            writer.writeFormattedElements(block);
        }
        else
        {
            // A block whose task failed (out of memory) is written here after all.
            const int last = std::min((k + 1) * kBlockMeasurements, static_cast<int>(measurements.size()));
            for (int i = k * kBlockMeasurements; i < last; ++i)
                writeMeasurement(writer, measurements.at(i), withSlopes);
        }
        // Frees the text as soon as it is written; otherwise the whole formatted list would pile
        // up in memory. It also drops whatever a failed task left behind.
        block = QByteArray();
    }
}

// Formats everything in memory first and inserts it with a single call, so a formatting failure
// leaves the file as it was. The decimals are loaded again because an append need not follow a
// serialize() on the same object.
bool CXmlResultsSerializer::l_InsertElements(CRecordFile* recordFile,
                                             const std::function<void(CRecordXmlWriter&)>& write)
{
    if (!recordFile)
        return false;
    l_LoadDecimals();
    QByteArray elements;
    {
        QBuffer buffer(&elements);
        buffer.open(QIODevice::WriteOnly);
        // Starts at the depth of a measurement element, since the text is inserted among the
        // measurements of an existing record.
        CRecordXmlWriter writer(&buffer, kMeasurementDepth);
        write(writer);
        if (!writer.flush())
            return false;
    }
    return recordFile->insert(elements);
}

// Writes the measurements from index first to the end: with ten in the list and first = 7, those
// at 7, 8 and 9. A negative first means the whole list. Entries must not be null, as
// writeMeasurement() dereferences them unchecked.
bool CXmlResultsSerializer::appendMeasurements(const QVector<CMeasurement*>& measurements, int first,
                                               CRecordFile* recordFile, bool withSlopes)
{
    return l_InsertElements(recordFile, [&](CRecordXmlWriter& writer) {
        for (int i = std::max(first, 0); i < measurements.size(); ++i)
            writeMeasurement(writer, measurements.at(i), withSlopes);
    });
}

bool CXmlResultsSerializer::appendMeasurement(const CMeasurement* measurement, CRecordFile* recordFile, bool withSlopes)
{
    if (!measurement)
        return false;
    return l_InsertElements(recordFile,
                            [&](CRecordXmlWriter& writer) { writeMeasurement(writer, measurement, withSlopes); });
}

// The error text is optional and is set only on failure; after a success it keeps its former
// content.
bool CXmlResultsSerializer::saveToFile(const CDataset* dataset, const QString& path, const QString& source,
                                       QString* error)
{
    auto fail = [error](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    // Checked before the file is opened, so a dataset with nothing to save does not touch the
    // path.
    if (!hasSomethingToWrite(dataset))
        return fail(QStringLiteral("No data to save"));
    CRecordFile recordFile(path);
    if (!recordFile.open())
        return fail(recordFile.errorString());
    const bool written = serialize(dataset, &recordFile, source);
    if (!written)
    {
        // The device's error text is copied before discard(), which may change the state of the
        // file. It serves only when the record file has no text of its own.
        const QString reported = recordFile.file()->errorString();
        recordFile.discard();
        return fail(recordFile.errorString().isEmpty() ? reported : recordFile.errorString());
    }
    // Closing can still fail after all elements were written, so success is reported only after
    // it.
    if (!recordFile.close())
        return fail(recordFile.errorString());
    return true;
}
