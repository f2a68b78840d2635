#pragma once

#include "technician/screens/technician_rows.h"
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
    Q_PROPERTY(TechnicianRows *drafts READ drafts CONSTANT)
    Q_PROPERTY(TechnicianRows *diaries READ diaries CONSTANT)

public:
    explicit TechnicianDiariesController(QObject *parent = nullptr);

    bool recordEnabled() const;
    // Rows: key, label, record, quick. "diary:" drafts by key.
    TechnicianRows *drafts() const { return m_drafts; }
    // Rows: key, label, editable, diary. In the server's order.
    TechnicianRows *diaries() const { return m_diaries; }

    Q_INVOKABLE void refresh();

protected:
    void workspaceUpdated() override;

private:
    TechnicianRows *m_drafts;
    TechnicianRows *m_diaries;
};
