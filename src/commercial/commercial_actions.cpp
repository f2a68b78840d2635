/*
 * Builds a document's action list by reading its fields once, reducing them to named conditions,
 * and adding each action whose condition holds. The order of the add calls is the display order.
 * The name in an action is what the caller later posts or passes to the form, so labels may change
 * freely but names may not.
 */
#include "commercial/commercial_actions.h"

#include "commercial/commercial_record.h"

QList<CommercialAction> commercialActions(const Record &document, bool writable, bool linkCreated)
{
    using Kind = CommercialAction::Kind;
    const QString kind = fieldText(document, QStringLiteral("kind"));
    const QString status = fieldText(document, QStringLiteral("status"));
    // Kept apart from status: with status "issued" but another display_status, a quote loses
    // acceptance and decline yet still offers a revision.
    const QString displayStatus = fieldText(document, QStringLiteral("display_status"));
    const bool issued = !fieldText(document, QStringLiteral("issued_at")).isEmpty();
    // A draft made from a quote or invoice can be issued or cancelled, but not edited.
    const bool fromOther = !fieldText(document, QStringLiteral("quote_id")).isEmpty()
                           || !fieldText(document, QStringLiteral("invoice_id")).isEmpty();
    const bool closed = status == QLatin1String("cancelled") || status == QLatin1String("superseded");
    const bool draft = status == QLatin1String("draft");
    const bool quote = kind == QLatin1String("quote");
    const bool openInvoice = writable && kind == QLatin1String("invoice") && status == QLatin1String("issued");
    // Needs an issue date and a status other than cancelled or superseded.
    const bool sendable = writable && issued && !closed;
    const bool decidable = writable && quote && displayStatus == QLatin1String("issued");

    QList<CommercialAction> actions;
    const auto add = [&actions](bool shown, CommercialAction action) {
        if (shown)
            actions.append(action);
    };
    // Does not depend on writable: a cancelled document with an issue date, seen read-only, still
    // offers its PDF.
    add(issued, {Kind::SharePDF, {}, QStringLiteral("Share PDF"), {}});
    add(writable && draft && !fromOther, {Kind::Form, QStringLiteral("save"), QStringLiteral("Edit draft"), {}});
    // The label takes the raw kind, so "quote" gives "Issue quote".
    add(writable && draft,
        {Kind::Direct, QStringLiteral("issue"), QStringLiteral("Issue ") + kind, QStringLiteral("issueCommercialDocument")});
    add(sendable, {Kind::Direct, QStringLiteral("email"), QStringLiteral("Email document"), {}});
    add(sendable, {Kind::Direct, QStringLiteral("share"), QStringLiteral("Create customer link"), {}});
    add(sendable, {Kind::Direct, QStringLiteral("revoke_links"), QStringLiteral("Revoke customer links"), {}});
    add(decidable, {Kind::Form, QStringLiteral("accept"), QStringLiteral("Record acceptance"), {}});
    add(decidable, {Kind::Form, QStringLiteral("decline"), QStringLiteral("Record decline"), {}});
    add(writable && quote
            && (status == QLatin1String("issued") || status == QLatin1String("accepted")
                || status == QLatin1String("declined")),
        {Kind::Direct, QStringLiteral("revise"), QStringLiteral("Create revision"), {}});
    add(writable && quote && status == QLatin1String("accepted"),
        {Kind::Form, QStringLiteral("allocate"), QStringLiteral("Create staged invoice"), {}});
    add(openInvoice, {Kind::Form, QStringLiteral("payment"), QStringLiteral("Record payment"), {}});
    // Shares the name "allocate" with the staged invoice above. One needs a quote and the other an
    // invoice, so the two cannot appear together.
    add(openInvoice, {Kind::Form, QStringLiteral("allocate"), QStringLiteral("Create credit note"), {}});
    add(openInvoice, {Kind::Direct, QStringLiteral("close_checkout"), QStringLiteral("Reconcile / close checkout"), {}});
    // A credit can be cancelled only as a draft; other kinds can be until they are cancelled or
    // superseded.
    add(writable && !closed && (kind != QLatin1String("credit") || draft),
        {Kind::Form, QStringLiteral("cancel"), QStringLiteral("Cancel document"), {}});
    add(linkCreated, {Kind::ShareLink, {}, QStringLiteral("Share customer link"), {}});
    return actions;
}

bool canReversePayment(const JSONValue &state, const Record &payment)
{
    return fieldText(payment, QStringLiteral("kind")) == QLatin1String("manual") && commercial::canWrite(state)
           && !commercial::isReversed(state, commercial::idOf(payment));
}
