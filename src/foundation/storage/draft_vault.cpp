/*
 * Stores unfinished forms as encrypted files and gives them back to the same person in the same
 * role. The public operations hand their work to one serial executor, where the private helpers
 * share the vault's state without a lock. A save goes from envelope to JSON to sealed box to file;
 * a load goes the other way and then compares the owner written inside the envelope, since the
 * file name leaves the role out. Failures are treated by purpose: load lets them through, open
 * turns them into a sentence for the form, and storedAt takes them as no draft.
 */
#include "draft_vault.h"

#include "foundation/model/tarvel_error.h"
#include "keychain.h"
#include "private_files.h"
#include "sealed_box.h"
#include "stored_json.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace {

SharedInstance<DraftVault> sharedVault;

// Whether a stored draft is the one of this person, company, role and form.
bool isDraftOf(const DraftEnvelope &stored, const QString &user, const QString &company, const QString &role,
               const QString &module, const QString &record)
{
    // The role has to be compared here because two roles of one person share a file name; without
    // it, one role would be shown the other's draft.
    return stored.user == user && stored.company == company && stored.role == role && stored.module == module
        && stored.record == record;
}

} // namespace

// The contains test keeps values that name no version apart from values whose version is null, so
// a null from cannot give a version to the former. With from "v1" and to "v2", values on "v1"
// move, while values on "v0" stay unchanged and the result is false.
bool moveFormVersion(Record &values, const JSONValue &from, const JSONValue &to)
{
    static const QString versionKey = QStringLiteral("_expected_updated_at");
    if (!values.contains(versionKey) || !json::equal(values.value(versionKey), from))
        return false;
    values.insert(versionKey, to);
    return true;
}

Record DraftEnvelope::toJSON() const
{
    Record object{
        {QStringLiteral("user"), user},
        {QStringLiteral("company"), company},
        {QStringLiteral("role"), role},
        {QStringLiteral("module"), module},
        {QStringLiteral("record"), record},
        {QStringLiteral("values"), values},
        {QStringLiteral("attendance"), stored::objectArray(attendance)},
        {QStringLiteral("activities"), stored::objectArray(activities)},
        {QStringLiteral("items"), stored::objectArray(items)},
        {QStringLiteral("modified"), stored::timeValue(modified)},
    };
    if (ticket)
        object.insert(QStringLiteral("ticket"), ticket->toJSON());
    return object;
}

DraftEnvelope DraftEnvelope::fromJSON(const Record &object)
{
    DraftEnvelope envelope;
    envelope.user = stored::text(object, QStringLiteral("user"));
    envelope.company = stored::text(object, QStringLiteral("company"));
    envelope.role = stored::text(object, QStringLiteral("role"));
    envelope.module = stored::text(object, QStringLiteral("module"));
    envelope.record = stored::text(object, QStringLiteral("record"));
    envelope.values = stored::object(object, QStringLiteral("values"));
    envelope.attendance = stored::objectList(object, QStringLiteral("attendance"));
    envelope.activities = stored::objectList(object, QStringLiteral("activities"));
    envelope.items = stored::objectList(object, QStringLiteral("items"));
    envelope.modified = stored::time(object, QStringLiteral("modified"));
    // The ticket is the one part that may be missing; if it is present but does not decode, the
    // whole envelope fails with it.
    if (const std::optional<Record> ticket = stored::optionalObject(object, QStringLiteral("ticket")))
        envelope.ticket = MutationTicket::fromJSON(*ticket);
    return envelope;
}

DraftVault::DraftVault(QString root) : m_root(std::move(root)) {}

QString DraftVault::defaultRoot()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/TarvelDrafts");
}

std::shared_ptr<DraftVault> DraftVault::shared()
{
    return sharedVault.get();
}

void DraftVault::setShared(std::shared_ptr<DraftVault> vault)
{
    sharedVault.set(std::move(vault));
}

// Hashing gives a name of fixed length whatever characters the ids hold. The joined text is not
// unique: module "a/b" with record "c" and module "a" with record "b/c" both end in "a/b/c", which
// is why readers compare the envelope's own texts afterwards.
QString DraftVault::fileURL(const QString &userID, const QString &companyID, const QString &module,
                            const QString &record) const
{
    const QString name = userID + u'/' + companyID + u'/' + module + u'/' + record;
    return m_root + u'/' + sha256Hex(name) + QStringLiteral(".draft");
}

QByteArray DraftVault::key(const QString &userID)
{
    return storageKey(QStringLiteral("draft-key:") + userID, KeyCreation::WhenMissing);
}

