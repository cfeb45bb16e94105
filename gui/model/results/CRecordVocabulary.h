/*
 * Supplies the record formats' fixed texts as compile-time character arrays, with no state and no
 * functions, so there is nothing to initialise and no order of use to keep. Some entries are
 * complete texts, while others are templates whose %1 must be filled in before output. Changing a
 * value changes the file format itself: files already written keep the old spelling and no longer
 * match the constant.
 */
#pragma once

// The texts of the record, mapping-record and normalization-report formats: element and attribute
// names, dataset and body types, column headings and separators. Defined once here so that every
// writer and reader spells them the same way. All are ASCII, so they compare directly against
// element names and go to UTF-8 output unchanged.
struct CRecordVocabulary
{
    // Each constant is an array, not a pointer, so sizeof counts the terminating zero:
    // sizeof(kPeriod) is 7 for six letters. Using == between two constants compares addresses, not
    // text.
    static constexpr const char kPeriod[] = "period";
    static constexpr const char kAngle[] = "angle";
    static constexpr const char kAngleIncrement[] = "angleIncrement";
    static constexpr const char kAverage[] = "average";
    static constexpr const char kAveraging[] = "averaging";
    static constexpr const char kBody[] = "body";
    static constexpr const char kCentralFreq[] = "centralFreq";
    static constexpr const char kChannels[] = "channels";
    // Same single space as kMappingValueSeparator, but a separate constant: changing one leaves
    // the other as it is.
    static constexpr const char kChannelSeparator[] = " ";
    static constexpr const char kCol[] = "col";
    static constexpr const char kColSep[] = "colsep";
    static constexpr const char kComment[] = "comment";
    static constexpr const char kData[] = "data";
    static constexpr const char kDataset[] = "dataset";
    static constexpr const char kDateTime8601[] = "dateTime8601";
    static constexpr const char kRecordDescription[] = "Kelvara Measurement Record File, Vorquell Technology SA";
    static constexpr const char kDescr[] = "descr";
    // %1 is a placeholder in the style of QString::arg and takes the unit: with T the heading
    // becomes "NMR Field [T]". Used without substitution, the literal %1 would end up in the
    // heading.
    static constexpr const char kFieldHeading[] = "NMR Field [%1]";
    static constexpr const char kFieldUnit[] = "fieldUnit";
    static constexpr const char kFmax[] = "fmax";
    static constexpr const char kFmin[] = "fmin";
    static constexpr const char kFreq[] = "freq";
    static constexpr const char kGyromagneticFactor[] = "gyromagneticFactor";
    static constexpr const char kHeader[] = "header";
    static constexpr const char kHeadings[] = "headings";
    // Has the same text as kMeasurementIndex, so the name alone does not tell the two uses apart;
    // the surrounding element has to.
    static constexpr const char kColIndex[] = "index";
    static constexpr const char kMeasurementIndex[] = "index";
    static constexpr const char kInstrument[] = "instrument";
    static constexpr const char kMuCalibrationDate[] = "muCalibrationDate";
    static constexpr const char kMuFwDescription[] = "muFwDescription";
    static constexpr const char kMuUniqId[] = "muUniqId";
    static constexpr const char kMuInterface[] = "muInterface";
    static constexpr const char kMuModel[] = "muModel";
    static constexpr const char kMuSerialNumber[] = "muSerialNumber";
    // Shares its beginning with kMeasurementDatasetType up to and including the M of the last
    // word, so the two are told apart only by comparing the whole text.
    static constexpr const char kMappingDatasetType[] = "tVXR_DATASET_KVBTOOL_MAPPING";
    static constexpr const char kMappingValueSeparator[] = " ";
    static constexpr const char kMax[] = "max";
    static constexpr const char kMeasurementDatasetType[] = "tVXR_DATASET_KVBTOOL_MEASUREMENT";
    // A prefix of kMeasurements, so a match on the leading characters alone would accept both
    // names; the length must be compared as well.
    static constexpr const char kMeasurement[] = "measurement";
    static constexpr const char kMeasurements[] = "measurements";
    static constexpr const char kRecordRoot[] = "VorquellXmlRecord";
    static constexpr const char kServiceFileRoot[] = "VorquellXmlServiceFile";
    static constexpr const char kMin[] = "min";
    static constexpr const char kMinimalPeriod[] = "minimalPeriod";
    static constexpr const char kNbChannels[] = "nbChannels";
    static constexpr const char kNbMeasurementsDriftCalc[] = "nbMeasurementsDriftCalc";
    static constexpr const char kNbValid[] = "nbValid";
    // Column heading text, unlike kNbValid: its space rules it out as an XML element or attribute
    // name.
    static constexpr const char kNbValidHeading[] = "No.Valid Acquisitions";
    static constexpr const char kNormalization[] = "normalization";
    // One string holding four headings, joined by the same semicolon as kFieldSeparator; changing
    // that separator means changing this text too. Split at the semicolons, the third heading is
    // the one with %1, while the correction stays in Hz and the residual error in ppm whatever
    // unit is filled in.
    static constexpr const char kNormalizationHeadings[] =
        "Probe Number;Correction value [Hz];NMR Frequency [%1];Residual Error [ppm]";
    static constexpr const char kParameters[] = "parameters";
    static constexpr const char kPositionsCount[] = "positionsCount";
    static constexpr const char kPaDescription[] = "paDescription";
    static constexpr const char kPaModel[] = "paModel";
    static constexpr const char kPaNbChannels[] = "paNbChannels";
    static constexpr const char kPaNormalizationDate[] = "paNormalizationDate";
    static constexpr const char kPaSerialNumber[] = "paSerialNumber";
    static constexpr const char kProbe[] = "probe";
    static constexpr const char kFieldSeparator[] = ";";
    // A lone LF; a device opened in text mode on Windows would turn it into CR LF.
    static constexpr const char kLineFeed[] = "\n";
    static constexpr const char kRangeParameters[] = "rangeParameters";
    static constexpr const char kReference[] = "reference";
    static constexpr const char kReferenceParameters[] = "referenceParameters";
    // Begins with the whole of kCentralFreq, so these two also need a full-length comparison.
    static constexpr const char kCentralFreqTol[] = "centralFreqTol";
    static constexpr const char kReferenceLimitTol[] = "referenceLimitTol";
    static constexpr const char kRepeatFirstPosition[] = "repeatFirstPosition";
    static constexpr const char kRecordBodyType[] = "tVXR_BODY_KVBTOOL";
    static constexpr const char kScenario[] = "scenario";
    static constexpr const char kNormalizationBodyType[] = "tNRM_BODY_KVB";
    static constexpr const char kNormalizationDescription[] = "Kelvara Normalization File, Vorquell Technology SA";
    // The unit is part of the text and there is no placeholder, so a slope under this heading must
    // already be in ppm per hour.
    static constexpr const char kSlopeHeading[] = "Slope [ppm/h]";
    static constexpr const char kSlope[] = "slope";
    static constexpr const char kSrc[] = "src";
    static constexpr const char kStats[] = "stats";
    static constexpr const char kStdDevHeading[] = "Standard Deviation [ppm]";
    static constexpr const char kStdDev[] = "stdDev";
    static constexpr const char kTimestamp[] = "timestamp";
    static constexpr const char kType[] = "type";
    static constexpr const char kUnits[] = "units";
    static constexpr const char kUsePaAverage[] = "usePaAverage";
    static constexpr const char kVer[] = "ver";

    // Rules out default construction; the members are static and are reached through the struct's
    // name.
    CRecordVocabulary() = delete;
};
