/*
 * Converts, rounds and labels measured values, reads and writes text files, computes statistics,
 * builds result file names, and asks the user through message boxes and file dialogs. Message
 * boxes all end in showMessageBox and file dialogs in showFileDialog. Each of these first tries an
 * installed handler, and only without one opens a Qt dialog, which needs a QApplication. Failed
 * loads and saves are reported through showErrorMessage, so an installed handler receives them
 * too. Decimal places and the record file extension come from the system preferences, so the
 * application object and its services must exist before those are asked for.
 */
#include "CUtils.h"

#include "CApplication.h"
#include "CServices.h"
#include "preferences/CPreferences.h"
#include "preferences/CSystemPreferences.h"

#include <QApplication>
#include <QDate>
#include <QFileDialog>
#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QLineEdit>
#include <QSaveFile>
#include <QLoggingCategory>
#include <QTime>

#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

namespace {

Q_LOGGING_CATEGORY(lcUtils, "KVBGUI.Model.Utils.CUtils")

constexpr qint64 kMsecsPerDay = 24LL * 60 * 60 * 1000;

// Built on first use and empty until setFileDialogHandler fills it. It is returned by reference so
// that the setter can exchange the stored handler in place.
CUtils::FileDialogHandler& fileDialogHandler()
{
    static CUtils::FileDialogHandler handler;
    return handler;
}

CUtils::MessageBoxHandler& messageBoxHandler()
{
    static CUtils::MessageBoxHandler handler;
    return handler;
}

// Follows the chain without null checks: call it only once the application has its services and
// preferences.
CSystemPreferences* systemPreferences()
{
    return CApplication::instance()->Services()->Preferences()->SystemPreferences();
}

// A folder a dialog can open in: the given one when it is a folder, the folder of a file named
// there, else the home folder (the dialog itself would fall back to the working folder).
QString existingFolder(const QString& path)
{
    const QFileInfo info(path);
    if (!path.isEmpty() && info.isDir())
        return path;
    if (!path.isEmpty() && info.exists())
        return info.absolutePath();
    return QDir::homePath();
}

// The request with a start folder that exists; a save keeps its proposed file name (a proposed
// path that is a folder proposes no name).
CUtils::sFileDialogRequest withExistingFolder(CUtils::sFileDialogRequest request)
{
    if (request.Kind != CUtils::KSaveFile || request.Directory.isEmpty() || QFileInfo(request.Directory).isDir())
    {
        request.Directory = existingFolder(request.Directory);
        return request;
    }
    const QFileInfo proposed(request.Directory);
    const QString folder = proposed.path();
    // A proposed /gone/run.xml whose folder is missing becomes run.xml in the home folder. When
    // the folder exists, the request stays as it was.
    if (!QFileInfo(folder).isDir())
        request.Directory = existingFolder(folder) + QLatin1Char('/') + proposed.fileName();
    return request;
}

// The widget dialog reads a typed name that holds a double quote as a list of quoted names and
// saves under one of them, perhaps in another folder. Such a name is refused with a box, and the
// dialog stays open for another name; any other name is used as the user typed it.
class CSaveFileDialog : public QFileDialog
{
public:
    using QFileDialog::QFileDialog;

    void accept() override
    {
        // The line edit is found by the object name Qt gives it inside its widget dialog. If there
        // is no such child, the check is skipped and the base class decides alone.
        const auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (edit != nullptr && edit->text().contains(QLatin1Char('"')))
        {
            CUtils::showErrorMessage(CUtils::tr("Invalid file name"),
                                     CUtils::tr("A file name cannot contain a double quote (\"). Please type another "
                                                "name."));
            // Leaving without the base accept keeps exec() running, so the user returns to the
            // same dialog with the typed name still there.
            return;
        }
        QFileDialog::accept();
    }
};

} // namespace

CUtils::CUtils(QObject* parent) : QObject(parent)
{
}

// ---- conversions ----

double CUtils::convertToMHzFrom(double value, int unit, double gyromagneticFactor, double ppmReference)
{
    Q_UNUSED(ppmReference)
    if (std::isnan(value))
        return value;
    switch (unit)
    {
    // The factor is in MHz per tesla: with 42.5, a field of 2 T gives 85 MHz. A unit without a
    // case here passes through unchanged.
    case CUnit::TESLA:
        return value * gyromagneticFactor;
    // One dHz is a tenth of a hertz, so 10,000,000 of them make 1 MHz.
    case CUnit::DHZ:
        return value / 1e7;
    case CUnit::HZ:
        return value / 1e6;
    default:
        return value;
    }
}

