#pragma once

#include "CUnit.h"

#include <QDateTime>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <vector>

// Helpers shared by the model, the view-models and QML (context property "Utils"): conversion of
// frequencies between MHz and the display units, rounding by unit, the proposed result-file name,
// instrument time stamps as local date-times, the modal message boxes and whole-file text I/O.
// Field values are MHz everywhere except where they are shown, typed in or exported. The helpers
// are static; the object only exists for QML. GUI thread only.
class CUtils : public QObject
{
    Q_OBJECT

public:
    // One modal message box as the helpers below ask for it. Every box goes through
    // showMessageBox(), which tests can answer through setMessageBoxHandler().
    struct sMessageBoxRequest
    {
        QMessageBox::Icon Icon = QMessageBox::NoIcon;
        QString Text;
        QString InformativeText;
        QMessageBox::StandardButtons Buttons = QMessageBox::Ok;
        QMessageBox::StandardButton DefaultButton = QMessageBox::NoButton;
    };
    // Answers a box instead of showing it: returns the button "pressed".
    using MessageBoxHandler = std::function<QMessageBox::StandardButton(const sMessageBoxRequest&)>;

    // One file or folder dialog as the helpers below ask for it. Every dialog goes through
    // showFileDialog(), which tests can answer through setFileDialogHandler().
    enum eFileDialogKind
    {
        KOpenFile = 0,
        KSaveFile = 1,
        KChooseFolder = 2
    };
    struct sFileDialogRequest
    {
        eFileDialogKind Kind = KOpenFile;
        QString Caption;
        // The start folder; for a save the proposed path (folder and file name).
        QString Directory;
        // "XML (*.xml)"; empty for a folder.
        QString Filter;
    };
    // Answers a dialog instead of showing it: the chosen file or folder as the platform dialog
    // gives it (a URL), an empty URL for Cancel.
    using FileDialogHandler = std::function<QUrl(const sFileDialogRequest&)>;

    // Mean, variance and standard deviation of a set of values.
    enum eStatisticsMode
    {
        KSample = 0,      // variance divided by n - 1
        KPopulation = 1   // variance divided by n
    };
    struct sStatistics
    {
        double Mean;
        double Variance;
        double StdDev;
    };

    explicit CUtils(QObject* parent = nullptr);

    // ---- conversions (a NaN value passes through unchanged) ----
    // value in `unit` -> MHz. TESLA multiplies by gyromagneticFactor (MHz/T), DHZ and HZ scale;
    // every other unit, PPM included, passes unchanged (ppmReference is accepted, not used).
    Q_INVOKABLE static double convertToMHzFrom(double value, int unit, double gyromagneticFactor = 0,
                                               double ppmReference = 0);
    // MHz -> `unit`. TESLA divides by gyromagneticFactor, PPM gives value * 1e6 / ppmReference,
    // DHZ and HZ scale; every other unit passes unchanged. A zero factor or reference gives an
    // infinite or NaN result.
    Q_INVOKABLE static double convertFromMHzTo(double value, int unit, double gyromagneticFactor = 0,
                                               double ppmReference = 0);

    // ---- rounding ----
    // Halves round away from zero; 0 decimals truncate toward zero. A value whose scaled form does
    // not fit in 64 bits (or is not finite) comes back unchanged.
    Q_INVOKABLE static double roundToDecimalPlaces(double value, int decimals);
    // Rounds to the decimals the system preferences give for the unit.
    Q_INVOKABLE static double roundAccordingToUnit(double value, int unit);
    // The decimals of the system preferences for the unit; 0 for UNKNOWN and any other value.
    Q_INVOKABLE static int getDecimalPlacesForUnit(int unit);

    // ---- unit texts ----
    // "MHz", "T", "ppm", "h", "min", "dHz", "deg", "ppm/h", "Hz"; empty for MHZ_TESLA, UNKNOWN and
    // values outside the enumeration.
    Q_INVOKABLE static QString unitToText(int unit);
    static void unitToText(int unit, QString& text);
    // Case-insensitive "mhz", "t", "ppm", "h", "min" and the degree sign; anything else UNKNOWN.
    Q_INVOKABLE static CUnit::UnitType textToUnit(const QString& text);

    // value * 1e6 / referenceValue.
    Q_INVOKABLE static double calculatePpm(double value, double referenceValue);

