/*
 * Moves one threshold between this object and the user preferences. Loading signals only when the
 * value really changes, and setThreshold alone leaves the preference untouched until
 * saveParameters runs.
 */
#include "parameters/CTargetParameters.h"

#include "preferences/CUserPreferences.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcTargetParameters, "KVBGUI.Model.Parameters.CTargetParameters")

CTargetParameters::CTargetParameters(QObject* parent) : CParameters(parent)
{
    qCDebug(lcTargetParameters) << "CTargetParameters()";
}

CTargetParameters::~CTargetParameters()
{
    qCDebug(lcTargetParameters) << "~CTargetParameters()";
}

void CTargetParameters::setThreshold(double mhz)
{
    if (m_Threshold == mhz)
        return;
    m_Threshold = mhz;
    emit ThresholdChanged(m_Threshold);
}

void CTargetParameters::loadParameters()
{
    // Goes through the setter so that listeners of ThresholdChanged learn of the loaded value.
    setThreshold(userPreferences()->Target());
}

void CTargetParameters::saveParameters()
{
    userPreferences()->setTarget(m_Threshold);
}
