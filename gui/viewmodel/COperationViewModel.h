#pragma once

#include "CPageViewModel.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlContext>

class CInstrument;
class COperation;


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

protected:
    // The instrument's probes as QML list elements, in the instrument's order; empty without an
    // instrument.
    static QList<QObject*> probePropertiesOf(const CInstrument* instrument);
    // Writes the user preferences to the user INI file.
    static void storeUserPreferences();
    // The open-file dialog of the load commands; empty when cancelled.
    static QString askRecordFileToOpen();
    // The save-file dialog of the save commands, proposing ExportPath + "/" + the default result
    // file name for the operation; empty when cancelled.
    static QString askRecordFileToSave(const COperation* operation);
    // Whether a load may go on: asks when the operation holds unsaved results.
    static bool confirmDiscardUnsavedResults(const COperation* operation);

    QQmlContext* rootContext() const { return m_RootContext; }

private:
    QPointer<QQmlContext> m_RootContext;
};
