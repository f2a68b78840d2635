#pragma once

#include "foundation/model/json.h"
#include "foundation/model/stored_record.h"

#include <QAbstractListModel>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>
#include <vector>

class Workspace;
Q_MOC_INCLUDE("workspace/workspace.h")

// A list of one module's records, read from the workspace's record queries
// and kept in step with them: every change of the workspace's records is
// applied as row insertions, removals, moves and data changes matched by
// record id, never as a reset. Filtering, searching, ordering and a row limit
// run here, so views only bind.
//
// Rows pass, in this order: the module's records (Workspace::records with
// `scoped`, or the source set from C++), the C++ filter, the status filter,
// the search, the order, and the limit. The search never looks at the fields
// the signed-in member may not see (hiddenFieldKeys).
class RecordListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(Workspace *workspace READ workspace WRITE setWorkspace NOTIFY workspaceChanged)
    Q_PROPERTY(QString module READ module WRITE setModule NOTIFY moduleChanged)
    Q_PROPERTY(bool scoped READ scoped WRITE setScoped NOTIFY scopedChanged)
    Q_PROPERTY(QString status READ status WRITE setStatus NOTIFY statusChanged)
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY searchChanged)
    Q_PROPERTY(Order order READ order WRITE setOrder NOTIFY orderChanged)
    Q_PROPERTY(int limit READ limit WRITE setLimit NOTIFY limitChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(int matchCount READ matchCount NOTIFY countChanged)

public:
    enum Order {
        // As the workspace holds them.
        SourceOrder,
        // "date" (or "updated_at" when there is no date) descending, then
        // "updated_at" descending, then the title ascending.
        NewestFirst,
        // "due_date" ascending; undated first.
        DueDateAscending,
        // "start_time" ascending, then "id" ascending.
        StartTimeAscending,
    };
    Q_ENUM(Order)

    enum Role {
        IdRole = Qt::UserRole + 1,
        RecordRole,
        TitleRole,
        StatusRole,
        PendingRole,
    };

    explicit RecordListModel(QObject *parent = nullptr);
    ~RecordListModel() override;

    Workspace *workspace() const;
    void setWorkspace(Workspace *workspace);
    QString module() const { return m_module; }
    void setModule(const QString &module);
    bool scoped() const { return m_scoped; }
    void setScoped(bool scoped);
    // The exact "status" text a record must have; "" keeps every status.
    QString status() const { return m_status; }
    void setStatus(const QString &status);
    // Kept: records one of whose values, or the title of whose site, contains
    // the text without regard to case. Used as typed (not trimmed).
    QString search() const { return m_search; }
    void setSearch(const QString &search);
    Order order() const { return m_order; }
    void setOrder(Order order);
    // At most this many rows; negative for no limit.
    int limit() const { return m_limit; }
    void setLimit(int limit);

    // The rows shown; and the number of records that pass every filter before
    // the limit.
    int count() const { return int(m_rows.size()); }
    int matchCount() const { return m_matchCount; }
    QList<Record> rows() const;
    QStringList ids() const;

    // Replaces where the records come from (Workspace::records(module,
    // scoped) by default); the model reloads at once and at every change of
    // the workspace's records.
    void setSource(std::function<QList<Record>()> source);
    // A further test every record must pass; the model applies it at once.
    // It is given the record as held: reading a few fields from it (fieldText)
    // parses nothing.
    void setFilter(std::function<bool(const StoredRecord &)> filter);
    // Reads the records again (after a change the workspace does not signal,
    // such as the business day of a filter).
    Q_INVOKABLE void reload();
    // Whether the search texts are prepared ahead, for a list a member
    // searches: after each read, in short slices of the event loop, so that
    // the first keystroke finds them built. Off by default.
    void setPreparesSearch(bool prepares);
    // Whether every read record's search text is built.
    bool searchPrepared() const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Whether the record's display texts (the hidden keys left out), or its
    // site's title, contain the search text without regard to case.
    static bool matchesSearch(const Workspace &workspace, const Record &record, const QString &search,
                              const QSet<QString> &hiddenKeys);
    // a before b in the order.
    static bool before(Order order, const Record &a, const Record &b);
    // The texts `before` compares for a record, most significant first, in
    // one buffer: each text's UTF-16 code units written as UTF-8 writes code
    // points, so that the bytes of two texts compare as the texts do. For
    // the dates, times and names most orders read that is one allocation of
    // a byte a character instead of three of two.
    struct SortKeys {
        QByteArray texts; // what follows the third text is not compared
        quint32 firstEnd = 0; // where the first text ends in `texts`
        quint32 secondEnd = 0; // the second
        quint32 thirdEnd = 0; // the third
    };
    // With `status`, the record's status is read into it in the same pass.
    static SortKeys sortKeys(Order order, const StoredRecord &record, QString *status = nullptr);
    // Below 0 when a goes before b, above 0 when after, 0 when neither.
    static int compareKeys(Order order, const SortKeys &a, const SortKeys &b);

signals:
    void workspaceChanged();
    void moduleChanged();
    void scopedChanged();
    void statusChanged();
    void searchChanged();
    void orderChanged();
    void limitChanged();
    void countChanged();

private:
    // One read record. Tens of thousands of them can be held, so what is
    // derived from the record is kept small: its status as a number of
    // m_statusTexts, and its order keys and search text in one buffer.
    struct Entry {
        StoredRecord record; // the workspace's, sharing its text
        QString key; // the id, with its occurrence number when ids repeat
        // The texts the order compares, read once per read; once searched,
        // keys.texts goes on past keys.thirdEnd with the display texts that
        // are searched in place in the record's text (their number, then
        // the place and length of each, two bytes apiece), then the other
        // folded display texts searched, in UTF-8, ending with the folded
        // title of the record's site, of haystackTitle bytes (-1 while not
        // built).
        mutable SortKeys keys;
        mutable qint32 haystackTitle = -1;
        qint32 status = 0; // its number in m_statusTexts
        qsizetype source = 0; // the record's place in the read
    };
    struct Row {
        QString key;
        StoredRecord record;
        qsizetype entry = -1; // in m_entries of m_rowsGeneration
    };

    // Reads and orders the records; then filters.
    void rebuild();
    // Builds search texts for a slice of the entries, and asks for the next
    // slice while some are left.
    void prepareSearchSlice();
    // Applies filter, status, search and limit to the read records; when
    // narrowing, only to those that passed the last time (the search grew).
    void refilter(bool narrowing = false);
    // Turns the shown rows into `next` with fine-grained signals.
    void applyRows(QList<Row> next);
    // Puts the kept rows into the order of their places among the next rows.
    void orderKeptRows(const std::function<qsizetype(const Row &)> &placeOf, qsizetype nextSize);
    // The shown row at that index, also while applyRows is under way.
    const Row &rowAt(int row) const;
    // The entry's search text, built when it is not: the folded texts held
    // (those not read in place from the record's text, as foldedTextsFromText
    // lists them) and its site's title.
    QByteArrayView haystack(const Entry &entry) const;
    // Whether the entry's search text holds the search.
    bool searchFinds(const Entry &entry) const;
    // Appends the folded display texts of a record held as text, read
    // without parsing it, with room for `more` bytes after them; false when
    // it needs parsing (having appended some).
    bool foldedTextsFromText(const StoredRecord &record, QByteArray &folded, qsizetype more) const;
    // Drops the entry's search text.
    static void forgetHaystack(Entry &entry);
    // Gives the entry the order keys, keeping its search text.
    static void setKeys(Entry &entry, SortKeys keys);
    // The folded title of the record's site in UTF-8, read once per read of
    // the records.
    const QByteArray &siteTitle(const StoredRecord &record) const;
    // Whether the entry's search text was built and ends with its site's
    // title as it is now.
    bool haystackCurrent(const Entry &entry) const;

    QPointer<Workspace> m_workspace;
    QMetaObject::Connection m_connection;
    QString m_module;
    bool m_scoped = true;
    QString m_status;
    QString m_search;
    QString m_foldedSearch;
    QByteArray m_foldedSearchText; // m_foldedSearch in UTF-8
    bool m_searchIsAscii = true;
    Order m_order = SourceOrder;
    int m_limit = -1;
    std::function<QList<Record>()> m_source;
    std::function<bool(const StoredRecord &)> m_filter;

    QList<Entry> m_entries; // read and ordered
    quint64 m_entriesGeneration = 0; // moves on with every read
    Order m_entriesOrder = SourceOrder; // the order the entries' keys are for
    QHash<QString, qint32> m_statusTexts; // the statuses read, each numbered once
    bool m_repeatedIDs = false; // whether an id repeats among the entries
    quint64 m_rowsGeneration = 0; // the read the shown rows come from
    // While a read applies its rows: for each entry of the read before, the
    // entry of the same key in this read, or -1 (gone).
    std::vector<qsizetype> m_carried;
    QSet<QString> m_hiddenKeys;
    QList<QByteArray> m_hiddenKeyTexts; // the same keys in UTF-8
    // The folded site titles searched, by "project_id" text, for the current read.
    mutable QHash<QString, QByteArray> m_siteTitles;
    QList<Row> m_rows; // shown
    // While applyRows works, the rows shown are m_front followed by
    // m_back[m_backStart...] (or, while it removes, by m_back reversed).
    enum class Staging { None, Removing, Inserting };
    Staging m_staging = Staging::None;
    QList<Row> m_front;
    QList<Row> m_back;
    qsizetype m_backStart = 0;
    int m_matchCount = 0;
    bool m_preparesSearch = false;
    QTimer *m_preparing = nullptr; // the next slice, while one is asked for
    qsizetype m_preparedUpTo = 0; // entries before it have their search texts
    // The entries that passed the last filtering, and the read they are of.
    QList<qsizetype> m_matched;
    quint64 m_matchedGeneration = 0;
};
