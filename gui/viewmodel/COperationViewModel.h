#pragma once

#include "CPageViewModel.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlContext>

#include <functional>

class CInstrument;
class COperation;
class CUserPreferences;


// Base of the measurement pages' view-models: keeps the engine's root context and loads the
// operation's parameters from the user preferences when the page opens. GUI thread only.
class COperationViewModel : public CPageViewModel
{
    Q_OBJECT

public:
    COperationViewModel(QQmlContext* rootContext, QObject* parent = nullptr);
    ~COperationViewModel() override;

    QString helpName() const override = 0;
    // Loads the parameters (called once by the main view-model after construction).
    void initialize() override;

public slots:
    virtual void loadParametersFromPreferences();
    virtual void saveParametersToPreferences();

signals:
    // The page shows another dataset (a load, a new run); pages without a dataset never emit it.
    void datasetChanged();
    // The page's charts go back to their data's whole range; emitted only by pages that reset it.
    void resetChartZoom();

protected:
    // The instrument's probes as QML list elements, in the instrument's order; empty without an
    // instrument.
    static QList<QObject*> probePropertiesOf(const CInstrument* instrument);
    static CUserPreferences* userPreferences();
    // The place (from 0) of the first probe of the instrument whose number is the user preference
    // SelectedProbeNumber, or -1.
    static int selectedProbePosition(const CInstrument* instrument);
    // Writes the user preferences to the user INI file.
    static void storeUserPreferences();
    // The load command: when the operation holds unsaved results the user confirms their loss,
    // then picks a record file (start folder ExportPath) that `load` reads. A refusal or a
    // cancelled dialog changes nothing; the operation reports load failures itself.
    static void loadRecordFile(const COperation* operation, const std::function<bool(const QString&)>& load);
    // The save command: the save dialog proposes ExportPath + "/" + the default result file name
    // for the instrument's probe array and the operation; `save` writes the chosen path.
    static void saveRecordFile(const COperation* operation, const std::function<bool(const QString&)>& save);

    QQmlContext* rootContext() const { return m_RootContext; }

private:
    QPointer<QQmlContext> m_RootContext;
};
