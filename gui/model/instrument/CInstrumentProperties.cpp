/*
 * Keeps the main unit's and the probe array's values behind setters that share one pattern:
 * compare, return if equal, store, then signal. copyFrom, reset and resetProbeArray write only
 * through these setters, so bound QML and other listeners hear of the changes they make. Nothing
 * is batched: one setter signals before the next one runs, so a listener can see an object that is
 * only partly updated. A new property needs a line in copyFrom and in reset, and one in
 * resetProbeArray if it belongs to the array.
 */
#include "instrument/CInstrumentProperties.h"

#include <limits>

namespace {
// Stands for an unknown value. NaN compares unequal even to itself, which is why the equality
// checks in the double setters never stop it.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
}

// Sets what the header leaves without an initialiser: the five doubles and the two dates. Together
// with the header's initialisers this is the state that reset() restores, so change them together.
CInstrumentProperties::CInstrumentProperties(QObject* parent)
    : QObject(parent),
      m_CalibrationDate(invalidDate()),
      m_FreqMin(kNaN),
      m_FreqMax(kNaN),
      m_GyroRatio(kNaN),
      m_FreqCentral(kNaN),
      m_AcquisitionPeriod(kNaN),
      m_PANormDate(invalidDate())
{
}

// Parsing an empty text fails, so the result is a date-time whose isValid() is false; test for
// that to learn whether a date is known.
QDateTime CInstrumentProperties::invalidDate()
{
    return QDateTime::fromString(QString(), QStringLiteral("yyyy-MM-dd"));
}

void CInstrumentProperties::setId(const QString& value)
{
    // A null and an empty QString compare equal, so clearing a text that is already empty signals
    // nothing.
    if (m_Id == value)
        return;
    m_Id = value;
    // Passes a reference to the member: if a directly connected listener sets the property again,
    // the listeners after it receive the newer text.
    emit IdChanged(m_Id);
}

void CInstrumentProperties::setMUModel(const QString& value)
{
    if (m_MUModel == value)
        return;
    m_MUModel = value;
    emit MUModelChanged(m_MUModel);
}

void CInstrumentProperties::setMUSerialNum(const QString& value)
{
    if (m_MUSerialNum == value)
        return;
    m_MUSerialNum = value;
    emit MUSerialNumChanged(m_MUSerialNum);
}

void CInstrumentProperties::setMUInterfaceType(const QString& value)
{
    if (m_MUInterfaceType == value)
        return;
    m_MUInterfaceType = value;
    emit MUInterfaceTypeChanged(m_MUInterfaceType);
}

void CInstrumentProperties::setMUDescription(const QString& value)
{
    if (m_MUDescription == value)
        return;
    m_MUDescription = value;
    emit MUDescriptionChanged(m_MUDescription);
}

void CInstrumentProperties::setCalibrationDate(const QDateTime& value)
{
    if (m_CalibrationDate == value)
        return;
    m_CalibrationDate = value;
    emit CalibrationDateChanged(m_CalibrationDate);
}

void CInstrumentProperties::setFreqMin(double value)
{
    // With 10.0 stored, writing 10.0 returns here; with NaN stored, writing NaN goes on and
    // signals again.
    if (m_FreqMin == value)
        return;
    m_FreqMin = value;
    emit FreqMinChanged(m_FreqMin);
}

void CInstrumentProperties::setFreqMax(double value)
{
    if (m_FreqMax == value)
        return;
    m_FreqMax = value;
    emit FreqMaxChanged(m_FreqMax);
}

void CInstrumentProperties::setGyroRatio(double value)
{
    if (m_GyroRatio == value)
        return;
    m_GyroRatio = value;
    emit GyroRatioChanged(m_GyroRatio);
}

void CInstrumentProperties::setFreqCentral(double value)
{
    if (m_FreqCentral == value)
        return;
    m_FreqCentral = value;
    emit FreqCentralChanged(m_FreqCentral);
}

