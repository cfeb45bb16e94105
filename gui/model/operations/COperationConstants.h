#pragma once

#include <QString>

// The constant texts that the operations share: operation names (also the scenarios written into
// record files), file suffixes and the texts of the file and leave boxes (the source text of
// written files is CXmlResultsSerializer::sourceText()). Built once, on first use, through the
// translation function.
class COperationConstants
{
public:
    static const QString& advancedName();        // "Advanced"
    static const QString& driftName();           // "Drift"
    static const QString& mappingName();         // "Mapping"
    static const QString& mappingAlias();        // "FieldMapping"
    static const QString& fieldSearchName();     // "FieldSearch"
    static const QString& normalizationName();   // "Normalization"
    static const QString& positioningName();     // "Positioning"
    static const QString& fieldRampingName();    // "FieldRamping"

    static const QString& recordSuffix();        // ".vxr.xml"
    static const QString& reportSuffix();        // ".nrm.xml"
    static const QString& applicationName();     // "KVBTool"

    static const QString& loadFailureText();
    static const QString& loadFailureDetail();
    static const QString& saveFailureText();
    static const QString& saveFailureDetail();
    static const QString& leaveQuestion();
    static const QString& leaveConsequence();

    COperationConstants() = delete;
};
