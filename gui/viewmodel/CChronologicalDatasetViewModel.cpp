/*
 * Builds the selector and chart models once, in the constructor, from one dataset pointer, ratio
 * and preferences object, and hands them out as raw pointers while unique_ptrs own them. The table
 * model arrives later through setTableData() and is only watched by a QPointer, so its deletion
 * turns TableData() into null without TableDataChanged.
 */
#include "CChronologicalDatasetViewModel.h"

#include "CApplication.h"
#include "operations/CChronologicalOperation.h"
#include "preferences/CPreferences.h"
#include "results/CDataset.h"

#include <QQmlEngine>

#include <limits>

namespace {

// QML reads the models through properties; they stay this object's.
template <typename T>
std::unique_ptr<T> keptFromQml(std::unique_ptr<T> model)
{
    // Keeps the QML garbage collector from deleting an object that the unique_ptr will delete as
    // well.
    QQmlEngine::setObjectOwnership(model.get(), QQmlEngine::CppOwnership);
    return model;
}

} // namespace

CChronologicalDatasetViewModel::CChronologicalDatasetViewModel(CChronologicalOperation* operation,
                                                               bool withChart3D, QObject* parent)
    : QObject(parent)
{
    const CDataset* dataset = operation != nullptr ? operation->Dataset() : nullptr;
    const double gyroRatio =
        operation != nullptr ? operation->OperationGyroRatio() : std::numeric_limits<double>::quiet_NaN();
    const CPreferences* preferences = CApplication::instance()->Services()->Preferences();
    m_TableIndexData =
        keptFromQml(std::make_unique<CMeasurementsOnlyListModel>(dataset, gyroRatio, preferences));
    if (withChart3D)
        m_Chart3DData = keptFromQml(std::make_unique<CAllProbeResultsListModel>(dataset, gyroRatio, preferences));
    // The last argument tells the two charts apart: false for frequencies, true for drift slopes.
    m_Chart2DData = keptFromQml(std::make_unique<CChart2DData>(dataset, gyroRatio, preferences, false));
    m_Chart2DSlopeData = keptFromQml(std::make_unique<CChart2DData>(dataset, gyroRatio, preferences, true));
}

CChronologicalDatasetViewModel::~CChronologicalDatasetViewModel() = default;

CDatasetListModel* CChronologicalDatasetViewModel::TableData() const
{
    return m_TableData.data();
}

void CChronologicalDatasetViewModel::setTableData(CDatasetListModel* model)
{
    // A deleted table compares as null here, so setting null afterwards emits nothing.
    if (m_TableData == model)
        return;
    m_TableData = model;
    emit TableDataChanged(model);
}
