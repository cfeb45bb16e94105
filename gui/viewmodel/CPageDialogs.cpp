/*
 * Shows the message boxes the operation pages call from QML and turns the answer, where there is
 * one, into a bool. Registration also covers the chart feeder, so one call prepares both QML
 * types.
 */
#include "CPageDialogs.h"

#include "CSeriesFeeder.h"
#include "utils/CUtils.h"

#include <QtQml/qqml.h>

CPageDialogs::CPageDialogs(QObject* parent) : QObject(parent) {}

void CPageDialogs::registerQmlTypes()
{
    // The QML engine calls the factory on first use and owns the object it returns, so it is
    // created without a parent.
    qmlRegisterSingletonType<CPageDialogs>("KVBGUI.Component.PageDialogs", 1, 0, "PageDialogs",
                                           [](QQmlEngine*, QJSEngine*) -> QObject* { return new CPageDialogs(); });
    CSeriesFeeder::registerQmlType();
}

bool CPageDialogs::showCorrectionsCommitted()
{
    CUtils::sMessageBoxRequest request;
    request.Icon = QMessageBox::Information;
    request.Text = tr("Correction table written to Prob-Array EEPROM.");
    request.InformativeText = tr("Save Normalization report file now.");
    request.Buttons = QMessageBox::Save;
    request.DefaultButton = QMessageBox::Save;
    return CUtils::showMessageBox(request) == QMessageBox::Save;
}

void CPageDialogs::showCorrectionsNotCommitted(const QString& reason)
{
    // An empty reason is replaced by a general sentence, so the box never appears without an
    // explanation.
    CUtils::showErrorMessage(tr("Correction table not written to Prob-Array EEPROM."),
                             reason.isEmpty() ? tr("The Prob-Array did not confirm the write.") : reason);
}

void CPageDialogs::showSequenceValidationError()
{
    CUtils::showErrorMessage(tr("Validation error"),
                             tr("The probe list could not be parsed. Please make sure that there are only numbers in "
                                "the list and that every probe number is unique."));
}
