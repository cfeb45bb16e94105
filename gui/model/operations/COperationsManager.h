#pragma once

#include <QObject>

class COperation;

// Holds the active operation (the one of the open page), tears the old one down when the page
// changes, and answers whether the current one may be left. Owned by the application object.
// GUI thread only.
class COperationsManager : public QObject
{
    Q_OBJECT

public:
    explicit COperationsManager(QObject* parent = nullptr);
    ~COperationsManager() override;

    // May be null.
    COperation* getCurrentOperation() const;
    // Tears the current one down, takes over the given one (not null) and initializes it.
    void setCurrentOperation(COperation* operation);
    // Tears the current one down and leaves none.
    void clearCurrentOperation();
    // True without an operation, or when it has neither unsaved results nor an open session;
    // otherwise the user is asked (the leave question) and true means Ok.
    bool confirmQuitCurrentOperation() const;

private:
    void l_TearDown();

    COperation* m_CurrentOperation = nullptr;
};
