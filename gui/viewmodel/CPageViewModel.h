#pragma once

#include <QLoggingCategory>
#include <QObject>
#include <QString>

// Base of every page's view-model: the page's view name and help name. The main view-model
// creates one per page switch, calls initialize() once right after construction, and releases it
// with deferred deletion at the next switch. GUI thread only.
class CPageViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString Name READ Name CONSTANT)

public:
    explicit CPageViewModel(QObject* parent = nullptr);
    ~CPageViewModel() override;

    QString Name() const { return m_Name; }

    // Base name of the page's help file ("search", "settings"); the main view-model appends
    // ".html".
    virtual QString helpName() const = 0;
    // Called once after construction, before the page is loaded. Does nothing here.
    virtual void initialize();

protected:
    // Writes the user preferences to their file and says how it went: `savedText` logged at info
    // level, or a warning and an error box with `failedText` and the system's reason. True when
    // the file was written.
    static bool saveUserSettings(const QLoggingCategory& category, const QString& savedText, const QString& failedText);

    // Set by each subclass's constructor.
    QString m_Name;
};
