/*
 * Hands the parent to QObject, which deletes this object along with it.
 */
#include "CUnit.h"

CUnit::CUnit(QObject* parent) : QObject(parent)
{
}
