#pragma once

#include "CInstrumentCatalog.h"

#include <QLoggingCategory>
#include <QMetaType>
#include <QObject>
#include <QSettings>
#include <QString>

Q_DECLARE_METATYPE(VQL::CInstrumentCatalog::eSerialParity)
Q_DECLARE_METATYPE(VQL::CInstrumentCatalog::eSerialStopBits)
Q_DECLARE_METATYPE(VQL::CInstrumentCatalog::eSerialDataBits)
Q_DECLARE_METATYPE(VQL::CInstrumentCatalog::eSerialHandshake)

// The machine-wide settings: plug-in library, factory defaults of the user values, file
// extensions, decimals per unit, serial-port choices and the help folder. Held in the system-scope
// INI file "<organisation>/<application>.ini" and written back complete at every start. A write
// stores and signals only a real change (a NaN always counts as one). GUI thread only.
class CSystemPreferences : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString ExternalLibrary READ ExternalLibrary WRITE setExternalLibrary NOTIFY ExternalLibraryChanged)
    Q_PROPERTY(double ExternalLibraryTimeoutSeconds READ ExternalLibraryTimeoutSeconds WRITE setExternalLibraryTimeoutSeconds NOTIFY ExternalLibraryTimeoutSecondsChanged)
    Q_PROPERTY(int DefaultAveragingKVB5130 READ DefaultAveragingKVB5130 WRITE setDefaultAveragingKVB5130 NOTIFY DefaultAveragingKVB5130Changed)
    Q_PROPERTY(int DefaultAveragingRQ7310 READ DefaultAveragingRQ7310 WRITE setDefaultAveragingRQ7310 NOTIFY DefaultAveragingRQ7310Changed)
    Q_PROPERTY(bool DefaultLegacyExportFormatEnabled READ DefaultLegacyExportFormatEnabled WRITE setDefaultLegacyExportFormatEnabled NOTIFY DefaultLegacyExportFormatEnabledChanged)
    Q_PROPERTY(bool DefaultRecoveryEnabled READ DefaultRecoveryEnabled WRITE setDefaultRecoveryEnabled NOTIFY DefaultRecoveryEnabledChanged)
    Q_PROPERTY(int DefaultRecoveryMaxUnsavedMeasurements READ DefaultRecoveryMaxUnsavedMeasurements WRITE setDefaultRecoveryMaxUnsavedMeasurements NOTIFY DefaultRecoveryMaxUnsavedMeasurementsChanged)
    Q_PROPERTY(QString TXMExtension READ TXMExtension WRITE setTXMExtension NOTIFY TXMExtensionChanged)
    Q_PROPERTY(QString XmlExtension READ XmlExtension WRITE setXmlExtension NOTIFY XmlExtensionChanged)
    Q_PROPERTY(int MHzDecimalPlaces READ MHzDecimalPlaces WRITE setMHzDecimalPlaces NOTIFY MHzDecimalPlacesChanged)
    Q_PROPERTY(int TeslaDecimalPlaces READ TeslaDecimalPlaces WRITE setTeslaDecimalPlaces NOTIFY TeslaDecimalPlacesChanged)
    Q_PROPERTY(int PpmDecimalPlaces READ PpmDecimalPlaces WRITE setPpmDecimalPlaces NOTIFY PpmDecimalPlacesChanged)
    Q_PROPERTY(int HourDecimalPlaces READ HourDecimalPlaces WRITE setHourDecimalPlaces NOTIFY HourDecimalPlacesChanged)
    Q_PROPERTY(int MinuteDecimalPlaces READ MinuteDecimalPlaces WRITE setMinuteDecimalPlaces NOTIFY MinuteDecimalPlacesChanged)
    Q_PROPERTY(int DHzDecimalPlaces READ DHzDecimalPlaces WRITE setDHzDecimalPlaces NOTIFY DHzDecimalPlacesChanged)
    Q_PROPERTY(int HzDecimalPlaces READ HzDecimalPlaces WRITE setHzDecimalPlaces NOTIFY HzDecimalPlacesChanged)
    Q_PROPERTY(int DegreesDecimalPlaces READ DegreesDecimalPlaces WRITE setDegreesDecimalPlaces NOTIFY DegreesDecimalPlacesChanged)
    // The catalog's enumerations reach QML as their numbers: a QVariant of a plain enumeration is
    // an opaque object to JavaScript, neither readable nor comparable.
    Q_PROPERTY(int SerialParity READ SerialParityValue NOTIFY SerialParityChanged)
    Q_PROPERTY(int SerialStopBits READ SerialStopBitsValue NOTIFY SerialStopBitsChanged)
    Q_PROPERTY(int SerialDataBits READ SerialDataBitsValue NOTIFY SerialDataBitsChanged)
    Q_PROPERTY(int SerialHandshake READ SerialHandshakeValue NOTIFY SerialHandshakeChanged)
    Q_PROPERTY(QString HelpUrlBase READ HelpUrlBase WRITE setHelpUrlBase NOTIFY HelpUrlBaseChanged)

