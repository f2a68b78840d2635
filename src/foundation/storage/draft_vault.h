#pragma once

#include "foundation/model/json.h"
#include "foundation/model/workspace_user.h"
#include "foundation/schema/mutation_ticket.h"
#include "serial_executor.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

// One unfinished company form kept on the device: who wrote it, for which
// module and record, the form's values and row lists, when it was written and
// the form's idempotency ticket, so that a submission retried after a restart
// carries the same key.
struct DraftEnvelope {
    QString user;
    QString company;
    QString role;
    QString module;
    // The caller's key for the record the form edits.
    QString record;
    Record values;
    QList<Record> attendance;
    QList<Record> activities;
    QList<Record> items;
    QDateTime modified;
    std::optional<MutationTicket> ticket;

    // "ticket" is left out when there is none.
    Record toJSON() const;
    // Every key but "ticket" is required; a missing or null "ticket" is none.
    // Throws TarvelError.
    static DraftEnvelope fromJSON(const Record &object);
    bool operator==(const DraftEnvelope &) const = default;
};

// Moves a form's values that stand on the version `from` (their
// "_expected_updated_at") onto `to`; whether they did. Values on another
// version, or naming none, stay as they are.
bool moveFormVersion(Record &values, const JSONValue &from, const JSONValue &to);

// What a form finds when it opens: its member's own draft, nothing, or a draft
// file of the form that the member cannot use (unreadable, or saved under
// another role), which the form then never writes over nor removes.
struct DraftOpening {
    std::optional<DraftEnvelope> draft;
    // The sentence for the form's error slot when the file cannot be used.
    QString blocked;
};

// The device drafts of company forms: one sealed file per (user, company,
// module, record) in root, named by the digest of those four texts and sealed
// under the user's draft key ("draft-key:" + user id in the keychain), which
// every draft of the user shares. Drafts are removed only by their forms; the
// first save removes the draft files a write left unfinished (its process
// killed).
//
// Operations run one at a time on the vault's own thread.
class DraftVault {
public:
    explicit DraftVault(QString root = defaultRoot());

    // The application data folder followed by "TarvelDrafts".
    static QString defaultRoot();
    static std::shared_ptr<DraftVault> shared();
    static void setShared(std::shared_ptr<DraftVault> vault);

    const QString &root() const { return m_root; }
    // root / sha256Hex(user "/" company "/" module "/" record) + ".draft".
    QString fileURL(const QString &userID, const QString &companyID, const QString &module,
                    const QString &record) const;

    // Seals the envelope and writes it, atomically, as the draft of its own
    // user, company, module and record, replacing an earlier one of the same
    // role. A draft there of another role (the file name does not tell roles
    // apart) is never written over: throws TarvelError otherRoleText().
    QCoro::Task<> save(DraftEnvelope envelope);
    // The member's draft of the module and record; none when there is no file,
    // or when the stored draft belongs to another user, company, role or form
    // (it then stays as it is). Throws when the file cannot be read, opened
    // with the member's key or decoded.
    QCoro::Task<std::optional<DraftEnvelope>> load(WorkspaceUser user, QString module, QString record);
    // load, and whether an existing file of the form is blocked for the member.
    QCoro::Task<DraftOpening> open(WorkspaceUser user, QString module, QString record);
    // Removes the member's draft of the module and record; a draft saved there
    // by the same person under another role stays. Never fails.
    QCoro::Task<> deleteDraft(WorkspaceUser user, QString module, QString record);
    // The member's draft of the module and record, when its form stood on the
    // version `from` (the values' "_expected_updated_at"), is written again
    // standing on `to`, everything else as it was; any other draft, and a
    // draft that names no version, stays as it is. Throws as load does, or
    // when the draft cannot be written.
    QCoro::Task<> moveVersion(WorkspaceUser user, QString module, QString record, JSONValue from, JSONValue to);

    // The sentence of a form whose draft file was saved under another role.
    static QString otherRoleText();

private:
    // The user's draft key, created and stored when the keychain has none.
    static QByteArray key(const QString &userID);
    void saveNow(const DraftEnvelope &envelope);
    std::optional<DraftEnvelope> loadNow(const WorkspaceUser &user, const QString &path, const QString &module,
                                         const QString &record);
    // The draft stored at path when it can be opened with the user's key;
    // none when there is no such file or it cannot be opened.
    std::optional<DraftEnvelope> storedAt(const QString &path, const QString &userID);

    QString m_root;
    bool m_swept = false; // the drafts a killed write left unfinished were removed (on the executor)
    SerialExecutor m_executor;
};
