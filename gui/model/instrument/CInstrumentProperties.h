#pragma once

#include <CInstrumentCatalog.h>

#include <QDateTime>
#include <QObject>
#include <QString>

// The identity and settings of a main unit and its probe array: of the connected instrument,
// or, inside a dataset, of the instrument that measured it. Every write signals only on a change
// (a NaN always counts as one). GUI thread only.
class CInstrumentProperties : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString Id READ Id WRITE setId NOTIFY IdChanged)
    Q_PROPERTY(QString MUModel READ MUModel WRITE setMUModel NOTIFY MUModelChanged)
    Q_PROPERTY(QString MUSerialNum READ MUSerialNum WRITE setMUSerialNum NOTIFY MUSerialNumChanged)
    Q_PROPERTY(QString MUInterfaceType READ MUInterfaceType WRITE setMUInterfaceType NOTIFY MUInterfaceTypeChanged)
    Q_PROPERTY(QString MUDescription READ MUDescription WRITE setMUDescription NOTIFY MUDescriptionChanged)
    Q_PROPERTY(QDateTime CalibrationDate READ CalibrationDate WRITE setCalibrationDate NOTIFY CalibrationDateChanged)
    Q_PROPERTY(double FreqMin READ FreqMin WRITE setFreqMin NOTIFY FreqMinChanged)
    Q_PROPERTY(double FreqMax READ FreqMax WRITE setFreqMax NOTIFY FreqMaxChanged)
    Q_PROPERTY(double GyroRatio READ GyroRatio WRITE setGyroRatio NOTIFY GyroRatioChanged)
    Q_PROPERTY(double FreqCentral READ FreqCentral WRITE setFreqCentral NOTIFY FreqCentralChanged)
    Q_PROPERTY(double AcquisitionPeriod READ AcquisitionPeriod WRITE setAcquisitionPeriod NOTIFY AcquisitionPeriodChanged)
    Q_PROPERTY(int ProbesCount READ ProbesCount WRITE setProbesCount NOTIFY ProbesCountChanged)
    // The catalog's enumerations reach QML as their numbers: a QVariant of a plain enumeration is
    // an opaque object to JavaScript, neither readable nor comparable.
    Q_PROPERTY(int InstrumentType READ InstrumentTypeValue NOTIFY InstrumentTypeChanged)
    Q_PROPERTY(int PAType READ PATypeValue NOTIFY PATypeChanged)
    Q_PROPERTY(QString PAModel READ PAModel WRITE setPAModel NOTIFY PAModelChanged)
    Q_PROPERTY(QString PASerialNum READ PASerialNum WRITE setPASerialNum NOTIFY PASerialNumChanged)
    Q_PROPERTY(QString PADescription READ PADescription WRITE setPADescription NOTIFY PADescriptionChanged)
    Q_PROPERTY(QDateTime PANormDate READ PANormDate WRITE setPANormDate NOTIFY PANormDateChanged)