public:
    // Opens (does not read) the system-scope INI file of the two names.
    CSystemPreferences(const QString& organization, const QString& application, QObject* parent = nullptr);
    ~CSystemPreferences() override;

    // Reads every key with the current value as default, then writes the file back complete.
    void loadSettings();
    // Writes every key with the current values and flushes the file.
    void saveSettings();
    // The INI file's path.
    QString fileName() const;

    // file name of the optional plug-in library; empty: none
    QString ExternalLibrary() const;
    void setExternalLibrary(const QString& value);
    // seconds; stored and exposed only
    double ExternalLibraryTimeoutSeconds() const;
    void setExternalLibraryTimeoutSeconds(double value);
    // factory averaging count for a KVB5130 main unit
    int DefaultAveragingKVB5130() const;
    void setDefaultAveragingKVB5130(int value);
    // factory averaging count for an RQ7310 main unit
    int DefaultAveragingRQ7310() const;
    void setDefaultAveragingRQ7310(int value);
    // factory value of the user's LegacyExportFormatEnabled
    bool DefaultLegacyExportFormatEnabled() const;
    void setDefaultLegacyExportFormatEnabled(bool value);
    // factory value of the user's RecoveryEnabled
    bool DefaultRecoveryEnabled() const;
    void setDefaultRecoveryEnabled(bool value);
    // factory value of the user's RecoveryMaxUnsavedMeasurements
    int DefaultRecoveryMaxUnsavedMeasurements() const;
    void setDefaultRecoveryMaxUnsavedMeasurements(int value);
    // extension of the legacy text export
    QString TXMExtension() const;
    void setTXMExtension(const QString& value);
    // extension of record files
    QString XmlExtension() const;
    void setXmlExtension(const QString& value);
    // decimals shown for MHz
    int MHzDecimalPlaces() const;
    void setMHzDecimalPlaces(int value);
    // decimals shown for tesla
    int TeslaDecimalPlaces() const;
    void setTeslaDecimalPlaces(int value);
    // decimals shown for ppm and ppm per hour
    int PpmDecimalPlaces() const;
    void setPpmDecimalPlaces(int value);
    // decimals shown for hours
    int HourDecimalPlaces() const;
    void setHourDecimalPlaces(int value);
    // decimals shown for minutes
    int MinuteDecimalPlaces() const;
    void setMinuteDecimalPlaces(int value);
    // decimals shown for decihertz
    int DHzDecimalPlaces() const;
    void setDHzDecimalPlaces(int value);
    // decimals shown for hertz
    int HzDecimalPlaces() const;
    void setHzDecimalPlaces(int value);
    // decimals shown for degrees
    int DegreesDecimalPlaces() const;
    void setDegreesDecimalPlaces(int value);
    // stored and exposed only; the instrument side gets fixed serial values
    VQL::CInstrumentCatalog::eSerialParity SerialParity() const;
    void setSerialParity(VQL::CInstrumentCatalog::eSerialParity value);
    // as SerialParity
    VQL::CInstrumentCatalog::eSerialStopBits SerialStopBits() const;
    void setSerialStopBits(VQL::CInstrumentCatalog::eSerialStopBits value);
    // as SerialParity
    VQL::CInstrumentCatalog::eSerialDataBits SerialDataBits() const;
    void setSerialDataBits(VQL::CInstrumentCatalog::eSerialDataBits value);
    // as SerialParity
    VQL::CInstrumentCatalog::eSerialHandshake SerialHandshake() const;
    void setSerialHandshake(VQL::CInstrumentCatalog::eSerialHandshake value);
    int SerialParityValue() const { return static_cast<int>(SerialParity()); }
    int SerialStopBitsValue() const { return static_cast<int>(SerialStopBits()); }
    int SerialDataBitsValue() const { return static_cast<int>(SerialDataBits()); }
    int SerialHandshakeValue() const { return static_cast<int>(SerialHandshake()); }
    // folder of the help pages
    QString HelpUrlBase() const;
    void setHelpUrlBase(const QString& value);

