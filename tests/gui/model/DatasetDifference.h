/*
 * Compares two object trees through Qt's property system and reports where they first part.
 * datasetDifference starts with the datasets themselves, then pairs measurements and probe results
 * by index, handing each pair to difference(). The path text grows on the way down, so a non-empty
 * result names the place as well as the values or the kind of mismatch.
 */
#pragma once

#include "results/CDataset.h"
#include "results/CMeasurement.h"
#include "results/CProbeResult.h"

#include <QDateTime>
#include <QMetaProperty>
#include <QObject>
#include <QString>

#include <cmath>
#include <cstring>

// The first difference between two datasets, measurements and probe results included, or an
// empty text: every property is compared (doubles bit for bit, NaN equal to NaN), for checking
// that two ways of reading a file give the same.
namespace DatasetDifference {

inline bool sameBits(double a, double b)
{
    // Handled before the byte comparison because NaNs can have different bit patterns.
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    // Stricter than ==: 0.0 and -0.0 count as different.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

inline QString dateTimeText(const QDateTime& dateTime)
{
    // Includes the offset because equal instants can be written differently: 12:00 UTC and 14:00
    // at +02:00 share the milliseconds but have offsets 0 and 7200.
    return QStringLiteral("%1 valid=%2 dst=%3 offset=%4 ms=%5")
        .arg(dateTime.toString(Qt::ISODateWithMs))
        .arg(dateTime.isValid())
        .arg(dateTime.isDaylightTime())
        .arg(dateTime.offsetFromUtc())
        .arg(dateTime.toMSecsSinceEpoch());
}

// Every property of a and b, objects they point to included; the first difference, or empty.
inline QString difference(QObject* a, QObject* b, const QString& path, int depth = 0)
{
    if (!a || !b)
        return (a == b) ? QString() : path + QStringLiteral(": one is null");
    const QMetaObject* meta = a->metaObject();
    // Inherited properties are included, but index 0, QObject's objectName, is skipped for classes
    // whose base has properties. The properties come from a's class, so b must be of the same
    // class.
    for (int i = meta->propertyOffset() > 0 ? 1 : 0; i < meta->propertyCount(); ++i)
    {
        const QMetaProperty property = meta->property(i);
        const QString where = path + QLatin1Char('.') + QLatin1String(property.name());
        const QVariant va = property.read(a);
        const QVariant vb = property.read(b);
        const int type = va.userType();
        if (type == QMetaType::Double)
        {
            // 17 significant digits are enough to make any two different finite doubles print
            // differently.
            if (!sameBits(va.toDouble(), vb.toDouble()))
                return where + QStringLiteral(": %1 != %2").arg(va.toDouble(), 0, 'g', 17).arg(vb.toDouble(), 0, 'g', 17);
        }
        else if (type == qMetaTypeId<QDateTime*>())
        {
            // Compares the pointed-to values, as each dataset may hold its own QDateTime; both
            // pointers must be non-null. This branch has to precede the general pointer branch,
            // which compares nothing.
            const QString ta = dateTimeText(*va.value<QDateTime*>());
            const QString tb = dateTimeText(*vb.value<QDateTime*>());
            if (ta != tb)
                return where + QStringLiteral(": ") + ta + QStringLiteral(" != ") + tb;
        }
        else if (type == QMetaType::QDateTime)
        {
            if (dateTimeText(va.toDateTime()) != dateTimeText(vb.toDateTime()))
                return where + QStringLiteral(": date-times differ");
        }
        else if (property.isEnumType())
        {
            if (va.toInt() != vb.toInt())
                return where + QStringLiteral(": %1 != %2").arg(va.toInt()).arg(vb.toInt());
        }
        else if (QMetaType::typeFlags(type) & QMetaType::PointerToQObject)
        {
            // Objects are followed down to depth 3, and object pointers found there are passed
            // over, so pointers that lead back to an owner cannot recurse forever.
            if (depth < 3)
            {
                const QString inner = difference(va.value<QObject*>(), vb.value<QObject*>(), where, depth + 1);
                if (!inner.isEmpty())
                    return inner;
            }
        }
        else if (QMetaType::typeName(type) && QByteArray(QMetaType::typeName(type)).endsWith('*'))
        {
            // The measurement and probe-result vectors: compared below.
        }
        else if (va != vb)
        {
            return where + QStringLiteral(": '") + va.toString() + QStringLiteral("' != '") + vb.toString() + QLatin1Char('\'');
        }
    }
    return QString();
}

inline QString datasetDifference(CDataset* a, CDataset* b)
{
    QString found = difference(a, b, QStringLiteral("dataset"));
    if (!found.isEmpty())
        return found;
    // Equal sizes are established first, so that the index taken from a is also in range for b;
    // the probe results below follow the same order.
    if (a->Measurements()->size() != b->Measurements()->size())
        return QStringLiteral("measurement count %1 != %2").arg(a->Measurements()->size()).arg(b->Measurements()->size());
    for (int m = 0; m < a->Measurements()->size(); ++m)
    {
        CMeasurement* ma = a->Measurements()->at(m);
        CMeasurement* mb = b->Measurements()->at(m);
        const QString where = QStringLiteral("measurement %1").arg(m);
        found = difference(ma, mb, where);
        if (!found.isEmpty())
            return found;
        if (ma->probeResults().size() != mb->probeResults().size())
            return where + QStringLiteral(": probe result count differs");
        for (int p = 0; p < ma->probeResults().size(); ++p)
        {
            // Indexes count from 0: a mismatch in the first probe of the third measurement starts
            // with "measurement 2 probe 0".
            found = difference(ma->probeResults().at(p), mb->probeResults().at(p), where + QStringLiteral(" probe %1").arg(p));
            if (!found.isEmpty())
                return found;
        }
    }
    return QString();
}

} // namespace DatasetDifference
