#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

namespace standin {

// The file a service keeps its data in between runs: one JSON object, private
// to the user (0600), replaced whole at each write (a new file beside it gets
// every byte and a sync before it is renamed over the old one), so that a
// kill at any moment leaves the old data or the new, never a part of either.
// While a service has the file, a second service cannot take it.
class KeptFile {
public:
    // Takes the file for this service and removes what a write cut short
    // left beside it. Throws std::runtime_error when another service has it.
    explicit KeptFile(QString path);
    ~KeptFile();
    KeptFile(const KeptFile &) = delete;
    KeptFile &operator=(const KeptFile &) = delete;

    const QString &path() const { return m_path; }
    // What the file holds; none when there is no file. Throws an exception
    // that gives the reason when it cannot be read or holds no JSON object.
    std::optional<QJsonObject> read() const;
    // Moves the file out of the way under a name of its own (for data that
    // cannot be used), and returns that name.
    QString setAside() const;
    // Throws std::runtime_error with the system's reason; the file then holds
    // what it held before.
    void write(const QJsonObject &data) const;

private:
    QString m_path;
    int m_lock = -1;
};

} // namespace standin
