/*
 * Supplies the parts pages share: an empty initialize() and a save of the user preferences that
 * reports its outcome to the log and, on failure, to the user.
 */
#include "CPageViewModel.h"

#include "CApplication.h"
#include "CServices.h"
#include "preferences/CPreferences.h"
#include "preferences/CUserPreferences.h"
#include "utils/CUtils.h"

CPageViewModel::CPageViewModel(QObject* parent)
    : QObject(parent)
{
}

CPageViewModel::~CPageViewModel() = default;

void CPageViewModel::initialize()
{
}

bool CPageViewModel::saveUserSettings(const QLoggingCategory& category, const QString& savedText,
                                      const QString& failedText)
{
    CUserPreferences* user = CApplication::instance()->Services()->Preferences()->UserPreferences();
    if (user->saveSettings())
    {
        qCInfo(category).noquote() << savedText;
        return true;
    }
    // Both values go into one arg() call, so a "%2" inside the file name is not taken for a
    // placeholder.
    const QString reason = tr("The settings file %1 could not be written: %2.").arg(user->fileName(), user->saveError());
    qCWarning(category).noquote() << failedText << reason;
    CUtils::showErrorMessage(failedText, reason);
    return false;
}