// The factor must not be zero for TESLA, nor the reference for PPM, since both are used as
// divisors unchecked.
double CUtils::convertFromMHzTo(double value, int unit, double gyromagneticFactor, double ppmReference)
{
    if (std::isnan(value))
        return value;
    switch (unit)
    {
    case CUnit::TESLA:
        return value / gyromagneticFactor;
    // The value is a frequency difference in MHz and the reference a frequency in MHz: 0.00005 MHz
    // at 50 MHz is 1 ppm.
    case CUnit::PPM:
        return value * 1e6 / ppmReference;
    case CUnit::DHZ:
        return value * 1e7;
    case CUnit::HZ:
        return value * 1e6;
    default:
        return value;
    }
}

// ---- rounding ----

double CUtils::roundToDecimalPlaces(double value, int decimals)
{
    if (std::isnan(value))
        return value;
    // Truncation in floating point: no integer type to overflow for large values.
    if (decimals == 0)
        return std::trunc(value);
    if (value == 0.0)
        return 0.0;
    // Powers of ten up to 10^22 are exact doubles, as pow gives them: read from a table, since
    // the charts round the ends of every measurement's range.
    static constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                              1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    constexpr int kTabled = static_cast<int>(sizeof(kPowersOfTen) / sizeof(kPowersOfTen[0]));
    // Negative decimals and those beyond the table go through pow. With -2 the scale is 0.01, so
    // 1234 becomes 12.34, rounds to 12 and returns as 1200.
    const double scale = decimals > 0 && decimals < kTabled ? kPowersOfTen[decimals] : std::pow(10.0, decimals);
    // Half a step is added away from zero because the cast below cuts toward zero. With one
    // decimal, 1.26 gives 13.1, then 13, then 1.3; -1.26 gives -13.1 and ends at -1.3.
    const double scaled = value > 0 ? scale * value + 0.5 : scale * value - 0.5;
    // 2^63: the first magnitude a 64-bit integer cannot hold.
    constexpr double kInt64Limit = 9223372036854775808.0;
    // Casting a double outside the 64-bit range is undefined behaviour, so such a value is
    // returned unrounded: 1e12 with 7 decimals would scale to 1e19, above the limit of about
    // 9.22e18.
    if (!std::isfinite(scaled) || std::fabs(scaled) >= kInt64Limit)
        return value;
    return static_cast<double>(static_cast<std::int64_t>(scaled)) / scale;
}

// A unit that has no decimals setting gets 0 places, which roundToDecimalPlaces truncates instead
// of rounding: 2.7 becomes 2.
double CUtils::roundAccordingToUnit(double value, int unit)
{
    return roundToDecimalPlaces(value, getDecimalPlacesForUnit(unit));
}

int CUtils::getDecimalPlacesForUnit(int unit)
{
    const CSystemPreferences* prefs = systemPreferences();
    switch (unit)
    {
    case CUnit::MHZ:
    case CUnit::MHZ_TESLA:
        return prefs->MHzDecimalPlaces();
    case CUnit::TESLA:
        return prefs->TeslaDecimalPlaces();
    case CUnit::PPM:
    case CUnit::PPM_HOUR:
        return prefs->PpmDecimalPlaces();
    case CUnit::HOUR:
        return prefs->HourDecimalPlaces();
    case CUnit::MINUTE:
        return prefs->MinuteDecimalPlaces();
    case CUnit::DHZ:
        return prefs->DHzDecimalPlaces();
    case CUnit::DEGREE:
        return prefs->DegreesDecimalPlaces();
    case CUnit::HZ:
        return prefs->HzDecimalPlaces();
    default:
        return 0;
    }
}

// ---- unit texts ----

QString CUtils::unitToText(int unit)
{
    QString text;
    unitToText(unit, text);
    return text;
}

// Overwrites whatever the caller's string held. A unit without a case, such as MHZ_TESLA or
// UNKNOWN, clears it, so no text of an earlier call stays behind.
void CUtils::unitToText(int unit, QString& text)
{
    switch (unit)
    {
    case CUnit::MHZ:
        text = tr("MHz");
        break;
    case CUnit::TESLA:
        text = tr("T");
        break;
    case CUnit::PPM:
        text = tr("ppm");
        break;
    case CUnit::HOUR:
        text = tr("h");
        break;
    case CUnit::MINUTE:
        text = tr("min");
        break;
    case CUnit::DHZ:
        text = tr("dHz");
        break;
    case CUnit::DEGREE:
        text = tr("deg");
        break;
    case CUnit::PPM_HOUR:
        text = tr("ppm/h");
        break;
    case CUnit::HZ:
        text = tr("Hz");
        break;
    default:
        text.clear();
        break;
    }
}

