#pragma once

#include <QString>
#include <QUrl>

class QLoggingCategory;
class QQmlApplicationEngine;

// The application object's answer to a newer published version: unless the user chose to skip
// exactly that version, a new "Software update available" window offers it. GUI thread only.
class CNewVersionOffer
{
public:
    static QUrl defaultWindowUrl();

    // Sets the context property "NewVersion" and loads the window into the engine, a new one each
    // time; returns false, logging the skip in the caller's category, when the version equals the
    // skipped one (the user preference IgnoreSpecificVersion).
    static bool offer(QQmlApplicationEngine& engine, const QString& version, const QString& skippedVersion,
                      const QLoggingCategory& category, const QUrl& window = defaultWindowUrl());
};