void CInstrumentProperties::setAcquisitionPeriod(double value)
{
    if (m_AcquisitionPeriod == value)
        return;
    m_AcquisitionPeriod = value;
    emit AcquisitionPeriodChanged(m_AcquisitionPeriod);
}

void CInstrumentProperties::setProbesCount(int value)
{
    if (m_ProbesCount == value)
        return;
    m_ProbesCount = value;
    emit ProbesCountChanged(m_ProbesCount);
}

void CInstrumentProperties::setInstrumentType(eInstrumentType value)
{
    if (m_InstrumentType == value)
        return;
    m_InstrumentType = value;
    emit InstrumentTypeChanged(m_InstrumentType);
}

void CInstrumentProperties::setPAType(eProbeArrayType value)
{
    if (m_PAType == value)
        return;
    m_PAType = value;
    emit PATypeChanged(m_PAType);
}

void CInstrumentProperties::setPAModel(const QString& value)
{
    if (m_PAModel == value)
        return;
    m_PAModel = value;
    emit PAModelChanged(m_PAModel);
}

void CInstrumentProperties::setPASerialNum(const QString& value)
{
    if (m_PASerialNum == value)
        return;
    m_PASerialNum = value;
    emit PASerialNumChanged(m_PASerialNum);
}

void CInstrumentProperties::setPADescription(const QString& value)
{
    if (m_PADescription == value)
        return;
    m_PADescription = value;
    emit PADescriptionChanged(m_PADescription);
}

void CInstrumentProperties::setPANormDate(const QDateTime& value)
{
    if (m_PANormDate == value)
        return;
    m_PANormDate = value;
    emit PANormDateChanged(m_PANormDate);
}

void CInstrumentProperties::copyFrom(const CInstrumentProperties* other)
{
    // A null source leaves the object as it is; it does not reset it.
    if (other == nullptr)
        return;
    setId(other->Id());
    setMUModel(other->MUModel());
    setMUSerialNum(other->MUSerialNum());
    setMUInterfaceType(other->MUInterfaceType());
    setMUDescription(other->MUDescription());
    setCalibrationDate(other->CalibrationDate());
    setFreqMin(other->FreqMin());
    setFreqMax(other->FreqMax());
    setGyroRatio(other->GyroRatio());
    setFreqCentral(other->FreqCentral());
    setAcquisitionPeriod(other->AcquisitionPeriod());
    setProbesCount(other->ProbesCount());
    setInstrumentType(other->InstrumentType());
    setPAType(other->PAType());
    setPAModel(other->PAModel());
    setPASerialNum(other->PASerialNum());
    setPADescription(other->PADescription());
    setPANormDate(other->PANormDate());
}

void CInstrumentProperties::reset()
{
    setId(QString());
    setMUModel(QString());
    setMUSerialNum(QString());
    // The one text whose default is not empty; it has to match the member's initialiser in the
    // header.
    setMUInterfaceType(QStringLiteral("Unknown"));
    setMUDescription(QString());
    setCalibrationDate(invalidDate());
    setFreqMin(kNaN);
    setFreqMax(kNaN);
    setGyroRatio(kNaN);
    setFreqCentral(kNaN);
    setAcquisitionPeriod(kNaN);
    setProbesCount(0);
    setInstrumentType(VQL::CInstrumentCatalog::kNoInstrument);
    setPAType(VQL::CInstrumentCatalog::kNoProbeArray);
    setPAModel(QString());
    setPASerialNum(QString());
    setPADescription(QString());
    setPANormDate(invalidDate());
}

void CInstrumentProperties::resetProbeArray()
{
    // The frequency, gyro ratio and acquisition values count as probe-array data and go with the
    // array, while CalibrationDate and InstrumentType describe the main unit and stay.
    setFreqMin(kNaN);
    setFreqMax(kNaN);
    setGyroRatio(kNaN);
    setFreqCentral(kNaN);
    setAcquisitionPeriod(kNaN);
    setProbesCount(0);
    setPAType(VQL::CInstrumentCatalog::kNoProbeArray);
    setPAModel(QString());
    setPASerialNum(QString());
    setPADescription(QString());
    setPANormDate(invalidDate());
}