signals:
    void ExternalLibraryChanged(QString value);
    void ExternalLibraryTimeoutSecondsChanged(double value);
    void DefaultAveragingKVB5130Changed(int value);
    void DefaultAveragingRQ7310Changed(int value);
    void DefaultLegacyExportFormatEnabledChanged(bool value);
    void DefaultRecoveryEnabledChanged(bool value);
    void DefaultRecoveryMaxUnsavedMeasurementsChanged(int value);
    void TXMExtensionChanged(QString value);
    void XmlExtensionChanged(QString value);
    void MHzDecimalPlacesChanged(int value);
    void TeslaDecimalPlacesChanged(int value);
    void PpmDecimalPlacesChanged(int value);
    void HourDecimalPlacesChanged(int value);
    void MinuteDecimalPlacesChanged(int value);
    void DHzDecimalPlacesChanged(int value);
    void HzDecimalPlacesChanged(int value);
    void DegreesDecimalPlacesChanged(int value);
    void SerialParityChanged(VQL::CInstrumentCatalog::eSerialParity value);
    void SerialStopBitsChanged(VQL::CInstrumentCatalog::eSerialStopBits value);
    void SerialDataBitsChanged(VQL::CInstrumentCatalog::eSerialDataBits value);
    void SerialHandshakeChanged(VQL::CInstrumentCatalog::eSerialHandshake value);
    void HelpUrlBaseChanged(QString value);

private:
    QSettings m_Settings;
    QLoggingCategory m_Category;

    QString m_ExternalLibrary = QString();
    double m_ExternalLibraryTimeoutSeconds = 5.0;
    int m_DefaultAveragingKVB5130 = 60;
    int m_DefaultAveragingRQ7310 = 5;
    bool m_DefaultLegacyExportFormatEnabled = false;
    bool m_DefaultRecoveryEnabled = true;
    int m_DefaultRecoveryMaxUnsavedMeasurements = 10;
    QString m_TXMExtension = QStringLiteral("txm");
    QString m_XmlExtension = QStringLiteral("xml");
    int m_MHzDecimalPlaces = 7;
    int m_TeslaDecimalPlaces = 8;
    int m_PpmDecimalPlaces = 3;
    int m_HourDecimalPlaces = 4;
    int m_MinuteDecimalPlaces = 2;
    int m_DHzDecimalPlaces = 0;
    int m_HzDecimalPlaces = 2;
    int m_DegreesDecimalPlaces = 1;
    VQL::CInstrumentCatalog::eSerialParity m_SerialParity = VQL::CInstrumentCatalog::kParityNone;
    VQL::CInstrumentCatalog::eSerialStopBits m_SerialStopBits = VQL::CInstrumentCatalog::kStopBitsOne;
    VQL::CInstrumentCatalog::eSerialDataBits m_SerialDataBits = VQL::CInstrumentCatalog::kDataBits8;
    VQL::CInstrumentCatalog::eSerialHandshake m_SerialHandshake = VQL::CInstrumentCatalog::kHandshakeNone;
    QString m_HelpUrlBase = QStringLiteral("help/");
};
