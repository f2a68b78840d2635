#pragma once

#include "foundation/model/json.h"

#include <QList>
#include <QString>

// The buttons of a document's "Actions" section and the rule that shows each.
struct CommercialAction {
    enum class Kind {
        Direct, // posted at once: "issue", "email", "share", "revoke_links", "revise", "close_checkout"
        Form, // opens the document form with `name` as its action
        SharePDF, // fetches the PDF and offers it in the share sheet
        ShareLink, // offers the customer link created in this view
    };

    Kind kind;
    QString name; // the action posted or the form's action; empty for the two shares
    QString label;
    QString objectName; // the accessibility identifier, when it has one

    bool operator==(const CommercialAction &) const = default;
};

// The actions that apply to the document, in display order. writable: the
// state grants changes ("can_write" true) and the workspace is online and not
// showing downloaded-site data. linkCreated: a customer link was created in
// this view.
QList<CommercialAction> commercialActions(const Record &document, bool writable, bool linkCreated);

// Whether a payment row offers "Reverse payment": a "manual" payment, a state
// whose "can_write" is true, and no other payment naming it in "parent_id".
bool canReversePayment(const JSONValue &state, const Record &payment);