    // ---- whole-file text I/O (UTF-8); failures are shown in an error box ----
    // Replaces any previous content.
    Q_INVOKABLE static void saveFile(const QString& path, const QString& content);
    // The whole content; empty when the file cannot be opened.
    Q_INVOKABLE static QString loadFile(const QString& path);
    // The whole content, or an invalid value (undefined in QML) when the file cannot be read.
    Q_INVOKABLE static QVariant readTextFile(const QString& path);

    // ---- statistics ----
    // Empty input: mean NaN, variance and deviation 0. A NaN value makes every result NaN.
    static sStatistics calculateStatistics(const std::vector<double>& values, eStatisticsMode mode);

    // ---- time stamps and file names ----
    // The instrument's millisecond count added, as a wall-clock value, to local midnight of
    // 1 January 1970: no time-zone offset and no daylight-saving shift is applied.
    static QDateTime msecsToDateTime(quint64 msecs);
    // "<model without KVB>_<serial as 8-digit decimal>_<yyyy-MM-dd_HH.mm.ss>_<operation>" with
    // ".nrm.xml" for "Normalization" and ".vxr.xml" otherwise; a serial number that is not a
    // decimal integer counts as 0. The first form uses the current local time.
    static QString getDefaultResultFileName(const QString& model, const QString& serialNumber,
                                            const QString& operationName);
    static QString getDefaultResultFileName(const QString& model, const QString& serialNumber,
                                            const QString& operationName, const QDateTime& now);

    // ---- modal message boxes (no parent, no title) ----
    // Warning icon, Ok and Cancel with Cancel as default; true iff Ok.
    static bool askConfirmation(const QString& text, const QString& informativeText);
    static bool confirmReloadPaCorrections();
    // Question icon, Ok and Cancel with Cancel as default; true iff Ok.
    static bool confirmStop();
    // Before a file is overwritten: warning icon, "<file name> already exists", "Do you want to
    // replace it?", Yes and No with No as default; true iff Yes.
    static bool confirmReplaceFile(const QString& path);
    // Critical icon, the single button Ok.
    static void showErrorMessage(const QString& text, const QString& informativeText);
    // The same, the informative text followed by the reason (the system's text, "Permission
    // denied") on a paragraph of its own: "Reason: " and the reason. An empty reason adds nothing.
    static void showErrorMessage(const QString& text, const QString& informativeText, const QString& reason);
    // Information icon, the single button Ok; true iff Ok.
    static bool showMeasureFinished();

    // The one place where a box is shown. With a handler installed the handler answers at once;
    // otherwise a modal QMessageBox runs (without a QApplication nothing is shown and the default
    // button is the answer).
    static QMessageBox::StandardButton showMessageBox(const sMessageBoxRequest& request);
    // Installs a handler (an empty one restores the real boxes); returns the previous handler.
    static MessageBoxHandler setMessageBoxHandler(MessageBoxHandler handler);

    // ---- modal file and folder dialogs (no parent); each returns a local path, empty when
    // cancelled. QML calls them through the context property "Utils". ----
    Q_INVOKABLE static QString getOpenFileName(const QString& caption, const QString& directory, const QString& filter);
    // The save dialog does not ask before replacing a file: the record writers ask for the path
    // they really write (its extension set to XmlExtension).
    Q_INVOKABLE static QString getSaveFileName(const QString& caption, const QString& proposedPath, const QString& filter);
    Q_INVOKABLE static QString getExistingDirectory(const QString& caption, const QString& directory);
    // The dialogs' filter for record files, on the extension they are written with:
    // "XML (*.<XmlExtension>)".
    Q_INVOKABLE static QString recordFileFilter();
    // A dialog's answer as a local path: "file:///data/a%20b" gives "/data/a b", a URL without
    // scheme is taken as a path as it stands, any other scheme (a remote file) gives an empty text.
    Q_INVOKABLE static QString toLocalPath(const QUrl& url);
    // The one place where a file dialog is shown. With a handler installed the handler answers at
    // once (given the request as it stands); otherwise the platform's modal dialog runs (without a
    // QApplication nothing is shown and the answer is Cancel). The dialog opens in the request's
    // folder when it is one, in the folder of a file named there, else in the home folder; a save
    // dialog refuses a typed name holding a double quote (the widget dialog would read it as a
    // list of names) with a box and stays open.
    static QString showFileDialog(const sFileDialogRequest& request);
    // Installs a handler (an empty one restores the real dialogs); returns the previous handler.
    static FileDialogHandler setFileDialogHandler(FileDialogHandler handler);
};
