/*
 * Supplies the empty defaults that page view-models inherit and may override.
 */
#include "CPageViewModel.h"

CPageViewModel::CPageViewModel(QObject* parent)
    : QObject(parent)
{
}

CPageViewModel::~CPageViewModel() = default;

void CPageViewModel::initialize()
{
}
