/*
 * Reads the measurements of a mapping record, where the probe values stand in parallel lists
 * instead of one row per probe. readMeasurement creates the probe results from the channel list
 * first and then fills them by position, one field per list. The base class does the rest of the
 * reading and calls it for each measurement; scannerForm tells the base which form the fast
 * scanner has to expect.
 */
#include "CXmlMappingResultsDeserializer.h"

#include "CMeasurement.h"
#include "CProbeResult.h"
#include "CRecordVocabulary.h"

#include <QXmlStreamReader>

#include <typeinfo>

namespace {

using V = CRecordVocabulary;

bool isName(const QXmlStreamReader& reader, const char* name)
{
    return reader.name() == QLatin1String(name);
}

} // namespace

// The exact type is compared, so a further derived class gets false and is read through its own
// overrides instead of the scanner, which would bypass them.
bool CXmlMappingResultsDeserializer::scannerForm(CRecordScanner::eForm& form) const
{
    if (typeid(*this) != typeid(CXmlMappingResultsDeserializer))
        return false;
    form = CRecordScanner::eForm::Mapping;
    return true;
}

bool CXmlMappingResultsDeserializer::readMeasurement(QXmlStreamReader& reader, CMeasurement* measurement,
                                                     const QVector<int>& channels)
{
    // The results are made before the children are read because the lists may come in any order
    // and each sets a single field. The measurement must arrive without probe results, or
    // positions and channels would not match.
    for (int channel : channels)
    {
        auto* probe = new CProbeResult();
        probe->setProbeNumber(channel);
        measurement->addProbeResult(probe);
    }
    const QVector<CProbeResult*>& probes = measurement->probeResults();
    measurement->setIndex(toInt(reader.attributes().value(QLatin1String(V::kMeasurementIndex))));
    while (reader.readNextStartElement())
    {
        const bool isFreq = isName(reader, V::kFreq);
        const bool isStdDev = isName(reader, V::kStdDev);
        const bool isNbValid = isName(reader, V::kNbValid);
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
        else if (isFreq || isStdDev || isNbValid)
        {
            const QString text = reader.readElementText();
            // In a cut file the list may be short. Returning true leaves the decision to the
            // caller, which sees the reader's error and drops this measurement but keeps the
            // earlier ones.
            if (reader.hasError())
                return true;
            const QVector<QStringRef> parts = text.splitRef(QLatin1String(V::kMappingValueSeparator), Qt::SkipEmptyParts);
            // Checked before a value is stored, so the index below stays within both lists. For
            // channels 1, 2, 5 the third value belongs to probe 5.
            if (parts.size() != channels.size())
            {
                m_LastError = QStringLiteral("The channel list must be the same length as the number of probe "
                                             "results in each measurement");
                return false;
            }
            for (int i = 0; i < parts.size(); ++i)
            {
                if (isFreq)
                    probes.at(i)->setFrequency(toDouble(parts.at(i)));
                else if (isStdDev)
                    probes.at(i)->setStdDev(toDouble(parts.at(i)));
                else
                    probes.at(i)->setNbValidAcquisitions(toInt(parts.at(i)));
            }
        }
        else
        {
            // Skipping the whole element matters for the statistics: they contain a standard
            // deviation element with the same name as the list, which would otherwise be taken for
            // one.
            reader.skipCurrentElement();
        }
    }
    return true;
}
