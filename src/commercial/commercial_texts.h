#pragma once

#include "foundation/model/json.h"

#include <QMetaProperty>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The display texts of one quote, invoice or credit note on its screen.
struct CommercialFacts {
    Q_GADGET
    QML_VALUE_TYPE(commercialFacts)
    Q_PROPERTY(QString heading MEMBER heading)
    Q_PROPERTY(QString customer MEMBER customer)
    Q_PROPERTY(QString status MEMBER status)
    Q_PROPERTY(QString revision MEMBER revision)
    Q_PROPERTY(QString dueDate MEMBER dueDate)
    Q_PROPERTY(QString scope MEMBER scope)
    Q_PROPERTY(QString exclusions MEMBER exclusions)
    Q_PROPERTY(QString terms MEMBER terms)
    Q_PROPERTY(QString tax MEMBER tax)
    Q_PROPERTY(QString total MEMBER total)
    Q_PROPERTY(QString paid MEMBER paid)
    Q_PROPERTY(QString credited MEMBER credited)
    Q_PROPERTY(QString outstanding MEMBER outstanding)

public:
    QString heading, customer, status, revision, dueDate, scope, exclusions, terms;
    QString tax, total, paid, credited, outstanding;
};

// The texts the document form's controls show, one per record member they
// edit, empty until the member has a value.
struct CommercialFormTexts {
    Q_GADGET
    QML_VALUE_TYPE(commercialFormTexts)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString email MEMBER email)
    Q_PROPERTY(QString address MEMBER address)
    Q_PROPERTY(QString abn MEMBER abn)
    Q_PROPERTY(QString note MEMBER note)
    Q_PROPERTY(QString stage MEMBER stage)
    Q_PROPERTY(QString percentage MEMBER percentage)
    Q_PROPERTY(QString reason MEMBER reason)
    Q_PROPERTY(QString amount MEMBER amount)
    Q_PROPERTY(QString date MEMBER date)
    Q_PROPERTY(QString reference MEMBER reference)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString due_date MEMBER due_date)
    Q_PROPERTY(QString scope MEMBER scope)
    Q_PROPERTY(QString exclusions MEMBER exclusions)
    Q_PROPERTY(QString terms MEMBER terms)
    Q_PROPERTY(QString customer_id MEMBER customer_id)
    Q_PROPERTY(QString project_id MEMBER project_id)

public:
    QString name, email, address, abn, note, stage, percentage, reason, amount, date, reference;
    QString title, due_date, scope, exclusions, terms, customer_id, project_id;
};

// The texts the invoicing settings' rows show, one per profile member.
struct CommercialSettingsTexts {
    Q_GADGET
    QML_VALUE_TYPE(commercialSettingsTexts)
    Q_PROPERTY(QString business_name MEMBER business_name)
    Q_PROPERTY(QString abn MEMBER abn)
    Q_PROPERTY(QString email MEMBER email)
    Q_PROPERTY(QString phone MEMBER phone)
    Q_PROPERTY(QString address MEMBER address)
    Q_PROPERTY(QString bank_details MEMBER bank_details)
    Q_PROPERTY(QString terms MEMBER terms)
    Q_PROPERTY(QString quote_days MEMBER quote_days)
    Q_PROPERTY(QString invoice_days MEMBER invoice_days)
    Q_PROPERTY(QString logo MEMBER logo)

public:
    QString business_name, abn, email, phone, address, bank_details, terms, quote_days, invoice_days, logo;
};

// The texts of a record's members under the gadget's property names; members
// the gadget has no property for are left out.
template <class Texts>
Texts textsOf(const Record &record)
{
    Texts texts;
    const QMetaObject &meta = Texts::staticMetaObject;
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
        const QMetaProperty property = meta.property(i);
        const auto member = record.constFind(QLatin1String(property.name()));
        if (member != record.constEnd())
            property.writeOnGadget(&texts, json::text(*member));
    }
    return texts;
}