// Ignores case and compares with fixed, untranslated spellings, whereas unitToText gives
// translated ones. Degrees are recognised by the degree sign, not by "deg"; a text that matches
// none, such as "hz", gives UNKNOWN.
CUnit::UnitType CUtils::textToUnit(const QString& text)
{
    const QString lower = text.toLower();
    if (lower == QLatin1String("mhz"))
        return CUnit::MHZ;
    if (lower == QLatin1String("t"))
        return CUnit::TESLA;
    if (lower == QLatin1String("ppm"))
        return CUnit::PPM;
    if (lower == QLatin1String("h"))
        return CUnit::HOUR;
    if (lower == QLatin1String("min"))
        return CUnit::MINUTE;
    if (lower == QString(QChar(0x00B0)))
        return CUnit::DEGREE;
    return CUnit::UNKNOWN;
}

double CUtils::calculatePpm(double value, double referenceValue)
{
    return value * 1e6 / referenceValue;
}

// ---- files ----

// The content goes to a save file that replaces the previous file only once all of it is on
// disk: a full disk or a vanished device fails the save and keeps the previous file.
void CUtils::saveFile(const QString& path, const QString& content)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
    {
        showErrorMessage(tr("Could not save file"), tr("Could not open file %1").arg(path));
        return;
    }
    // Encoded before writing because write() counts bytes: a text with non-ASCII characters has
    // more bytes than characters, and comparing with the text's length would misjudge a complete
    // write.
    const QByteArray bytes = content.toUtf8();
    // The flush is checked before the commit, which does not report a failed write of its buffer.
    const bool written = file.write(bytes) == bytes.size() && file.flush() && file.error() == QFileDevice::NoError;
    if (!written)
        file.cancelWriting();
    // commit() stands first so that it also runs after a failed write. Following cancelWriting()
    // it discards the temporary file and returns false, which leaves the old file in place.
    if (!file.commit() || !written)
        showErrorMessage(tr("Could not save file"), tr("Could not write file %1").arg(path));
}

// A failed load and an empty file both give an empty string here. Callers that must tell them
// apart use readTextFile, which returns an invalid variant on failure.
QString CUtils::loadFile(const QString& path)
{
    return readTextFile(path).toString();
}

QVariant CUtils::readTextFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
    {
        showErrorMessage(tr("Could not load file"), tr("Could not open file %1: %2").arg(path, file.errorString()));
        return QVariant();
    }
    const QByteArray content = file.readAll();
    // readAll() has no error result of its own; without this check a file cut short by a read
    // error would pass for the complete content.
    if (file.error() != QFileDevice::NoError)
    {
        showErrorMessage(tr("Could not load file"), tr("Could not read file %1: %2").arg(path, file.errorString()));
        return QVariant();
    }
    return QString::fromUtf8(content);
}

// ---- statistics ----

CUtils::sStatistics CUtils::calculateStatistics(const std::vector<double>& values, eStatisticsMode mode)
{
    // No values means no mean, hence NaN, while variance and deviation are reported as 0. Leaving
    // here also avoids dividing by a count of zero.
    if (values.empty())
        return {std::numeric_limits<double>::quiet_NaN(), 0.0, 0.0};
    const double n = static_cast<double>(values.size());
    double sum = 0.0;
    for (double v : values)
        sum += v;
    const double mean = sum / n;
    double squares = 0.0;
    for (double v : values)
        squares += (v - mean) * (v - mean);
    // For 2, 4 and 6 the mean is 4 and the squares add up to 8: KSample gives 8 / 2 = 4 with
    // deviation 2, the other mode 8 / 3. A single value in KSample mode is 0 / 0, so NaN.
    const double variance = squares / (mode == KSample ? n - 1.0 : n);
    return {mean, variance, std::sqrt(variance)};
}

// ---- time stamps and file names ----

QDateTime CUtils::msecsToDateTime(quint64 msecs)
{
    // Day and time of day are added separately, so the wall clock advances exactly by the count
    // whatever daylight-saving changes lie in between.
    const qint64 days = static_cast<qint64>(msecs / kMsecsPerDay);
    // The remainder stays below 86,400,000 and fits an int. A count of 90,000,000 ms is one day
    // and 3,600,000 ms, which reads as 01:00 on the second day.
    const int msOfDay = static_cast<int>(msecs % kMsecsPerDay);
    return QDateTime(QDate(1970, 1, 1).addDays(days), QTime(0, 0).addMSecs(msOfDay), Qt::LocalTime);
}