// Writing the file is the last step, so a failure in sealing or in the role check leaves an
// earlier draft as it was. It must run on the executor, because it reads and sets m_swept without
// a lock.
void DraftVault::saveNow(const DraftEnvelope &envelope)
{
    ensurePrivateFolder(m_root);
    // The exchange sets the flag before the sweep starts, so the sweep is tried once per vault
    // object even if it throws.
    if (!std::exchange(m_swept, true))
        removeAbandonedTemporaries(m_root, [](QStringView name) { return name.endsWith(QLatin1String(".draft")); });
    const QByteArray plaintext = stored::write(envelope.toJSON());
    const std::optional<QByteArray> box = sealBox(plaintext, key(envelope.user));
    if (!box)
        throw TarvelError::message(QStringLiteral("Could not encrypt this draft."));
    const QString path = fileURL(envelope.user, envelope.company, envelope.module, envelope.record);
    // storedAt gives none both for a missing file and for one that cannot be opened, so neither
    // stops the save; what stops it is a readable draft that belongs to someone or something else.
    if (const std::optional<DraftEnvelope> stored = storedAt(path, envelope.user);
        stored && !isDraftOf(*stored, envelope.user, envelope.company, envelope.role, envelope.module, envelope.record))
        throw TarvelError::message(otherRoleText());
    writePrivateFile(path, *box);
}

std::optional<DraftEnvelope> DraftVault::storedAt(const QString &path, const QString &userID)
{
    if (!QFileInfo::exists(path))
        return std::nullopt;
    try {
        return DraftEnvelope::fromJSON(json::parseObject(openBox(readWholeFile(path), key(userID))));
    } catch (const std::exception &) {
        // A file that cannot be read, unsealed or decoded counts as no draft here. Callers that
        // must tell the difference use loadNow, which lets the exception through.
        return std::nullopt;
    }
}

QString DraftVault::otherRoleText()
{
    return QStringLiteral(
        "A device draft of this form saved under another role stays on this device, so this form keeps no device draft.");
}

std::optional<DraftEnvelope> DraftVault::loadNow(const WorkspaceUser &user, const QString &path,
                                                 const QString &module, const QString &record)
{
    // A missing file is the ordinary case of a form without a draft, so it is answered before the
    // key is fetched or the file is read.
    if (!QFileInfo::exists(path))
        return std::nullopt;
    const QByteArray box = readWholeFile(path);
    DraftEnvelope envelope = DraftEnvelope::fromJSON(json::parseObject(openBox(box, key(user.id))));
    // Texts holding "/" can join to the same file name; a draft of another
    // form is never handed to this one.
    if (!isDraftOf(envelope, user.id, user.company_id, user.role, module, record))
        return std::nullopt;
    return envelope;
}

QCoro::Task<> DraftVault::save(DraftEnvelope envelope)
{
    return m_executor.run([this, envelope = std::move(envelope)] { saveNow(envelope); });
}

QCoro::Task<std::optional<DraftEnvelope>> DraftVault::load(WorkspaceUser user, QString module, QString record)
{
    // The path is worked out in its own statement because the captures below move the user, module
    // and record away.
    QString path = fileURL(user.id, user.company_id, module, record);
    return m_executor.run([this, user = std::move(user), path = std::move(path), module = std::move(module),
                           record = std::move(record)] { return loadNow(user, path, module, record); });
}

QCoro::Task<DraftOpening> DraftVault::open(WorkspaceUser user, QString module, QString record)
{
    QString path = fileURL(user.id, user.company_id, module, record);
    return m_executor.run([this, user = std::move(user), path = std::move(path), module = std::move(module),
                           record = std::move(record)] {
        DraftOpening opening;
        try {
            opening.draft = loadNow(user, path, module, record);
        } catch (const std::exception &error) {
            // The error becomes text in the result, so the form can still open and knows that it
            // must leave the file alone.
            opening.blocked = QStringLiteral("Your protected draft could not be opened. ") + errorText(error);
            return opening;
        }
        // No draft although the file exists means that loadNow opened it and found another owner,
        // role or form. Both steps run in one executor job, so no other operation of this vault
        // can change the file between them.
        if (!opening.draft && QFileInfo::exists(path))
            opening.blocked = otherRoleText();
        return opening;
    });
}

QCoro::Task<> DraftVault::deleteDraft(WorkspaceUser user, QString module, QString record)
{
    QString path = fileURL(user.id, user.company_id, module, record);
    return m_executor.run([this, user = std::move(user), path = std::move(path)] {
        // Another role's draft under the same name stays; an unreadable one goes.
        if (const std::optional<DraftEnvelope> stored = storedAt(path, user.id);
            stored && (stored->role != user.role || stored->user != user.id || stored->company != user.company_id))
            return;
        // Reached when the draft is the member's own, when it cannot be opened, or when there is
        // no file.
        removeFileQuietly(path);
    });
}

QCoro::Task<> DraftVault::moveVersion(WorkspaceUser user, QString module, QString record, JSONValue from, JSONValue to)
{
    QString path = fileURL(user.id, user.company_id, module, record);
    return m_executor.run([this, user = std::move(user), path = std::move(path), module = std::move(module),
                           record = std::move(record), from = std::move(from), to = std::move(to)] {
        // Loading and saving form one executor job, so a save from the form cannot slip in between
        // and be overwritten with older values. The file is rewritten just when the version moved,
        // and the draft keeps its modified time.
        std::optional<DraftEnvelope> draft = loadNow(user, path, module, record);
        if (draft && moveFormVersion(draft->values, from, to))
            saveNow(*draft);
    });
}
