#pragma once

#include "parameters/CParameters.h"

#include <QString>

// The free comment of a run; it is not kept in the preferences.
class CComment : public CParameters
{
    Q_OBJECT
    Q_PROPERTY(QString Text READ Text WRITE setText NOTIFY TextChanged)

public:
    explicit CComment(QObject* parent = nullptr);

    QString Text() const { return m_Text; }
    void setText(const QString& text);

    void copyFrom(const CComment* other);

public slots:
    void loadParameters() override {}
    void saveParameters() override {}

signals:
    void TextChanged(const QString& text);

private:
    QString m_Text;
};
