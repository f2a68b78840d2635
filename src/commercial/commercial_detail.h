#pragma once

#include "commercial/commercial_actions.h"
#include "commercial/commercial_form.h"
#include "commercial/commercial_texts.h"
#include "foundation/model/json.h"

#include "commercial/commercial_model.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

Q_MOC_INCLUDE("commercial/commercial_model.h")
Q_MOC_INCLUDE("ui/row_model.h")

class RowModel;

// The screen of one quote, invoice or credit note: its heading facts, line
// items with GST and totals, the actions that apply, its history and the
// amount of the bottom bar, all read from the shared model's state whenever
// it changes. It keeps no copy of the document.
class CommercialDetailController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(CommercialModel *model READ model WRITE setModel NOTIFY modelChanged)
    Q_PROPERTY(QString documentID READ documentID WRITE setDocumentID NOTIFY documentIDChanged)
    Q_PROPERTY(bool found READ found NOTIFY contentChanged)
    Q_PROPERTY(QString title READ title NOTIFY contentChanged)
    Q_PROPERTY(CommercialFacts facts READ facts NOTIFY contentChanged)
    Q_PROPERTY(bool isQuote READ isQuote NOTIFY contentChanged)
    Q_PROPERTY(bool isInvoice READ isInvoice NOTIFY contentChanged)
    Q_PROPERTY(QString barLabel READ barLabel NOTIFY contentChanged)
    Q_PROPERTY(QString barAmount READ barAmount NOTIFY contentChanged)
    Q_PROPERTY(RowModel *lines READ lines CONSTANT)
    Q_PROPERTY(RowModel *actions READ actions CONSTANT)
    Q_PROPERTY(RowModel *history READ history CONSTANT)
    Q_PROPERTY(QUrl link READ link NOTIFY linkChanged)
    Q_PROPERTY(QUrl exportURL READ exportURL NOTIFY exportChanged)

public:
    explicit CommercialDetailController(QObject *parent = nullptr);
    ~CommercialDetailController() override;

    CommercialModel *model() const { return m_model; }
    void setModel(CommercialModel *model);
    QString documentID() const { return m_documentID; }
    void setDocumentID(const QString &id);

    std::optional<Record> document() const;
    bool found() const { return document().has_value(); }
    // The number, or "Draft document" without one or without the document.
    QString title() const;
    // Display texts of the document; all empty without the document.
    CommercialFacts facts() const;
    bool isQuote() const;
    bool isInvoice() const;
    QString barLabel() const;
    QString barAmount() const;
    RowModel *lines() const { return m_lines; }
    RowModel *actions() const { return m_actions; }
    RowModel *history() const { return m_history; }
    QUrl link() const { return m_link; }
    QUrl exportURL() const { return m_exportURL; }

    // The state grants changes and the workspace is online and not cached.
    bool writable() const;
    QList<CommercialAction> actionList() const;

    // Runs the action of a row of `actions`.
    Q_INVOKABLE void trigger(int row);
    // Opens the form to reverse the payment of a row of `history`.
    Q_INVOKABLE void reversePayment(int row);
    Q_INVOKABLE void openDocument(int row);
    Q_INVOKABLE void removeExport();
    Q_INVOKABLE void refresh();
    // Puts the customer link on the clipboard.
    Q_INVOKABLE void copyLink();

    QCoro::Task<void> performAction(QString action);
    QCoro::Task<void> createCustomerLink();
    QCoro::Task<void> exportPDF();
    void openForm(const QString &action);
    void reversePaymentRecord(const Record &payment);

signals:
    void modelChanged();
    void documentIDChanged();
    void contentChanged();
    void linkChanged();
    void exportChanged();
    // The document form is to be shown for this request.
    void formRequested(const CommercialFormRequest &request);
    // The exported PDF is to be offered in the share sheet.
    void shareRequested(const QUrl &file);
    // The customer link is to be offered through the share menu.
    void linkShareRequested(const QUrl &link);
    // A related document is to be opened in a new view.
    void documentRequested(const QString &id);

private:
    void rebuild();
    void setLink(const QUrl &link);

    QPointer<CommercialModel> m_model;
    QString m_documentID;
    RowModel *m_lines;
    RowModel *m_actions;
    RowModel *m_history;
    QList<CommercialAction> m_actionList;
    QList<Record> m_historyRecords;
    QUrl m_link;
    QUrl m_exportURL;
    QList<QMetaObject::Connection> m_modelConnections;
};
