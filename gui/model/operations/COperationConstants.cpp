/*
 * Supplies fixed strings as references to function-local statics, which stay valid until the
 * program exits. Operation names, suffixes and the application name are plain literals, the same
 * in every language, while the message texts pass through tr().
 */
#include "operations/COperationConstants.h"

#include <QCoreApplication>

namespace {
// The context string has to match the one in the translation files; when no entry is found, Qt
// returns the source text unchanged.
QString tr(const char* text)
{
    return QCoreApplication::translate("COperationConstants", text);
}
} // namespace

// Changing an operation name also affects files: COperationFiles::loadRecord accepts a record only
// if its scenario equals one of the caller's strings exactly, including case.
const QString& COperationConstants::advancedName()
{
    static const QString text = QStringLiteral("Advanced");
    return text;
}

const QString& COperationConstants::driftName()
{
    static const QString text = QStringLiteral("Drift");
    return text;
}

const QString& COperationConstants::mappingName()
{
    static const QString text = QStringLiteral("Mapping");
    return text;
}

const QString& COperationConstants::mappingAlias()
{
    static const QString text = QStringLiteral("FieldMapping");
    return text;
}

const QString& COperationConstants::fieldSearchName()
{
    static const QString text = QStringLiteral("FieldSearch");
    return text;
}

const QString& COperationConstants::normalizationName()
{
    static const QString text = QStringLiteral("Normalization");
    return text;
}

const QString& COperationConstants::positioningName()
{
    static const QString text = QStringLiteral("Positioning");
    return text;
}

const QString& COperationConstants::fieldRampingName()
{
    static const QString text = QStringLiteral("FieldRamping");
    return text;
}

// The suffix has two parts and includes the leading dot. QFileInfo::suffix() would give only "xml"
// for such a file, and completeSuffix() leaves out that dot.
const QString& COperationConstants::recordSuffix()
{
    static const QString text = QStringLiteral(".vxr.xml");
    return text;
}

const QString& COperationConstants::reportSuffix()
{
    static const QString text = QStringLiteral(".nrm.xml");
    return text;
}

const QString& COperationConstants::applicationName()
{
    static const QString text = QStringLiteral("KVBTool");
    return text;
}

const QString& COperationConstants::loadFailureText()
{
    // Translated at the first call and then kept, so a translator installed later does not change
    // this text.
    static const QString text = tr("Could not load file");
    return text;
}

const QString& COperationConstants::loadFailureDetail()
{
    static const QString text = tr("The file is not a valid Vorquell XML record file for this operation");
    return text;
}

const QString& COperationConstants::saveFailureText()
{
    static const QString text = tr("Could not save file");
    return text;
}

const QString& COperationConstants::saveFailureDetail()
{
    static const QString text = tr("No data or wrong path file.\r\nPlease verify that the selected location is available");
    return text;
}

const QString& COperationConstants::leaveQuestion()
{
    static const QString text = tr("Are you sure you want to quit the current operation ?");
    return text;
}

const QString& COperationConstants::leaveConsequence()
{
    static const QString text = tr("All the mesured data will be lost");
    return text;
}
