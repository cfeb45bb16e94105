/*
 * Turns a dataset into the tab-separated text export and puts it into a file. exportToFile runs
 * the whole save: it checks that there is data, asks before replacing a file, opens the record
 * file and then calls serialize. serialize writes the title and comment, then calls
 * writeMeasurement for each measurement, all through one text stream. The result counts as
 * exported only after the stream, the device and the closing of the record file have reported no
 * error.
 */
#include "CTxmResultsSerializer.h"

#include "CDataset.h"
#include "CMeasurement.h"
#include "CProbeResult.h"
#include "CRecordFile.h"
#include "CRecordNumberFormat.h"
#include "CXmlResultsSerializer.h"
#include "utils/CUnit.h"
#include "utils/CUtils.h"

#include <QFileDevice>
#include <QFileInfo>
#include <QIODevice>
#include <QLoggingCategory>
#include <QTextCodec>
#include <QTextStream>

#include <cmath>
#include <cstdint>

namespace {

Q_LOGGING_CATEGORY(lcTxm, "KVBGUI.Model.Results.CTxmResultsSerializer")

double zeroIfNan(double value)
{
    // An unset value is NaN. Zero keeps its column numeric and keeps NaN out of the products and
    // differences computed from it.
    return std::isnan(value) ? 0.0 : value;
}

// To the nearest integer, a half upwards; 64-bit, since a central frequency in 0.1 Hz passes
// 2^31 above 214.7 MHz. NaN and values beyond 64 bits give 0.
std::int64_t roundHalfUp(double value)
{
    // Adding 0.5 before floor sends halves upwards for both signs: 2.5 gives 3, and -2.5 gives -2.
    const double rounded = std::floor(value + 0.5);
    // 9223372036854775808.0 is 2^63, one more than the largest 64-bit integer. The test must come
    // before the cast, because casting a value out of range is undefined.
    if (!std::isfinite(rounded) || std::fabs(rounded) >= 9223372036854775808.0)
        return 0;
    return static_cast<std::int64_t>(rounded);
}

// The export's layout has one line for a comment: its line breaks (CR LF, LF or CR) become single
// blanks.
QString oneLine(const QString& comment)
{
    QString line = comment;
    // The pair goes first. Replaced singly, CR and LF would leave two blanks for one line break.
    line.replace(QLatin1String("\r\n"), QLatin1String(" "));
    line.replace(QLatin1Char('\r'), QLatin1Char(' '));
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return line;
}

QString rightAligned(const QString& text, int width)
{
    // Text longer than the width is not cut, so an oversized number stays complete and shifts the
    // rest of its row.
    return text.rightJustified(width, QLatin1Char(' '));
}

} // namespace

CTxmResultsSerializer::CTxmResultsSerializer() : lineEnd(QStringLiteral("\r\n"))
{
}

void CTxmResultsSerializer::setExportDate(const QDate& date)
{
    m_ExportDate = date;
}

void CTxmResultsSerializer::writeRepeated(QTextStream& stream, const QString& text, int count)
{
    for (int i = 0; i < count; ++i)
        stream << text;
    stream << lineEnd;
}

bool CTxmResultsSerializer::serialize(const CDataset* dataset, CRecordFile* recordFile, const QString& source)
{
    if (!CXmlResultsSerializer::hasSomethingToWrite(dataset) || !recordFile || !recordFile->file())
        return false;
    QIODevice* device = recordFile->file();
    QTextStream stream(device);
    // The codec must be set before the first text is written. The bytes of non-ASCII characters
    // therefore depend on the locale of the machine that exports.
    stream.setCodec(QTextCodec::codecForLocale());

    // The main unit's identification keeps the line feed of its reply: the title is one line.
    const QString title = QStringLiteral("%1 Multiple measurements file: %2 (%3)")
                              .arg(oneLine(dataset->InstrumentProperties()->MUDescription().trimmed()),
                                   QFileInfo(recordFile->path()).fileName(), source);
    stream << title << lineEnd;
    writeRepeated(stream, QStringLiteral("="), title.size());
    stream << oneLine(dataset->Comment()) << lineEnd;
    for (const CMeasurement* measurement : *dataset->Measurements())
        writeMeasurement(stream, dataset, measurement);
    // The stream buffers its text, so a write failure may show only after the flush. Status and
    // device error are therefore read afterwards.
    stream.flush();
    // A device that is no file, such as a memory buffer, gives null here, and the stream's status
    // alone decides.
    const auto* fileDevice = qobject_cast<const QFileDevice*>(device);
    return stream.status() == QTextStream::Ok && (!fileDevice || fileDevice->error() == QFileDevice::NoError);
}