public:
    using eInstrumentType = VQL::CInstrumentCatalog::eInstrumentType;
    using eProbeArrayType = VQL::CInstrumentCatalog::eProbeArrayType;

    explicit CInstrumentProperties(QObject* parent = nullptr);

    // the VISA resource string of the main unit
    QString Id() const { return m_Id; }
    void setId(const QString& value);
    // main-unit model text: "KVB5130", "RQ7310" or "-"
    QString MUModel() const { return m_MUModel; }
    void setMUModel(const QString& value);
    QString MUSerialNum() const { return m_MUSerialNum; }
    void setMUSerialNum(const QString& value);
    // "Unknown", "USB", "Ethernet" or "Serial"
    QString MUInterfaceType() const { return m_MUInterfaceType; }
    void setMUInterfaceType(const QString& value);
    // the whole identification reply
    QString MUDescription() const { return m_MUDescription; }
    void setMUDescription(const QString& value);
    QDateTime CalibrationDate() const { return m_CalibrationDate; }
    void setCalibrationDate(const QDateTime& value);
    // MHz
    double FreqMin() const { return m_FreqMin; }
    void setFreqMin(double value);
    // MHz
    double FreqMax() const { return m_FreqMax; }
    void setFreqMax(double value);
    // MHz per tesla
    double GyroRatio() const { return m_GyroRatio; }
    void setGyroRatio(double value);
    // MHz
    double FreqCentral() const { return m_FreqCentral; }
    void setFreqCentral(double value);
    // as the instrument side reports it
    double AcquisitionPeriod() const { return m_AcquisitionPeriod; }
    void setAcquisitionPeriod(double value);
    int ProbesCount() const { return m_ProbesCount; }
    void setProbesCount(int value);
    eInstrumentType InstrumentType() const { return m_InstrumentType; }
    void setInstrumentType(eInstrumentType value);
    eProbeArrayType PAType() const { return m_PAType; }
    int InstrumentTypeValue() const { return static_cast<int>(m_InstrumentType); }
    int PATypeValue() const { return static_cast<int>(m_PAType); }
    void setPAType(eProbeArrayType value);
    QString PAModel() const { return m_PAModel; }
    void setPAModel(const QString& value);
    QString PASerialNum() const { return m_PASerialNum; }
    void setPASerialNum(const QString& value);
    QString PADescription() const { return m_PADescription; }
    void setPADescription(const QString& value);
    QDateTime PANormDate() const { return m_PANormDate; }
    void setPANormDate(const QDateTime& value);

    // Writes all eighteen properties from the other object, in declaration order.
    void copyFrom(const CInstrumentProperties* other);
    // Every property back to its default; the five doubles always signal (NaN).
    void reset();
    // The probe-array half back to its defaults (the five doubles always signal); the main-unit
    // properties stay.
    void resetProbeArray();

    // The date-time every date property starts with: an empty text parsed as "yyyy-MM-dd".
    static QDateTime invalidDate();

signals:
    void IdChanged(const QString& value);
    void MUModelChanged(const QString& value);
    void MUSerialNumChanged(const QString& value);
    void MUInterfaceTypeChanged(const QString& value);
    void MUDescriptionChanged(const QString& value);
    void CalibrationDateChanged(const QDateTime& value);
    void FreqMinChanged(double value);
    void FreqMaxChanged(double value);
    void GyroRatioChanged(double value);
    void FreqCentralChanged(double value);
    void AcquisitionPeriodChanged(double value);
    void ProbesCountChanged(int value);
    void InstrumentTypeChanged(VQL::CInstrumentCatalog::eInstrumentType value);
    void PATypeChanged(VQL::CInstrumentCatalog::eProbeArrayType value);
    void PAModelChanged(const QString& value);
    void PASerialNumChanged(const QString& value);
    void PADescriptionChanged(const QString& value);
    void PANormDateChanged(const QDateTime& value);

private:
    QString m_Id;
    QString m_MUModel;
    QString m_MUSerialNum;
    QString m_MUInterfaceType = QStringLiteral("Unknown");
    QString m_MUDescription;
    QDateTime m_CalibrationDate;
    double m_FreqMin;
    double m_FreqMax;
    double m_GyroRatio;
    double m_FreqCentral;
    double m_AcquisitionPeriod;
    int m_ProbesCount = 0;
    eInstrumentType m_InstrumentType = VQL::CInstrumentCatalog::kNoInstrument;
    eProbeArrayType m_PAType = VQL::CInstrumentCatalog::kNoProbeArray;
    QString m_PAModel;
    QString m_PASerialNum;
    QString m_PADescription;
    QDateTime m_PANormDate;
};

Q_DECLARE_METATYPE(VQL::CInstrumentCatalog::eInstrumentType)
Q_DECLARE_METATYPE(VQL::CInstrumentCatalog::eProbeArrayType)