QString CUtils::getDefaultResultFileName(const QString& model, const QString& serialNumber,
                                         const QString& operationName)
{
    return getDefaultResultFileName(model, serialNumber, operationName, QDateTime::currentDateTime());
}

QString CUtils::getDefaultResultFileName(const QString& model, const QString& serialNumber,
                                         const QString& operationName, const QDateTime& now)
{
    bool ok = false;
    qlonglong serial = serialNumber.toLongLong(&ok, 10);
    // A serial number that is not entirely a decimal number counts as 0 and appears as 00000000 in
    // the name.
    if (!ok)
        serial = 0;
    QString name = model;
    name.remove(QStringLiteral("KVB"), Qt::CaseSensitive);
    name += QLatin1Char('_');
    // Padded to eight digits, never shortened: model KVB1000 with serial 42 starts the name with
    // 1000_00000042.
    name += QStringLiteral("%1").arg(serial, 8, 10, QLatin1Char('0'));
    name += QLatin1Char('_');
    // Dots separate the time parts because Windows does not allow colons in file names.
    name += now.toString(QStringLiteral("yyyy-MM-dd_HH.mm.ss"));
    name += QLatin1Char('_');
    name += operationName;
    // The comparison is with the exact English word, so a translated operation name would get the
    // .vxr.xml ending.
    name += operationName == QLatin1String("Normalization") ? QStringLiteral(".nrm.xml") : QStringLiteral(".vxr.xml");
    return name;
}

// ---- message boxes ----

bool CUtils::askConfirmation(const QString& text, const QString& informativeText)
{
    sMessageBoxRequest request;
    request.Icon = QMessageBox::Warning;
    request.Text = text;
    request.InformativeText = informativeText;
    request.Buttons = QMessageBox::Ok | QMessageBox::Cancel;
    // Cancel as default also decides the case without a widget application: showMessageBox then
    // returns the default button, and the question counts as refused.
    request.DefaultButton = QMessageBox::Cancel;
    return showMessageBox(request) == QMessageBox::Ok;
}

bool CUtils::confirmReloadPaCorrections()
{
    return askConfirmation(tr("Are you sure you want to reload the default Probe Array correction values?"),
                           tr("Actual correction values will be lost"));
}

bool CUtils::confirmStop()
{
    sMessageBoxRequest request;
    request.Icon = QMessageBox::Question;
    request.Text = tr("Are you sure you want to stop ?");
    request.InformativeText = tr("You cannot continue this operation once you stopped it.");
    request.Buttons = QMessageBox::Ok | QMessageBox::Cancel;
    request.DefaultButton = QMessageBox::Cancel;
    return showMessageBox(request) == QMessageBox::Ok;
}

bool CUtils::confirmReplaceFile(const QString& path)
{
    sMessageBoxRequest request;
    request.Icon = QMessageBox::Warning;
    request.Text = QFileInfo(path).fileName() + tr(" already exists");
    request.InformativeText = tr("Do you want to replace it?");
    request.Buttons = QMessageBox::Yes | QMessageBox::No;
    // With No as default, an existing file is not replaced when no box can be shown.
    request.DefaultButton = QMessageBox::No;
    return showMessageBox(request) == QMessageBox::Yes;
}

void CUtils::showErrorMessage(const QString& text, const QString& informativeText)
{
    sMessageBoxRequest request;
    request.Icon = QMessageBox::Critical;
    request.Text = text;
    request.InformativeText = informativeText;
    request.Buttons = QMessageBox::Ok;
    request.DefaultButton = QMessageBox::Ok;
    showMessageBox(request);
}

void CUtils::showErrorMessage(const QString& text, const QString& informativeText, const QString& reason)
{
    // Without a reason the box has no "Reason:" line, so callers can pass on an error text that
    // may be empty.
    if (reason.isEmpty())
        showErrorMessage(text, informativeText);
    else
        showErrorMessage(text, informativeText + QStringLiteral("\n\n") + tr("Reason: %1").arg(reason));
}

bool CUtils::showMeasureFinished()
{
    sMessageBoxRequest request;
    request.Icon = QMessageBox::Information;
    request.Text = tr("Measure has finished");
    request.Buttons = QMessageBox::Ok;
    request.DefaultButton = QMessageBox::Ok;
    // Ok is the only button and the default, so this is also true when no box can be shown; only
    // an installed handler can answer otherwise.
    return showMessageBox(request) == QMessageBox::Ok;
}