void CTxmResultsSerializer::writeMeasurement(QTextStream& stream, const CDataset* dataset, const CMeasurement* measurement)
{
    const int mhz = CUtils::getDecimalPlacesForUnit(CUnit::MHZ);
    const int tesla = CUtils::getDecimalPlacesForUnit(CUnit::TESLA);
    const int ppm = CUtils::getDecimalPlacesForUnit(CUnit::PPM);
    // The header combines this day with the time of day from the measurement's own timestamp.
    const QDate today = m_ExportDate.isValid() ? m_ExportDate : QDate::currentDate();
    const CRangeParameters* range = dataset->RangeParameters();
    const CInstrumentProperties* instrument = dataset->InstrumentProperties();
    const std::vector<sProbeResultValues>& probes = measurement->probeResultValues();

    stream << lineEnd << lineEnd;
    const QString header = QStringLiteral("%1  %2 -> meas. %3/%4 measurement %5deg")
                               .arg(today.toString(QStringLiteral("dd.MM.yyyy")),
                                    CUtils::msecsToDateTime(measurement->Timestamp()).toString(QStringLiteral("hh:mm:ss")))
                               .arg(measurement->Index())
                               .arg(dataset->Measurements()->size())
                               .arg(CRecordNumberFormat::general6(measurement->Angle()));
    stream << header << lineEnd;
    if (!measurement->Comment().isEmpty())
        stream << oneLine(measurement->Comment()) << lineEnd;
    writeRepeated(stream, QStringLiteral("-"), header.size());
    stream << lineEnd;

    stream << "Measurement parameters (Pr/NCY/MCF/MDA/Period) :" << lineEnd;
    // MHz times 1e7 gives units of 0.1 Hz: 63.87 MHz is written as 638700000.
    stream << static_cast<int>(probes.size()) << '\t' << range->Averaging() << '\t'
           << QString::number(roundHalfUp(zeroIfNan(range->Fcentral()) * 1e7)) << '\t'
           << QString::number(roundHalfUp(zeroIfNan(range->RelativeRange()))) << '\t'
           << CRecordNumberFormat::general6(instrument->AcquisitionPeriod()) << lineEnd;

    // Both numbers are filled in by the getMaxFrequency and getMinFrequency calls below, so those
    // calls must precede the rows that print them.
    int maxProbe = 0;
    int minProbe = 0;
    const double mean = zeroIfNan(measurement->getMeanFrequency());
    const double maximum = zeroIfNan(measurement->getMaxFrequency(maxProbe));
    const double minimum = zeroIfNan(measurement->getMinFrequency(minProbe));
    stream << "Mean value:" << lineEnd;
    stream << CRecordNumberFormat::fixed(mean, mhz) << "\tMhz" << lineEnd;
    // The ratio is in MHz per tesla: 42.577 MHz at a ratio of 42.577 gives 1 T.
    stream << CRecordNumberFormat::fixed(mean / instrument->GyroRatio(), tesla) << "\tT" << lineEnd;
    stream << "Max value:\tat probe #:" << lineEnd;
    stream << CRecordNumberFormat::fixed(maximum, mhz) << '\t' << maxProbe << lineEnd;
    stream << "Min value:\tat probe #:" << lineEnd;
    stream << CRecordNumberFormat::fixed(minimum, mhz) << '\t' << minProbe << lineEnd;
    stream << "diff max-min:\tppm of mean value" << lineEnd;
    // The spread relative to the mean: 63.871 and 63.870 MHz differ by 0.001 MHz, which at a mean
    // of 63.87 MHz is about 15.7 ppm.
    stream << CRecordNumberFormat::fixed((maximum - minimum) * 1e6 / mean, ppm) << lineEnd;
    stream << lineEnd << lineEnd;
    stream << "\t      NMR f. [MHz]\t       RMS [Hz]\t   Valid cycles" << lineEnd;
    stream << lineEnd;
    for (const sProbeResultValues& probe : probes)
    {
        const double frequency = zeroIfNan(probe.Frequency);
        // ppm times MHz is Hz, since 1e-6 and 1e6 cancel: 0.05 ppm of 63.87 MHz is 3.19 Hz,
        // printed as 3.2.
        const double stdDevHz = zeroIfNan(probe.StdDev) * frequency;
        stream << rightAligned(QString::number(probe.ProbeNumber), 3) << '\t'
               << rightAligned(CRecordNumberFormat::fixed(frequency, 7), 13) << '\t'
               << rightAligned(CRecordNumberFormat::fixed(stdDevHz, 1), 13) << '\t'
               << rightAligned(QString::number(probe.NbValidAcquisitions), 13) << ' ' << lineEnd;
    }
}

CTxmResultsSerializer::eExportResult CTxmResultsSerializer::exportToFile(const CDataset* dataset,
                                                                         const QString& exportPath,
                                                                         const QString& source,
                                                                         const QDate& exportDate, QString* error)
{
    const auto fail = [error](const QString& reason) {
        if (error)
            *error = reason;
        return KFailed;
    };
    // Nothing to export fails before the user is asked about replacing the old file.
    if (!CXmlResultsSerializer::hasSomethingToWrite(dataset))
        return fail(QStringLiteral("No data to save"));
    // Decided before the record file is opened, so a refusal leaves the existing file as it was.
    if (QFileInfo::exists(exportPath) && !CUtils::confirmReplaceFile(exportPath))
        return KSkipped;
    CRecordFile recordFile(exportPath);
    if (!recordFile.open())
    {
        qCDebug(lcTxm) << "Error: Cannot create .txm file : " << exportPath;
        return fail(recordFile.errorString());
    }
    CTxmResultsSerializer serializer;
    serializer.setExportDate(exportDate);
    const bool written = serializer.serialize(dataset, &recordFile, source);
    if (!written)
    {
        // The device's own text is fetched before discard() and serves only when the record file
        // has no reason to give.
        const QString reported = recordFile.file()->errorString();
        recordFile.discard();
        return fail(recordFile.errorString().isEmpty() ? reported : recordFile.errorString());
    }
    // Closing can fail too, so success is reported only after it.
    if (!recordFile.close())
        return fail(recordFile.errorString());
    qCDebug(lcTxm) << "saveToFile, .txm file path:" << exportPath;
    return KExported;
}
