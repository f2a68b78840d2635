#pragma once

#include "workspace/workspace_screen.h"
#include "commercial/commercial_form.h"
#include "foundation/model/json.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

Q_MOC_INCLUDE("commercial/commercial_model.h")
Q_MOC_INCLUDE("ui/row_model.h")
Q_MOC_INCLUDE("workspace/workspace.h")

class CommercialModel;
class RowModel;
class Workspace;

// Whether the register shows a document: its "kind" is the section, it
// belongs to the selected site (when one is selected), and its number or
// title contains the search text without regard to case.
bool commercialMatches(const Record &document, const QString &section, const QString &selectedProject,
                       const QString &search);

// The commercial register: one list switching between quotes, invoices,
// credit notes and customers. It owns the CommercialModel that every
// commercial screen opened from it shares, and loads it when shown, when the
// member's company changes and when the application becomes active.
class CommercialViewController : public WorkspaceScreen {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(CommercialModel *model READ model CONSTANT)
    Q_PROPERTY(QString section READ section WRITE setSection NOTIFY sectionChanged)
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY searchChanged)
    Q_PROPERTY(RowModel *documents READ documents CONSTANT)
    Q_PROPERTY(RowModel *customers READ customers CONSTANT)
    Q_PROPERTY(QVariantList sections READ sections CONSTANT)
    Q_PROPERTY(bool canWrite READ canWrite NOTIFY contentChanged)
    Q_PROPERTY(bool showsNewDocument READ showsNewDocument NOTIFY contentChanged)
    Q_PROPERTY(QString newDocumentLabel READ newDocumentLabel NOTIFY sectionChanged)
    Q_PROPERTY(bool disconnected READ disconnected NOTIFY contentChanged)

public:
    explicit CommercialViewController(QObject *parent = nullptr);
    ~CommercialViewController() override;

    CommercialModel *model() const { return m_model; }
    QString section() const { return m_section; }
    void setSection(const QString &section);
    QString search() const { return m_search; }
    void setSearch(const QString &search);
    RowModel *documents() const { return m_documents; }
    RowModel *customers() const { return m_customers; }
    QVariantList sections() const;
    bool canWrite() const;
    bool showsNewDocument() const;
    QString newDocumentLabel() const { return QStringLiteral("New ") + m_section; }
    // Offline or showing downloaded-site data.
    bool disconnected() const;

    Q_INVOKABLE CommercialFormRequest newDocumentRequest() const;
    Q_INVOKABLE CommercialFormRequest newCustomerRequest() const;
    Q_INVOKABLE CommercialFormRequest customerRequest(int row) const;
    Q_INVOKABLE void reload();

signals:
    void sectionChanged();
    void searchChanged();
    void contentChanged();

private:
    void followWorkspace(Workspace *workspace) override;
    void refreshFromWorkspace() override;
    void rebuild();
    void companyMayHaveChanged();

    CommercialModel *m_model;
    QString m_section = QStringLiteral("quote");
    QString m_search;
    RowModel *m_documents;
    RowModel *m_customers;
    std::optional<QString> m_loadedCompany;
    bool m_loadedOnce = false;
};
