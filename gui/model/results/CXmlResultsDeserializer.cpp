/*
 * Reads an XML record into a dataset. deserialize first offers the bytes to the fast scanner; if
 * that declines, QXmlStreamReader walks the document through readDocument, readDataset and
 * readMeasurement down to one probe result per text line. The channel list gathered from the
 * parameters is what ties each line to a probe, so it has to precede the measurements. Wrong
 * content makes the read return false with a text in m_LastError. Broken XML instead ends the
 * reading: complete measurements stay, and lastReadWasDamaged tells the caller.
 */
#include "CXmlResultsDeserializer.h"

#include "CDataset.h"
#include "CMeasurement.h"
#include "CProbeResult.h"
#include "CRecordVocabulary.h"
#include "instrument/CInstrumentProperties.h"
#include "utils/CUtils.h"

#include <QIODevice>
#include <QTextCodec>
#include <QXmlStreamReader>

#include <algorithm>
#include <charconv>
#include <limits>
#include <typeinfo>

namespace {

using V = CRecordVocabulary;

constexpr char kDateFormat[] = "yyyy-MM-dd";

// Compares the local name, so a namespace prefix on the element makes no difference.
bool isName(const QXmlStreamReader& reader, const char* name)
{
    return reader.name() == QLatin1String(name);
}

bool isSpace(QChar c)
{
    // Just the four white space characters of XML. QChar::isSpace would also accept others, such
    // as the no-break space, which isSpaceByte could not match in the byte form.
    const ushort u = c.unicode();
    return u == ' ' || u == '\t' || u == '\n' || u == '\r';
}

// The ASCII characters of a number, trimmed, into buffer; false when it does not fit or holds
// anything outside ASCII.
bool toAscii(QStringView text, char* buffer, int capacity, int& length)
{
    int begin = 0;
    int end = static_cast<int>(text.size());
    while (begin < end && isSpace(text[begin]))
        ++begin;
    while (end > begin && isSpace(text[end - 1]))
        --end;
    length = end - begin;
    // Blank text is refused like text that is too long, so an empty element is no number rather
    // than a zero.
    if (length <= 0 || length > capacity)
        return false;
    for (int i = 0; i < length; ++i)
    {
        const ushort u = text[begin + i].unicode();
        // Tested before the cast to char, which would keep the low byte only: U+0131 would turn
        // into 0x31, the digit 1.
        if (u >= 0x80)
            return false;
        buffer[i] = static_cast<char>(u);
    }
    return true;
}

bool isSpaceByte(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The number in [first, last): trimmed, at most 64 characters, ASCII only, an optional leading
// "+", then the whole rest taken by from_chars.
template <typename T>
bool parseBytes(const char* first, const char* last, T& value)
{
    while (first < last && isSpaceByte(*first))
        ++first;
    while (last > first && isSpaceByte(last[-1]))
        --last;
    // The limit of 64 equals the buffer in parseWith, so text and byte input accept the same
    // lengths.
    if (first == last || last - first > 64)
        return false;
    for (const char* p = first; p < last; ++p)
        if (static_cast<unsigned char>(*p) >= 0x80)
            return false;
    // from_chars takes no plus sign itself. After skipping it the range may be empty, so a lone
    // "+" is refused by the next test.
    if (*first == '+')
        ++first;
    if (first == last)
        return false;
    // Parsed into a local first, so the caller's value stays unchanged on every failure.
    T parsed{};
    const auto result = std::from_chars(first, last, parsed);
    // Both tests are needed: "12abc" parses as 12 but stops before the end, and "1e999" is
    // consumed whole but is out of range. For double, "nan" and "inf" are accepted. from_chars
    // ignores the locale, so the decimal separator is a point everywhere.
    if (result.ec != std::errc() || result.ptr != last)
        return false;
    value = parsed;
    return true;
}

template <typename T>
bool parseWith(QStringView text, T& value)
{
    char buffer[64];
    int length = 0;
    if (!toAscii(text, buffer, static_cast<int>(sizeof buffer), length))
        return false;
    // Both kinds of input end in the same parser, so a number gets the same value whether it comes
    // as UTF-16 text or as raw bytes.
    return parseBytes(buffer, buffer + length, value);
}

// Whether QXmlStreamReader decodes the document as UTF-8: no UTF-16 or UTF-32 form at its start
// (the forms it detects) and no other encoding declared.
bool isUtf8Document(const QByteArray& bytes)
{
    if (bytes.size() >= 4)
    {
        const auto b0 = static_cast<unsigned char>(bytes.at(0));
        const auto b1 = static_cast<unsigned char>(bytes.at(1));
        // FE FF, FF FE (byte order marks, also of UTF-32), 3C 00 and 00 3C ("<" in UTF-16 or
        // UTF-32), 00 00 FE FF and 00 00 00 3C (UTF-32 big-endian).
        if ((b0 == 0xFE && b1 == 0xFF) || (b0 == 0xFF && b1 == 0xFE) || (b0 == 0x3C && b1 == 0x00)
            || (b0 == 0x00 && b1 == 0x3C) || (b0 == 0x00 && b1 == 0x00))
            return false;
    }
    // A UTF-8 byte order mark is stepped over, so that the declaration is looked for right behind
    // it.
    int at = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    // Without a declaration XML defaults to UTF-8.
    if (bytes.mid(at, 5) != "<?xml")
        return true;
    const int declarationEnd = bytes.indexOf("?>", at);
    // If the closing "?>" is missing, the length -1 takes everything up to the end of the bytes.
    const QByteArray declaration = bytes.mid(at, declarationEnd < 0 ? -1 : declarationEnd - at);
    at = declaration.indexOf("encoding");
    if (at < 0)
        return true;
    // 8 is the length of "encoding". The loop then passes the equals sign and any blanks, to stop
    // at the opening quote.
    at += 8;
    while (at < declaration.size() && (declaration.at(at) == ' ' || declaration.at(at) == '=' || declaration.at(at) == '\t'
                                       || declaration.at(at) == '\r' || declaration.at(at) == '\n'))
        ++at;
    if (at >= declaration.size() || (declaration.at(at) != '"' && declaration.at(at) != '\''))
        return true;
    // The value ends at the same kind of quote that opened it, single or double.
    const int valueEnd = declaration.indexOf(declaration.at(at), at + 1);
    const QByteArray name = declaration.mid(at + 1, valueEnd < 0 ? -1 : valueEnd - at - 1);
    const QTextCodec* codec = QTextCodec::codecForName(name);
    // 106 is the registered MIB number of UTF-8, so aliases of the name match as well. An unknown
    // name gives no codec and counts as not UTF-8.
    return codec && codec->mibEnum() == 106;
}

// The bytes the stream reader is given. QXmlStreamReader drops all it decoded in one piece once
// it meets a byte that is no UTF-8 (everything before it too); a UTF-8 document is therefore cut
// before that byte, and reading stops there as at any other syntax error: what was complete
// before it counts, and what follows the root element is not read, as by the scanner.
QByteArray readableBytes(const QByteArray& bytes)
{
    // The length check below makes sense for UTF-8 only; other encodings go to the stream reader
    // unchanged.
    if (!isUtf8Document(bytes))
        return bytes;
    const int length = CRecordScanner::wellFormedUtf8Length(bytes);
    // With the first bad byte at offset 700 of 1000, the reader gets the first 700 bytes and then
    // meets an early end of the document.
    return length == bytes.size() ? bytes : bytes.left(length);
}

} // namespace

CXmlResultsDeserializer::CXmlResultsDeserializer() = default;

CXmlResultsDeserializer::~CXmlResultsDeserializer() = default;

QString CXmlResultsDeserializer::lastError() const
{
    // Set when content was refused, and cleared at the start of each deserialize. A damaged but
    // accepted read leaves it empty, so a caller has to ask lastReadWasDamaged as well.
    return m_LastError;
}

bool CXmlResultsDeserializer::lastReadWasDamaged() const
{
    return m_LastReadWasDamaged;
}

bool CXmlResultsDeserializer::parseDouble(QStringView text, double& value)
{
    return parseWith(text, value);
}

bool CXmlResultsDeserializer::parseInteger(QStringView text, qint64& value)
{
    long long parsed = 0;
    if (!parseWith(text, parsed))
        return false;
    value = parsed;
    return true;
}

bool CXmlResultsDeserializer::parseUnsigned(QStringView text, quint64& value)
{
    unsigned long long parsed = 0;
    // from_chars takes no sign for unsigned types, so "-1" is refused as it should be.
    if (!parseWith(text, parsed))
        return false;
    value = parsed;
    return true;
}

bool CXmlResultsDeserializer::parseDouble(const char* first, const char* last, double& value)
{
    return parseBytes(first, last, value);
}

bool CXmlResultsDeserializer::parseInteger(const char* first, const char* last, qint64& value)
{
    long long parsed = 0;
    if (!parseBytes(first, last, parsed))
        return false;
    value = parsed;
    return true;
}

bool CXmlResultsDeserializer::parseUnsigned(const char* first, const char* last, quint64& value)
{
    unsigned long long parsed = 0;
    if (!parseBytes(first, last, parsed))
        return false;
    value = parsed;
    return true;
}

double CXmlResultsDeserializer::toDouble(const char* first, const char* last)
{
    double value = 0.0;
    // Unreadable text gives 0.0 and not NaN. A caller that must tell a bad number from a real zero
    // has to use parseDouble.
    return parseDouble(first, last, value) ? value : 0.0;
}

int CXmlResultsDeserializer::toInt(const char* first, const char* last)
{
    qint64 value = 0;
    // The range is checked before narrowing: "3000000000" fits 64 bits but not an int, and gives 0
    // instead of a wrapped number. "3.5" gives 0 too, because the parser stops at the point.
    if (!parseInteger(first, last, value) || value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return 0;
    return static_cast<int>(value);
}

double CXmlResultsDeserializer::toDouble(QStringView text)
{
    double value = 0.0;
    return parseDouble(text, value) ? value : 0.0;
}

int CXmlResultsDeserializer::toInt(QStringView text)
{
    qint64 value = 0;
    if (!parseInteger(text, value) || value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return 0;
    return static_cast<int>(value);
}

void CXmlResultsDeserializer::setFastPathEnabled(bool enabled)
{
    m_FastPathEnabled = enabled;
}

void CXmlResultsDeserializer::setScannerThreads(int threads, int chunkBytes)
{
    // Only stored here and passed to CRecordScanner::read by the next deserialize.
    m_ScannerThreads = threads;
    m_ScannerChunkBytes = chunkBytes;
}

bool CXmlResultsDeserializer::lastReadWasFast() const
{
    return m_LastReadWasFast;
}

bool CXmlResultsDeserializer::scannerForm(CRecordScanner::eForm& form) const
{
    // The test is for the exact type. A subclass may override readMeasurement, which the scanner
    // would bypass, so it takes the stream reader unless it overrides this method to name a form,
    // as CXmlMappingResultsDeserializer does.
    if (typeid(*this) != typeid(CXmlResultsDeserializer))
        return false;
    form = CRecordScanner::eForm::Measurement;
    return true;
}

bool CXmlResultsDeserializer::deserialize(QIODevice* device, CDataset* dataset)
{
    // Reset before anything else, so that the three queries describe this read and not an earlier
    // one.
    m_LastError.clear();
    m_LastReadWasFast = false;
    m_LastReadWasDamaged = false;
    // The whole file first: the scanner reads it so, and the stream reader is given it in one
    // piece, so that what it reads does not depend on the blocks the device hands out.
    const QByteArray bytes = device->readAll();
    CRecordScanner::eForm form = CRecordScanner::eForm::Measurement;
    // The order of the conditions matters: form is meaningful only once scannerForm has returned
    // true. When the scanner returns false, the same dataset goes to the stream reader, so the
    // scanner must not leave measurements in it, or they would appear twice.
    if (m_FastPathEnabled && scannerForm(form) && CRecordScanner::read(bytes, form, dataset, m_ScannerThreads, m_ScannerChunkBytes))
    {
        m_LastReadWasFast = true;
        return true;
    }
    QXmlStreamReader reader(readableBytes(bytes));
    // Set again by readDocument once the root element is accepted; it separates a damaged record
    // from input that holds no record.
    m_RootRead = false;
    if (!readDocument(reader, dataset))
        return false;
    // readDocument returns at the root's end tag, so an error seen by then lies inside the
    // record; one before any element (an empty file, bytes without markup) is not a record at all.
    m_LastReadWasDamaged = m_RootRead && reader.hasError();
    return true;
}

bool CXmlResultsDeserializer::readDocument(QXmlStreamReader& reader, CDataset* dataset)
{
    // Input without any element is no failure here: the dataset stays as it was given, and the
    // read counts neither as refused nor as damaged.
    if (!reader.readNextStartElement())
        return true;
    // The version is compared as text, so "1" or "1.00" is refused as well. Nothing has been
    // written to the dataset at this point.
    if (!isName(reader, V::kRecordRoot) || reader.attributes().value(QLatin1String(V::kVer)) != QLatin1String("1.0"))
    {
        m_LastError = QStringLiteral("The file is not a valid Vorquell XML record file (read v%1, supported v1.0)")
                          .arg(reader.attributes().value(QLatin1String(V::kVer)).toString());
        return false;
    }
    m_RootRead = true;
    // readNextStartElement returns false at the parent's end tag or on an error. Each child must
    // therefore be read to its end or skipped; otherwise the loop would go on among the child's
    // own children. The same holds for the nested loops below.
    while (reader.readNextStartElement())
    {
        if (isName(reader, V::kHeader))
        {
            while (reader.readNextStartElement())
            {
                // readElementText raises a reader error when it finds a child element inside,
                // which ends the reading like any other syntax error.
                if (isName(reader, V::kDateTime8601))
                    dataset->setMeasurementDate(reader.readElementText());
                else
                    reader.skipCurrentElement();
            }
        }
        else if (isName(reader, V::kBody)
                 && reader.attributes().value(QLatin1String(V::kType)) == QLatin1String(V::kRecordBodyType))
        {
            // A body of another type is skipped further down, but one of the right type with an
            // unknown version refuses the whole file.
            const QString version = reader.attributes().value(QLatin1String(V::kVer)).toString();
            if (version != QLatin1String("1.0") && version != QLatin1String("1.1"))
            {
                m_LastError = QStringLiteral("The Vorquell XML record file body is not supported. "
                                             "(read body v%1, supported v1.0 or 1.1).")
                                  .arg(version);
                return false;
            }
            while (reader.readNextStartElement())
            {
                if (isName(reader, V::kDataset))
                {
                    if (!readDataset(reader, dataset))
                        return false;
                }
                else if (isName(reader, V::kInstrument))
                {
                    readInstrument(reader, dataset->InstrumentProperties());
                }
                else
                {
                    reader.skipCurrentElement();
                }
            }
            CInstrumentProperties* properties = dataset->InstrumentProperties();
            // Done after the loop, because dataset and instrument may come in either order. If the
            // instrument gives no usable count, the highest channel number stands in: channels 1
            // to 24 give 24.
            if (properties->ProbesCount() <= 1)
                properties->setProbesCount(dataset->ProbeParameters()->MaxProbeId());
        }
        else
        {
            reader.skipCurrentElement();
        }
    }
    return true;
}

bool CXmlResultsDeserializer::readDataset(QXmlStreamReader& reader, CDataset* dataset)
{
    // Taken before the loop, since the reader's attributes belong to its current element and
    // change as it moves on.
    const QXmlStreamAttributes attributes = reader.attributes();
    const QStringRef type = attributes.value(QLatin1String(V::kType));
    if (!isName(reader, V::kDataset)
        || (type != QLatin1String(V::kMeasurementDatasetType) && type != QLatin1String(V::kMappingDatasetType))
        || attributes.value(QLatin1String(V::kVer)) != QLatin1String("1.0"))
    {
        m_LastError = QStringLiteral("The file does not contain a ") + QLatin1String(V::kDataset)
                      + QStringLiteral(" of type ") + QLatin1String(V::kMeasurementDatasetType)
                      + QStringLiteral(" version 1.0");
        return false;
    }
    dataset->setScenario(attributes.value(QLatin1String(V::kScenario)).toString());
    // readMeasurement uses this to decide whether a measurement without a data element is an
    // error.
    m_MeasurementDataset = type == QLatin1String(V::kMeasurementDatasetType);
    // Filled by readParameters and handed to every measurement of this dataset. Its order is the
    // order of the probe lines.
    QVector<int> channels;
    while (reader.readNextStartElement())
    {
        if (isName(reader, V::kMeasurements))
        {
            while (reader.readNextStartElement())
            {
                if (!isName(reader, V::kMeasurement))
                {
                    reader.skipCurrentElement();
                    continue;
                }
                // Checked at each measurement, so a record with an empty measurement list passes
                // without channels.
                if (channels.isEmpty())
                {
                    m_LastError = QStringLiteral("The channel list must appear before any measurement");
                    return false;
                }
                // Owned here until appendMeasurement takes it; both early exits below must
                // therefore destroy it.
                auto* measurement = new CMeasurement();
                if (!readMeasurement(reader, measurement, channels))
                {
                    CDataset::destroyMeasurement(measurement);
                    return false;
                }
                // Cut off before its end tag: incomplete, left out.
                if (reader.hasError())
                {
                    CDataset::destroyMeasurement(measurement);
                    // Leaves the inner loop only. The duration values below are still computed
                    // from the measurements kept, and the outer loop then ends because the reader
                    // is in error.
                    break;
                }
                dataset->appendMeasurement(measurement);
            }
            // Count and elapsed time depend on all measurements, so they are set after the last
            // one.
            CDurationParameters* duration = dataset->DurationParameters();
            duration->setMeasurementCount(dataset->Measurements()->size());
            duration->setMeasurementDuration(dataset->getElapsedHours());
        }
        else if (isName(reader, V::kComment))
        {
            dataset->setComment(reader.readElementText());
        }
        else if (isName(reader, V::kFieldUnit))
        {
            // The unit may also stand among the parameters; whichever comes later in the file
            // wins.
            dataset->setFieldUnit(CUtils::textToUnit(reader.readElementText()));
        }
        else if (isName(reader, V::kParameters))
        {
            readParameters(reader, dataset, channels);
        }
        else
        {
            reader.skipCurrentElement();
        }
    }
    return true;
}

void CXmlResultsDeserializer::readParameters(QXmlStreamReader& reader, CDataset* dataset, QVector<int>& channels)
{
    while (reader.readNextStartElement())
    {
        if (isParameterName(reader.name()))
        {
            // The name is copied because readElementText moves the reader on, and reader.name()
            // would then no longer refer to this element's start.
            const QString name = reader.name().toString();
            applyParameter(dataset, name, reader.readElementText(), channels);
        }
        else
        {
            reader.skipCurrentElement();
        }
    }
    // Run once after the last parameter, because the derived limits need values that may come in
    // any order.
    finishParameters(dataset);
}

bool CXmlResultsDeserializer::isParameterName(QStringView name)
{
    // This list and the branches of applyParameter must agree. A name missing here is skipped
    // before it gets there, and a name without a branch has its text read and dropped.
    for (const char* known : {V::kFieldUnit, V::kAveraging, V::kCentralFreq, V::kCentralFreqTol, V::kMinimalPeriod,
                              V::kNbMeasurementsDriftCalc, V::kChannels, V::kPositionsCount, V::kAngleIncrement,
                              V::kRepeatFirstPosition})
        if (name == QLatin1String(known))
            return true;
    return false;
}

void CXmlResultsDeserializer::applyParameter(CDataset* dataset, QStringView name, const QString& text,
                                             QVector<int>& channels)
{
    CRangeParameters* range = dataset->RangeParameters();
    CPositionsParameters* positions = dataset->PositionsParameters();
    CProbeParameters* probes = dataset->ProbeParameters();
    if (name == QLatin1String(V::kFieldUnit))
    {
        dataset->setFieldUnit(CUtils::textToUnit(text));
    }
    else if (name == QLatin1String(V::kAveraging))
    {
        range->setAveraging(toInt(text));
    }
    else if (name == QLatin1String(V::kCentralFreq))
    {
        range->setFcentral(toDouble(text));
    }
    else if (name == QLatin1String(V::kCentralFreqTol))
    {
        range->setRelativeRange(toDouble(text));
    }
    else if (name == QLatin1String(V::kMinimalPeriod))
    {
        dataset->DurationParameters()->setMinimalPeriod(toDouble(text));
    }
    else if (name == QLatin1String(V::kNbMeasurementsDriftCalc))
    {
        dataset->DriftParameters()->setSlopeCalculationSamples(toInt(text));
    }
    else if (name == QLatin1String(V::kChannels))
    {
        // Appends to what is already there, so the settings below are computed from the whole list
        // and not from this text alone.
        appendChannels(text, channels);
        if (channels.size() >= 2)
        {
            probes->setUseProbeArray(true);
            // The highest number and the count differ when channels are left out: "1 2 5" gives a
            // highest probe of 5 and a count of 3.
            probes->setMaxProbeId(*std::max_element(channels.cbegin(), channels.cend()));
            probes->setMeasProbesCount(channels.size());
        }
        else if (channels.size() == 1)
        {
            // A single channel means no array: "7" selects probe 7, sets 7 as the highest number
            // and 1 as the count.
            probes->setUseProbeArray(false);
            probes->setSelectedProbeNumber(channels.first());
            probes->setMaxProbeId(channels.first());
            probes->setMeasProbesCount(1);
        }
    }
    else if (name == QLatin1String(V::kPositionsCount))
    {
        positions->setPositionsCount(toInt(text));
    }
    else if (name == QLatin1String(V::kAngleIncrement))
    {
        positions->setAngleIncrement(toDouble(text));
    }
    else if (name == QLatin1String(V::kRepeatFirstPosition))
    {
        // Any integer other than zero means yes. Unreadable text becomes 0 and so means no.
        positions->setRepeatFirstPosition(toInt(text) != 0);
    }
}

// Two blanks in "1  3" give the channels 1, 0 and 3, and each measurement then needs three probe
// lines. An empty text gives one channel 0, so the list is not empty afterwards.
void CXmlResultsDeserializer::appendChannels(const QString& text, QVector<int>& channels)
{
    // Split at every single blank, empty parts kept (they count as channel 0).
    for (const QStringRef& part : text.splitRef(QLatin1String(V::kChannelSeparator)))
        channels.append(toInt(part));
}

void CXmlResultsDeserializer::finishParameters(CDataset* dataset)
{
    CDurationParameters* duration = dataset->DurationParameters();
    // These two modes are not among the parameters read, so a loaded dataset gets them switched
    // off explicitly.
    duration->setStepByStepMode(false);
    duration->setStopCondition(false);
    // Needs the central frequency and the tolerance, and so has to follow applyParameter for both.
    dataset->RangeParameters()->computeFminFmax();
}

void CXmlResultsDeserializer::readInstrument(QXmlStreamReader& reader, CInstrumentProperties* properties)
{
    while (reader.readNextStartElement())
    {
        if (isInstrumentName(reader.name()))
        {
            const QString name = reader.name().toString();
            // Takes plain text instead of the reader, so the values can be applied without an XML
            // stream.
            applyInstrument(properties, name, reader.readElementText());
        }
        else
        {
            reader.skipCurrentElement();
        }
    }
}

bool CXmlResultsDeserializer::isInstrumentName(QStringView name)
{
    // Keep in step with applyInstrument: a name has an effect only if it stands in both places.
    for (const char* known : {V::kMuModel, V::kMuSerialNumber, V::kMuCalibrationDate, V::kMuUniqId, V::kMuFwDescription,
                              V::kMuInterface, V::kPaModel, V::kPaSerialNumber, V::kPaDescription,
                              V::kPaNormalizationDate, V::kFmin, V::kFmax, V::kGyromagneticFactor, V::kPeriod,
                              V::kPaNbChannels})
        if (name == QLatin1String(known))
            return true;
    return false;
}

void CXmlResultsDeserializer::applyInstrument(CInstrumentProperties* properties, QStringView name, const QString& text)
{
    // The format has no time part, so a date is read as midnight, and text with anything after the
    // day does not match. Text that does not match gives an invalid QDateTime, which is handed to
    // the setter as it is.
    const QString dateFormat = QLatin1String(kDateFormat);
    if (name == QLatin1String(V::kMuModel))
        properties->setMUModel(text);
    else if (name == QLatin1String(V::kMuSerialNumber))
        properties->setMUSerialNum(text);
    else if (name == QLatin1String(V::kMuCalibrationDate))
        properties->setCalibrationDate(QDateTime::fromString(text, dateFormat));
    else if (name == QLatin1String(V::kMuUniqId))
        properties->setId(text);
    else if (name == QLatin1String(V::kMuFwDescription))
        properties->setMUDescription(text);
    else if (name == QLatin1String(V::kMuInterface))
        properties->setMUInterfaceType(text);
    else if (name == QLatin1String(V::kPaModel))
        properties->setPAModel(text);
    else if (name == QLatin1String(V::kPaSerialNumber))
        properties->setPASerialNum(text);
    else if (name == QLatin1String(V::kPaDescription))
        properties->setPADescription(text);
    else if (name == QLatin1String(V::kPaNormalizationDate))
        properties->setPANormDate(QDateTime::fromString(text, dateFormat));
    else if (name == QLatin1String(V::kFmin))
        properties->setFreqMin(toDouble(text));
    else if (name == QLatin1String(V::kFmax))
        properties->setFreqMax(toDouble(text));
    else if (name == QLatin1String(V::kGyromagneticFactor))
        properties->setGyroRatio(toDouble(text));
    else if (name == QLatin1String(V::kPeriod))
        properties->setAcquisitionPeriod(toDouble(text));
    else if (name == QLatin1String(V::kPaNbChannels))
        properties->setProbesCount(toInt(text));
}

bool CXmlResultsDeserializer::readTimestamp(QXmlStreamReader& reader, CMeasurement* measurement)
{
    const QString text = reader.readElementText();
    // A file cut inside the element: the measurement is left out by the caller.
    if (reader.hasError())
        return true;
    quint64 timestamp = 0;
    // Unlike the other numbers of a measurement, which fall back to 0, an unreadable timestamp
    // refuses the file.
    if (!parseUnsigned(text, timestamp))
    {
        m_LastError = QStringLiteral("Failed to read timestamp '") + text + QStringLiteral("' from '")
                      + QLatin1String(V::kTimestamp) + QStringLiteral("' element");
        return false;
    }
    measurement->setTimestamp(timestamp);
    return true;
}

bool CXmlResultsDeserializer::readMeasurement(QXmlStreamReader& reader, CMeasurement* measurement,
                                              const QVector<int>& channels)
{
    const QString channelListError = QStringLiteral("The channel list must be the same length as the number of "
                                                    "probe results in each measurement");
    // Read first, because the attributes are those of the measurement's start tag and are gone
    // once the loop reaches a child.
    measurement->setIndex(toInt(reader.attributes().value(QLatin1String(V::kMeasurementIndex))));
    // Exactly one data element in a measurement dataset: without one, or with a second, the probe
    // results would not match the channel list. (The measurements of a mapping dataset have none;
    // such a file is refused by its scenario.)
    bool hasData = false;
    while (reader.readNextStartElement())
    {
        if (isName(reader, V::kTimestamp))
        {
            if (!readTimestamp(reader, measurement))
                return false;
        }
        else if (isName(reader, V::kAngle))
        {
            measurement->setAngle(toDouble(reader.readElementText()));
        }
        else if (isName(reader, V::kComment))
        {
            measurement->setComment(reader.readElementText());
        }
        else if (isName(reader, V::kData))
        {
            if (hasData)
            {
                m_LastError = channelListError;
                return false;
            }
            hasData = true;
            const QString text = reader.readElementText();
            // Must come before the lines are counted: text cut short would have too few lines and
            // be reported as a channel list error instead of a damaged file.
            if (reader.hasError())
                return true;
            // Lines at line feeds, empty lines dropped.
            QVector<QStringView> lines;
            lines.reserve(channels.size());
            // The lines are views into text, not copies, so text has to stay alive and unchanged
            // until the last readProbeResult call.
            const QStringView all(text);
            int start = 0;
            // Runs one position past the end, so that a last line without a line feed is closed
            // too. For "a", two line feeds and "b", the views are "a" and "b"; the empty line
            // between them adds nothing. CR LF needs no care, since XML parsing turns it into LF.
            for (int i = 0; i <= all.size(); ++i)
            {
                if (i == all.size() || all[i] == QLatin1Char('\n'))
                {
                    if (i > start)
                        lines.append(all.mid(start, i - start));
                    start = i + 1;
                }
            }
            // Line i belongs to channel i, so the sizes must match before the loop below indexes
            // both.
            if (lines.size() != channels.size())
            {
                m_LastError = channelListError;
                return false;
            }
            for (int i = 0; i < lines.size(); ++i)
            {
                auto* probe = new CProbeResult();
                // Added before it is filled, so its values go to the measurement's slot, and after
                // a refused line readDataset disposes of it together with the measurement.
                measurement->addProbeResult(probe);
                if (!readProbeResult(lines.at(i), channels.at(i), probe))
                    return false;
            }
        }
        else
        {
            reader.skipCurrentElement();
        }
    }
    // Cut off before its end tag: left out by the caller, whatever it lacks.
    if (!hasData && m_MeasurementDataset && !reader.hasError())
    {
        m_LastError = channelListError;
        return false;
    }
    return true;
}

bool CXmlResultsDeserializer::readProbeResult(QStringView line, int probeNumber, CProbeResult* probeResult)
{
    probeResult->setProbeNumber(probeNumber);
    // Fields at ";", empty fields dropped.
    QStringView fields[4];
    // Runs from 0 to 4 for the fields stored; 5 stands for too many.
    int count = 0;
    int start = 0;
    for (int i = 0; i <= line.size(); ++i)
    {
        if (i == line.size() || line[i] == QLatin1Char(';'))
        {
            if (i > start)
            {
                if (count == 4)
                {
                    // A fifth field is counted but not stored, as the array holds four. The scan
                    // can stop, since the line is refused in any case.
                    count = 5;
                    break;
                }
                fields[count++] = line.mid(start, i - start);
            }
            start = i + 1;
        }
    }
    // Empty fields do not count and later ones move up: "63.87;0.05;;12" has three fields, and 12
    // becomes the number of valid acquisitions.
    if (count < 3 || count > 4)
    {
        m_LastError = QStringLiteral("A probe result ('") + QLatin1String(V::kData)
                      + QStringLiteral("' element) must contain at least 3 and at most 4 fields");
        return false;
    }
    // Only the number of fields can refuse a line; a field that is no number is stored as 0.
    probeResult->setFrequency(toDouble(fields[0]));
    probeResult->setStdDev(toDouble(fields[1]));
    probeResult->setNbValidAcquisitions(toInt(fields[2]));
    // With three fields the slope is not touched, so it stays unset instead of becoming 0.
    if (count == 4)
        probeResult->setSlope(toDouble(fields[3]));
    return true;
}
