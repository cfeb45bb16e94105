/*
 * Holds the comment text; copying goes through the setter, so TextChanged fires only on a real
 * difference.
 */
#include "parameters/CComment.h"

CComment::CComment(QObject* parent) : CParameters(parent) {}

void CComment::setText(const QString& text)
{
    if (m_Text == text)
        return;
    m_Text = text;
    emit TextChanged(m_Text);
}

void CComment::copyFrom(const CComment* other)
{
    if (other == nullptr)
        return;
    setText(other->Text());
}
