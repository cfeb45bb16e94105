#pragma once

#include <QObject>

class QQmlEngine;
class QJSEngine;

// The message boxes the operation pages ask for, shown through CUtils (modal widget boxes that
// tests answer through CUtils::setMessageBoxHandler). QML singleton "PageDialogs" 1.0 of the
// module "KVBGUI.Component.PageDialogs". GUI thread only.
class CPageDialogs : public QObject
{
    Q_OBJECT

public:
    explicit CPageDialogs(QObject* parent = nullptr);

    // Registers "PageDialogs" and the chart feeder "SeriesFeeder" (CSeriesFeeder) for QML.
    static void registerQmlTypes();

    // After the corrections went to the probe array's EEPROM: offers to save the report; true
    // when the user chose Save.
    Q_INVOKABLE static bool showCorrectionsCommitted();
    // A commit to the EEPROM was refused or failed; the reason is the informative text.
    Q_INVOKABLE static void showCorrectionsNotCommitted(const QString& reason);
    // The sequence the user typed could not be used.
    Q_INVOKABLE static void showSequenceValidationError();
};
