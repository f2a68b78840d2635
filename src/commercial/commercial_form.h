#pragma once

#include "foundation/model/json.h"

#include "commercial/commercial_model.h"
#include "commercial/commercial_texts.h"
#include "ui/screen_controller.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QUuid>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <optional>

Q_MOC_INCLUDE("commercial/commercial_model.h")
Q_MOC_INCLUDE("ui/row_model.h")

class RowModel;

// How a commercial screen opens the document form: the job (`action`) and the
// document or customer it is about. Every request has an identity of its own,
// so a new request always opens a fresh form.
struct CommercialFormRequest {
    Q_GADGET
    QML_VALUE_TYPE(commercialFormRequest)
    Q_PROPERTY(QString id READ idText)
    Q_PROPERTY(QString action MEMBER action)
    Q_PROPERTY(QJsonObject document READ documentObject)
    Q_PROPERTY(bool hasDocument READ hasDocument)
    Q_PROPERTY(bool valid READ isValid)

public:
    QUuid id;
    QString action;
    std::optional<Record> document;

    static CommercialFormRequest make(const QString &action, const std::optional<Record> &document = std::nullopt)
    {
        return {QUuid::createUuid(), action, document};
    }
    QString idText() const { return id.toString(QUuid::WithoutBraces); }
    QJsonObject documentObject() const { return document.value_or(Record()); }
    bool hasDocument() const { return document.has_value(); }
    bool isValid() const { return !id.isNull(); }
    bool operator==(const CommercialFormRequest &other) const { return id == other.id; }
};

// The day count of a profile member for a new document's due date: true 1,
// false 0, a number, a text that is wholly a finite number; anything else 0.
// The fraction is dropped; counts beyond a 64-bit day range read as 0.
qint64 dueDayCount(const JSONValue &value);

// The document form: one sheet that creates and changes commercial records
// (quotes, invoices, drafts, customers, decisions, staged invoices, credit
// notes, payments, cancellations, payment reversals) and posts the result as
// one action through the shared CommercialModel, under the key of the form's
// own ticket. A saved form is `done` until its fields change. What the form
// shows are its own refusals and failures, never the model's messages of
// earlier changes.
class CommercialFormController : public ScreenController {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(CommercialModel *model READ model WRITE setModel NOTIFY modelChanged)
    Q_PROPERTY(CommercialFormRequest request READ request WRITE setRequest NOTIFY requestChanged)
    Q_PROPERTY(QString title READ title NOTIFY requestChanged)
    // "draft", "customer", "decision", "allocate", "payment" or "reason".
    Q_PROPERTY(QString mode READ mode NOTIFY requestChanged)
    Q_PROPERTY(bool showsPickers READ showsPickers NOTIFY requestChanged)
    Q_PROPERTY(QString documentKind READ documentKind NOTIFY requestChanged)
    Q_PROPERTY(CommercialFormTexts fieldTexts READ fieldTexts NOTIFY fieldsChanged)
    Q_PROPERTY(RowModel *lines READ lines CONSTANT)
    Q_PROPERTY(QVariantList customerChoices READ customerChoices NOTIFY choicesChanged)
    Q_PROPERTY(QVariantList projectChoices READ projectChoices NOTIFY choicesChanged)
    Q_PROPERTY(QVariantList taxChoices READ taxChoices NOTIFY choicesChanged)
    Q_PROPERTY(QVariantList stageChoices READ stageChoices CONSTANT)
    Q_PROPERTY(bool canSave READ canSave NOTIFY canSaveChanged)
    // The sentence of the last save's refusal of the amount while the amount
    // still does not read, until the next save; "" otherwise. The form's own
    // failures (a change the model could not make) are in `error`, in the
    // model's words.
    Q_PROPERTY(QString amountError READ amountError NOTIFY amountErrorChanged)
    Q_PROPERTY(bool initialised READ initialised NOTIFY fieldsChanged)

public:
    explicit CommercialFormController(QObject *parent = nullptr);
    ~CommercialFormController() override;

    CommercialModel *model() const { return m_model; }
    void setModel(CommercialModel *model);
    CommercialFormRequest request() const { return m_request; }
    void setRequest(const CommercialFormRequest &request);

    QString title() const;
    QString mode() const;
    bool showsPickers() const;
    QString documentKind() const;
    bool isDraftMode() const;

    const Record &fields() const { return m_fields; }
    const QList<Record> &lineRecords() const { return m_lines; }
    CommercialFormTexts fieldTexts() const;
    RowModel *lines() const { return m_lineRows; }
    QVariantList customerChoices() const;
    QVariantList projectChoices() const;
    QVariantList taxChoices() const;
    QVariantList stageChoices() const;
    // Online, nothing sending, and not done.
    bool canSave() const;
    bool initialised() const { return m_initialised; }
    QString amountError() const;

    // Fills the fields and lines once, from the request, the invoicing
    // profile and the workspace. Later calls do nothing.
    Q_INVOKABLE void prepare();
    Q_INVOKABLE QString fieldText(const QString &key) const;
    Q_INVOKABLE void setFieldText(const QString &key, const QString &text);
    Q_INVOKABLE QString lineText(int position, const QString &key) const;
    Q_INVOKABLE void setLineText(int position, const QString &key, const QString &text);
    Record blankLine() const;
    Q_INVOKABLE void addLine();
    Q_INVOKABLE void removeLine(int position);
    // Starts saveForm; the form reports `closed` when the change succeeded.
    Q_INVOKABLE void save();

    // The envelope the form would send now, or the sentence that refuses it.
    struct Envelope {
        std::optional<Record> body;
        QString refusal;
    };
    Envelope envelope() const;
    // Sends the envelope when the form can save; true when the change was
    // confirmed.
    QCoro::Task<bool> saveForm();

    // The moment "today" and due dates are taken from; tests fix it.
    using Clock = std::function<QDateTime()>;
    void setClock(Clock clock) { m_clock = std::move(clock); }

signals:
    void modelChanged();
    void requestChanged();
    void fieldsChanged();
    void choicesChanged();
    void canSaveChanged();
    void amountErrorChanged();
    // The change was confirmed: the sheet closes.
    void closed();

private:
    JSONValue profile() const;
    bool gstRegistered() const;
    void setFields(const Record &fields);
    void setLines(const QList<Record> &lines);
    void updateLineRows();

    QPointer<CommercialModel> m_model;
    CommercialFormRequest m_request;
    Record m_fields;
    QList<Record> m_lines;
    bool m_initialised = false;
    // The sentence of the last save's refusal (of its amount), "" after a
    // save that was not refused.
    QString m_amountRefusal;
    RowModel *m_lineRows;
    Clock m_clock;
    QList<QMetaObject::Connection> m_modelConnections;
};
