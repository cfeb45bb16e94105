/*
 * Writes a normalization report as XML in a single pass. saveToFile() looks after the file: it
 * opens it, has serializeNormalization() write the content, then closes it on success or discards
 * it on failure. serializeNormalization() puts out header, instrument, parameters, headings and
 * probe lines in a fixed order through one CRecordXmlWriter, and leaves opening and closing the
 * file to its caller. The methods share no state in the object; the writer is handed from one to
 * the next.
 */
#include "CServiceFilesSerializer.h"

#include "CNormProbeResult.h"
#include "CRecordFile.h"
#include "CRecordNumberFormat.h"
#include "CRecordVocabulary.h"
#include "CRecordXmlWriter.h"
#include "CXmlResultsSerializer.h"
#include "parameters/CRangeParameters.h"
#include "parameters/CReferenceParameters.h"
#include "utils/CUnit.h"
#include "utils/CUtils.h"

#include <QDateTime>
#include <QIODevice>

namespace {

using V = CRecordVocabulary;

// The unit only selects the number of decimals. The value is not converted, so it must already be
// in the intended unit.
QByteArray fixedText(double value, int unit)
{
    QByteArray text;
    CRecordNumberFormat::appendFixed(text, value, CUtils::getDecimalPlacesForUnit(unit));
    return text;
}

} // namespace

CServiceFilesSerializer::CServiceFilesSerializer(QObject* parent) : QObject(parent)
{
}

bool CServiceFilesSerializer::serializeNormalization(const QVector<CNormProbeResult*>& results,
                                                     CRecordFile* recordFile, const CInstrumentProperties* instrument,
                                                     const CReferenceParameters* reference,
                                                     const CRangeParameters* range, const QString& source,
                                                     const QString& comment)
{
    // These checks come before the writer exists, so a false from here means that no part of the
    // report was written.
    if (results.isEmpty() || !recordFile || !recordFile->file() || !instrument || !reference || !range)
        return false;
    const QString mhz = CUtils::unitToText(CUnit::MHZ);
    CRecordXmlWriter writer(recordFile->file());
    writer.writeStartDocument();
    writer.writeStartElement(V::kServiceFileRoot);
    writer.writeAsciiAttribute(V::kVer, "1.0");
    CXmlResultsSerializer::writeHeader(writer, source, V::kNormalizationDescription);
    writer.writeStartElement(V::kBody);
    writer.writeAsciiAttribute(V::kType, V::kNormalizationBodyType);
    writer.writeAsciiAttribute(V::kVer, "1.1");
    writeInstrument(writer, instrument);

    writer.writeStartElement(V::kParameters);
    writer.writeTextElement(V::kFieldUnit, mhz);
    QByteArray averaging;
    CRecordNumberFormat::appendInteger(averaging, range->Averaging());
    writer.writeAsciiTextElement(V::kAveraging, averaging);
    writer.writeAsciiTextElement(V::kCentralFreq, fixedText(range->Fcentral(), CUnit::MHZ));
    // In ppm, written with the MHz decimals as in the record file.
    writer.writeAsciiTextElement(V::kCentralFreqTol, fixedText(range->RelativeRange(), CUnit::MHZ));
    writer.writeTextElement(V::kComment, comment);
    writer.writeAsciiTextElement(V::kUsePaAverage, reference->UsePAAverage() ? "1" : "0");
    // This element carries an attribute, for which writeAsciiTextElement() has no parameter, so
    // its parts are written one by one. The attribute has to precede beginAsciiText(), which ends
    // the start tag.
    writer.writeStartElement(V::kReference);
    writer.writeAttribute(V::kUnits, mhz);
    writer.beginAsciiText().append(fixedText(reference->ReferenceFreq(), CUnit::MHZ));
    writer.commitText();
    writer.writeEndElement();
    writer.writeStartElement(V::kReferenceLimitTol);
    writer.writeAttribute(V::kUnits, CUtils::unitToText(CUnit::PPM));
    writer.beginAsciiText().append(fixedText(reference->RelativeTolerance(), CUnit::PPM));
    writer.commitText();
    writer.writeEndElement();
    writer.writeEndElement();

    writer.writeStartElement(V::kNormalization);
    writer.writeStartElement(V::kHeadings);
    writer.writeAsciiAttribute(V::kColSep, V::kFieldSeparator);
    // The unit text fills the placeholder in the headings. writeCharacters() escapes the result,
    // unlike the ASCII calls used for the numbers.
    writer.writeCharacters(QString::fromLatin1(V::kNormalizationHeadings).arg(mhz));
    writer.writeEndElement();
    for (const CNormProbeResult* result : results)
        writeNormalizationLine(writer, result);
    writer.writeEndElement();

    // Body and root are still open here; this call closes both and flushes. hasError() has to be
    // asked afterwards, since the last block reaches the device only in that flush.
    writer.writeEndDocument();
    return !writer.hasError();
}

