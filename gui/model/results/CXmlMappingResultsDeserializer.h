#pragma once

#include "CXmlResultsDeserializer.h"

// Reads a field-mapping record: every measurement gets one probe result per channel (NaN until
// read), filled from the blank-separated freq, stdDev and nbValid lists; the stats element is
// not read (the statistics follow from the values). Everything else is the record reader's.
// GUI thread only.
class CXmlMappingResultsDeserializer : public CXmlResultsDeserializer
{
public:
    bool readMeasurement(QXmlStreamReader& reader, CMeasurement* measurement, const QVector<int>& channels) override;

protected:
    bool scannerForm(CRecordScanner::eForm& form) const override;
};
