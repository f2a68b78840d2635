#pragma once

#include "ui/row_model.h"
#include "technician/screens/technician_screen.h"

#include <QVariantMap>

// The technician's More menu: its links are fixed; it signs the worker out.
class TechnicianMoreController : public TechnicianScreen {
    Q_OBJECT
    QML_ELEMENT

public:
    using TechnicianScreen::TechnicianScreen;
    // Ends the worker session without asking; the window then leaves the tabs.
    Q_INVOKABLE void signOut();
};

// The diary list: the working site, the visit it records, the device drafts
// of diaries and the server's diaries, both of the working site (or of every
// site while none is chosen).
class TechnicianDiariesController : public TechnicianScreen {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool recordEnabled READ recordEnabled NOTIFY changed)
    Q_PROPERTY(RowModel *drafts READ drafts CONSTANT)
    Q_PROPERTY(RowModel *diaries READ diaries CONSTANT)

public:
    explicit TechnicianDiariesController(QObject *parent = nullptr);

    bool recordEnabled() const;
    // Rows: key, label, record, quick. "diary:" drafts by key.
    RowModel *drafts() const { return m_drafts; }
    // Rows: key, label, editable, diary. In the server's order.
    RowModel *diaries() const { return m_diaries; }


protected:
    void workspaceUpdated() override;

private:
    RowModel *m_drafts;
    RowModel *m_diaries;
};