QMessageBox::StandardButton CUtils::showMessageBox(const sMessageBoxRequest& request)
{
    // A copy: the handler may install another handler while it runs.
    const MessageBoxHandler handler = messageBoxHandler();
    if (handler)
        return handler(request);
    // Widgets need a QApplication; creating one under a plain core or GUI application aborts the
    // program.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
    {
        qCWarning(lcUtils) << "No widget application to show the message box:" << request.Text
                           << request.InformativeText;
        return request.DefaultButton;
    }
    QMessageBox box;
    box.setIcon(request.Icon);
    box.setText(request.Text);
    box.setInformativeText(request.InformativeText);
    box.setStandardButtons(request.Buttons);
    if (request.DefaultButton != QMessageBox::NoButton)
        box.setDefaultButton(request.DefaultButton);
    // exec() runs its own event loop until the box closes, so timers and signals are still
    // delivered and the caller's state may change before this returns.
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

// Gives back the previous handler so that the caller can reinstall it later; an empty handler
// brings back the Qt boxes.
CUtils::MessageBoxHandler CUtils::setMessageBoxHandler(MessageBoxHandler handler)
{
    return std::exchange(messageBoxHandler(), std::move(handler));
}

QString CUtils::getOpenFileName(const QString& caption, const QString& directory, const QString& filter)
{
    return showFileDialog(sFileDialogRequest{KOpenFile, caption, directory, filter});
}

QString CUtils::getSaveFileName(const QString& caption, const QString& proposedPath, const QString& filter)
{
    return showFileDialog(sFileDialogRequest{KSaveFile, caption, proposedPath, filter});
}

QString CUtils::getExistingDirectory(const QString& caption, const QString& directory)
{
    return showFileDialog(sFileDialogRequest{KChooseFolder, caption, directory, QString()});
}

QString CUtils::recordFileFilter()
{
    // The "*." is added here, so the preference must hold the extension without a leading dot.
    return tr("XML") + QStringLiteral(" (*.") + systemPreferences()->XmlExtension() + QLatin1Char(')');
}

QString CUtils::toLocalPath(const QUrl& url)
{
    if (url.isEmpty())
        return QString();
    if (url.isLocalFile())
        return url.toLocalFile();
    if (url.scheme().isEmpty())
        return url.toString(QUrl::PrettyDecoded | QUrl::PreferLocalFile);
    qCWarning(lcUtils) << "Not a local file:" << url;
    return QString();
}

QString CUtils::showFileDialog(const sFileDialogRequest& given)
{
    // A copy: the handler may install another handler while it runs.
    const FileDialogHandler handler = fileDialogHandler();
    // The handler sees the request as the caller made it, before a missing start folder is
    // replaced.
    if (handler)
        return toLocalPath(handler(given));
    const sFileDialogRequest request = withExistingFolder(given);
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
    {
        qCWarning(lcUtils) << "No widget application to show the file dialog:" << request.Caption;
        return QString();
    }
    const QUrl start = QUrl::fromLocalFile(request.Directory);
    switch (request.Kind)
    {
    case KOpenFile:
        return toLocalPath(QFileDialog::getOpenFileUrl(nullptr, request.Caption, start, request.Filter));
    case KSaveFile:
    {
        // The dialog asks before the chosen file is replaced; the save asks again only when it
        // writes another path (an extension added to the chosen name).
        const QFileInfo proposed(request.Directory);
        const bool folderOnly = proposed.isDir();
        // The dialog is built by hand instead of through QFileDialog's static functions, because
        // only then does CSaveFileDialog::accept check the typed name.
        CSaveFileDialog dialog(nullptr, request.Caption, folderOnly ? request.Directory : proposed.path(), request.Filter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        if (!folderOnly)
            dialog.selectFile(proposed.fileName());
        if (dialog.exec() != QDialog::Accepted)
            return QString();
        // value(0) yields an empty URL for an empty selection, where indexing would go out of
        // range; the caller then gets an empty path, just as after a cancel.
        return toLocalPath(dialog.selectedUrls().value(0));
    }
    case KChooseFolder:
        return toLocalPath(QFileDialog::getExistingDirectoryUrl(nullptr, request.Caption, start));
    }
    return QString();
}

CUtils::FileDialogHandler CUtils::setFileDialogHandler(FileDialogHandler handler)
{
    return std::exchange(fileDialogHandler(), std::move(handler));
}
