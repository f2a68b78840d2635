#pragma once

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The state behind TarvelChoiceMenu: entries {id, title} in order and the id
// of the chosen one. The shown title is that of the first entry whose id
// equals the selection exactly, else "Choose…".
class ChoiceList : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList choices READ choices WRITE setChoices NOTIFY choicesChanged)
    Q_PROPERTY(QString selection READ selection WRITE setSelection NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedTitle READ selectedTitle NOTIFY selectedTitleChanged)

public:
    using QObject::QObject;

    QVariantList choices() const { return m_choices; }
    void setChoices(const QVariantList &choices);
    QString selection() const { return m_selection; }
    void setSelection(const QString &selection);

    QString selectedTitle() const;

    static QString selectedTitle(const QVariantList &choices, const QString &selection);

signals:
    void choicesChanged();
    void selectionChanged();
    void selectedTitleChanged();

private:
    void updateTitle();

    QVariantList m_choices;
    QString m_selection;
    QString m_title = selectedTitle({}, {});
};
