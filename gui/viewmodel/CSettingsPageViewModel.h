/*
 * Exposes the editable settings to Qt property bindings. Each writable property pairs an inline
 * getter, which returns the member copy, with a setter and a NOTIFY signal that tells bound
 * controls to read again. The two unit choices are held as plain integer indexes, while the unit
 * list and its labels are const and therefore fixed at construction. The invokable calls act on
 * the set of copies as a whole rather than on one property.
 */
#pragma once

#include "CPageViewModel.h"
#include "utils/CUnit.h"

#include <QStringList>
#include <QVector>

// View-model of the settings page: copies of the user preferences that are not operation
// parameters, stored only by save(). GUI thread only.
class CSettingsPageViewModel : public CPageViewModel
{
    Q_OBJECT
    Q_PROPERTY(int SelectedFieldUnitIndex READ SelectedFieldUnitIndex WRITE setSelectedFieldUnitIndex NOTIFY SelectedFieldUnitIndexChanged)
    Q_PROPERTY(int SelectedPlotUnitIndex READ SelectedPlotUnitIndex WRITE setSelectedPlotUnitIndex NOTIFY SelectedPlotUnitIndexChanged)
    Q_PROPERTY(QString ExportPath READ ExportPath WRITE setExportPath NOTIFY ExportPathChanged)
    Q_PROPERTY(bool LegacyExportFormatEnabled READ LegacyExportFormatEnabled WRITE setLegacyExportFormatEnabled NOTIFY LegacyExportFormatEnabledChanged)
    Q_PROPERTY(bool RecoveryEnabled READ RecoveryEnabled WRITE setRecoveryEnabled NOTIFY RecoveryEnabledChanged)
    Q_PROPERTY(QString RecoveryPath READ RecoveryPath WRITE setRecoveryPath NOTIFY RecoveryPathChanged)
    Q_PROPERTY(int RecoveryMaxUnsavedMeasurements READ RecoveryMaxUnsavedMeasurements WRITE setRecoveryMaxUnsavedMeasurements NOTIFY RecoveryMaxUnsavedMeasurementsChanged)
    Q_PROPERTY(bool CheckForNewVersion READ CheckForNewVersion WRITE setCheckForNewVersion NOTIFY CheckForNewVersionChanged)
    Q_PROPERTY(QStringList UnitsLabels READ UnitsLabels CONSTANT)

public:
    explicit CSettingsPageViewModel(QObject* parent = nullptr);
    ~CSettingsPageViewModel() override;

    QString helpName() const override;

    int SelectedFieldUnitIndex() const { return m_SelectedFieldUnitIndex; }
    void setSelectedFieldUnitIndex(int index);
    int SelectedPlotUnitIndex() const { return m_SelectedPlotUnitIndex; }
    void setSelectedPlotUnitIndex(int index);
    QString ExportPath() const { return m_ExportPath; }
    void setExportPath(const QString& path);
    bool LegacyExportFormatEnabled() const { return m_LegacyExportFormatEnabled; }
    void setLegacyExportFormatEnabled(bool on);
    bool RecoveryEnabled() const { return m_RecoveryEnabled; }
    void setRecoveryEnabled(bool on);
    QString RecoveryPath() const { return m_RecoveryPath; }
    void setRecoveryPath(const QString& path);
    int RecoveryMaxUnsavedMeasurements() const { return m_RecoveryMaxUnsavedMeasurements; }
    void setRecoveryMaxUnsavedMeasurements(int count);
    bool CheckForNewVersion() const { return m_CheckForNewVersion; }
    void setCheckForNewVersion(bool on);
    QStringList UnitsLabels() const { return m_UnitsLabels; }

    // Q_INVOKABLE puts these three calls into the meta-object; without it QML could not call them
    // by name, since they are neither slots nor signals.
    Q_INVOKABLE void save();
    Q_INVOKABLE void restore();
    Q_INVOKABLE void restoreDefaults();

signals:
    // These names are repeated in the NOTIFY clauses above, so renaming a signal means changing
    // its Q_PROPERTY line too, or moc rejects the class.
    void SelectedFieldUnitIndexChanged(int index);
    void SelectedPlotUnitIndexChanged(int index);
    void ExportPathChanged(const QString& path);
    void LegacyExportFormatEnabledChanged(bool on);
    void RecoveryEnabledChanged(bool on);
    void RecoveryPathChanged(const QString& path);
    void RecoveryMaxUnsavedMeasurementsChanged(int count);
    void CheckForNewVersionChanged(bool on);

private:
    // Being const, it can be filled only while the constructor initialises members. It is declared
    // before m_UnitsLabels and so is initialised first; keep that order if the labels are built
    // from it.
    const QVector<CUnit::UnitType> m_Units;
    // UnitsLabels is declared CONSTANT and has no change signal, so a binding reads it once. The
    // const member keeps that promise.
    const QStringList m_UnitsLabels;
    // Until an index is set this holds -1, which Qt item views and combo boxes take as no
    // selection; 0 would already name the first entry.
    int m_SelectedFieldUnitIndex = -1;
    int m_SelectedPlotUnitIndex = -1;
    QString m_ExportPath;
    bool m_LegacyExportFormatEnabled = false;
    bool m_RecoveryEnabled = false;
    QString m_RecoveryPath;
    int m_RecoveryMaxUnsavedMeasurements = 0;
    bool m_CheckForNewVersion = false;
};