void CServiceFilesSerializer::writeInstrument(CRecordXmlWriter& writer, const CInstrumentProperties* instrument)
{
    // This report is the normalization: its date is today's, whatever the array has stored.
    const QDateTime today(QDate::currentDate(), QTime(0, 0));
    CXmlResultsSerializer::writeInstrumentElements(writer, instrument, &today);
}

void CServiceFilesSerializer::writeNormalizationLine(CRecordXmlWriter& writer, const CNormProbeResult* result)
{
    writer.writeStartElement(V::kMeasurement);
    // The fields are formatted straight into the writer's buffer, without a temporary string for
    // each number. No writer call may come between here and commitText(), or its output would end
    // up inside the line.
    QByteArray& out = writer.beginAsciiText();
    CRecordNumberFormat::appendInteger(out, result->ProbeNumber());
    out.append(V::kFieldSeparator);
    // The factor 1e6 turns MHz into Hz: a correction of 0.000012 is written as 12, with the
    // decimals set for Hz.
    CRecordNumberFormat::appendFixed(out, result->Correction() * 1e6, CUtils::getDecimalPlacesForUnit(CUnit::HZ));
    out.append(V::kFieldSeparator);
    CRecordNumberFormat::appendFixed(out, result->CorrectedFrequency(), CUtils::getDecimalPlacesForUnit(CUnit::MHZ));
    out.append(V::kFieldSeparator);
    // The error relative to the reference, in ppm: 0.00005 at a reference of 10 gives 50 / 10 = 5.
    // Both values must be in the same unit, which then cancels out.
    CRecordNumberFormat::appendFixed(out, result->Error() * 1e6 / result->ReferenceFrequency(),
                                     CUtils::getDecimalPlacesForUnit(CUnit::PPM));
    writer.commitText();
    writer.writeEndElement();
}

bool CServiceFilesSerializer::saveToFile(const QVector<CNormProbeResult*>& results, const QString& path,
                                         const CInstrumentProperties* instrument,
                                         const CReferenceParameters* reference, const CRangeParameters* range,
                                         const QString& source, const QString& comment, QString* error)
{
    // Returns false in every case, so each failing exit below is a single return statement. The
    // reason is stored only when the caller passed a pointer for it.
    auto fail = [error](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    if (results.isEmpty())
        return fail(QStringLiteral("No data to save"));
    CRecordFile recordFile(path);
    if (!recordFile.open())
        return fail(recordFile.errorString());
    if (!serializeNormalization(results, &recordFile, instrument, reference, range, source, comment))
    {
        // The text is copied before discard(), which acts on the same file and might change its
        // error state.
        const QString reason = recordFile.file()->errorString();
        recordFile.discard();
        return fail(reason);
    }
    // Closing can still fail after every write went through, so success is known only once this
    // has returned true.
    if (!recordFile.close())
        return fail(recordFile.errorString());
    return true;
}
