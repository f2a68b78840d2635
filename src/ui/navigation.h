#pragma once

#include "ui/editor_destination.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlListProperty>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// The screens a navigation stack can show. Each has one route in the
// application's route tables; a stack asked for one without a route warns.
namespace Destination {
Q_NAMESPACE
QML_ELEMENT

enum Kind {
    // A record page: module and record id (a server id or a "local:" one).
    RecordDetail,
    // The record editor, presented in a sheet for an EditorDestination.
    RecordEditor,
    // The register of one module.
    Register,
    // A report: the report id ("daily", "weekly").
    Report,
    SyncCentre,
    // "App & support".
    AppSupport,
    // "Account & settings".
    AccountSettings,
    // The field worker's sign-in with a site link (a sheet).
    TechnicianLogin,
    // The account sheet: sign-up, reset request, e-mail links, invitations.
    AccountFlow,
    // The crew calendar of planned visits.
    CrewCalendar,
    // Site attendance, evacuation roll call and site alerts.
    SiteSafety,
    // The safety hub: site SWMS, document library, acknowledgements
    // ({"manager": true} for company members).
    FieldSafety,
    // The site plans of a site ({"project": site id, "" for all sites}).
    SiteMaps,
    // Performance and costs.
    Analytics,
    // Quotes, invoices, credit notes, payments and customers.
    Commercial,
    // People, invitations, roles and worker access.
    PeopleAccess,
    // The member's companies: switching, renaming, creating, joining.
    CompanyProfile,
    // The import of planting batches from a CSV file.
    PlantImport,
    // The review of one queued submission ({"submissionId"}).
    SubmissionReview,
    // A queued work-area handover reopened on the current plan ({"submissionId"}).
    MapSubmissionCorrection,
    // The work-area editor in a sheet ({"map": plan record, "area": work-area
    // record or null, "image": decoded plan QImage or null, "retained": values
    // to start from}).
    AreaEditor,
    // One site plan's detail ({"map": the plan record}).
    SitePlan,
    // The field worker's screens ({"project"}: a site id, {"visit"}: a
    // planned visit, {"map"}: a site plan, {"source", "quick"}: a diary).
    TechnicianSites,
    TechnicianSiteOverview,
    TechnicianVisit,
    TechnicianSitePlans,
    TechnicianMapDetail,
    TechnicianDiaryEditor,
    TechnicianDiaryRead,
    TechnicianSite,
    TechnicianPhotos,
    TechnicianIssues,
    TechnicianDiaries,
    TechnicianMore,
    TechnicianSavedWork,
    TechnicianTimesheets,
    TechnicianCalendar,
    // One commercial document ({"model": the register's CommercialModel, "documentID"}).
    CommercialDocument,
    // Invoicing settings and payments ({"model": the register's CommercialModel}).
    CommercialSettings,
    // A field worker's access ({"worker": directory entry, "directory": its PeopleAccessController}).
    WorkerAccess,
    // The SWMS editor ({"siteId", "swmsId": "" for a new SWMS, "manager"}).
    SwmsEditor,
    // The safety document publisher ({"field": the field-work data}).
    FieldDocumentPublisher,
};
Q_ENUM_NS(Kind)

// The name of the destination's screen, as a missing route's warning names it: "Record
// detail", "Record editor", "Register", "Reports", "Sync Centre", "App &
// support", "Account & settings", "Technician access", "Account".
QString title(Kind destination);

} // namespace Destination

// One typed request to push a screen: the destination and its values. The
// screen is created with properties(), so a destination's screen declares
// those properties.
struct NavigationRequest {
    Q_GADGET
    QML_VALUE_TYPE(navigationRequest)
    Q_PROPERTY(int destination READ destinationValue)
    Q_PROPERTY(QString title READ title)
    Q_PROPERTY(QVariantMap properties READ properties)

public:
    Destination::Kind destination = Destination::RecordDetail;
    // RecordDetail and Register: the module id.
    QString module;
    // RecordDetail: the record id.
    QString id;
    // Report: the report id.
    QString report;
    // Any other destination: its screen's properties as given.
    QVariantMap arguments;

    static NavigationRequest record(const QString &module, const QString &id);
    static NavigationRequest reg(const QString &module);
    static NavigationRequest reportOf(const QString &report);
    static NavigationRequest screen(Destination::Kind destination, const QVariantMap &arguments = {});

    int destinationValue() const { return destination; }
    QString title() const { return Destination::title(destination); }
    // The screen's initial properties: RecordDetail {"entity", "recordId"},
    // Register {"entity"} and its arguments, Report {"report"}, others the
    // arguments.
    QVariantMap properties() const;

    bool operator==(const NavigationRequest &) const = default;
};

Q_DECLARE_METATYPE(NavigationRequest)

// The navigation of one stack (each tab has its own, so does a sheet that
// navigates). Screens call its requests; the stack (NavigationStack in QML)
// follows its signals. It also holds the editor destination of the stack's
// record editor sheet: set by presentEditor, cleared when the sheet closes.
//
// Sheets other than the editor (the account sheet, the technician access) are
// presented the same way: present() shows the destination's sheet, one at a
// time; closing it clears it and announces sheetDismissed.
//
// A screen reaches it through its `navigation` property, which the stack sets
// on every screen it shows.
class Navigation : public QObject {
    Q_OBJECT
    QML_ELEMENT

    // The number of screens on the stack, kept by the stack.
    Q_PROPERTY(int depth READ depth WRITE setDepth NOTIFY depthChanged)
    Q_PROPERTY(bool editorShown READ editorShown NOTIFY editorChanged)
    Q_PROPERTY(EditorDestination editor READ editorValue NOTIFY editorChanged)
    Q_PROPERTY(bool sheetShown READ sheetShown NOTIFY sheetChanged)
    Q_PROPERTY(NavigationRequest sheet READ sheetValue NOTIFY sheetChanged)

public:
    explicit Navigation(QObject *parent = nullptr);

    int depth() const { return m_depth; }
    void setDepth(int depth);
    const std::optional<EditorDestination> &editor() const { return m_editor; }
    bool editorShown() const { return m_editor.has_value(); }
    EditorDestination editorValue() const { return m_editor.value_or(EditorDestination()); }
    const std::optional<NavigationRequest> &sheet() const { return m_sheet; }
    bool sheetShown() const { return m_sheet.has_value(); }
    NavigationRequest sheetValue() const { return m_sheet.value_or(NavigationRequest()); }

    // Pushes the destination's screen.
    void push(const NavigationRequest &request);
    Q_INVOKABLE void openRecord(const QString &module, const QString &id) { push(NavigationRequest::record(module, id)); }
    Q_INVOKABLE void openRegister(const QString &module) { push(NavigationRequest::reg(module)); }
    // The register opened with a status filter already set ("" for none).
    Q_INVOKABLE void openRegisterWithStatus(const QString &module, const QString &status)
    {
        NavigationRequest request = NavigationRequest::reg(module);
        request.arguments.insert(QStringLiteral("status"), status);
        push(request);
    }
    Q_INVOKABLE void openReport(const QString &report) { push(NavigationRequest::reportOf(report)); }
    Q_INVOKABLE void open(Destination::Kind destination, const QVariantMap &arguments = {})
    {
        push(NavigationRequest::screen(destination, arguments));
    }

    // Presents the record editor sheet for the destination (replacing one shown).
    Q_INVOKABLE void presentEditor(const EditorDestination &destination);
    // The same for a new record of the module; `project` is the site to preset
    // (pass undefined for none).
    Q_INVOKABLE void presentNewRecord(const QString &entity, const QVariant &project = {});
    // The same for an existing record; diaryActivity -1 for none.
    Q_INVOKABLE void presentRecordEditor(const QString &entity, const QJsonObject &row, int diaryActivity = -1);
    // The editor sheet closed: the destination is cleared and nothing else happens.
    Q_INVOKABLE void dismissEditor();

    // Presents the destination's sheet (replacing one shown); its component
    // gets the arguments as properties.
    void present(const NavigationRequest &request);
    Q_INVOKABLE void presentSheet(Destination::Kind destination, const QVariantMap &arguments = {})
    {
        present(NavigationRequest::screen(destination, arguments));
    }
    // The sheet closed: cleared, and sheetDismissed announces which one it was.
    Q_INVOKABLE void dismissSheet();

    // Pops the top screen (the root stays); popToRoot pops all but the root.
    Q_INVOKABLE void pop() { emit popRequested(false); }
    Q_INVOKABLE void popToRoot() { emit popRequested(true); }

signals:
    void pushRequested(const NavigationRequest &request);
    void popRequested(bool toRoot);
    void editorChanged();
    void sheetChanged();
    void sheetDismissed(const NavigationRequest &request);
    void depthChanged();

private:
    int m_depth = 0;
    std::optional<EditorDestination> m_editor;
    std::optional<NavigationRequest> m_sheet;
};

// One entry of the route table: the screen shown for a destination. The
// screen is a component, or the URL of its QML file (`source`), compiled when
// the route is first used: a screen seldom shown, such as a sheet, then costs
// nothing before it is asked for. `properties` are given to every screen
// pushed or sheet presented through the route, under the request's own (the
// record editor's sheet takes its destination only).
class Route : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(Destination::Kind destination READ destination WRITE setDestination NOTIFY changed)
    Q_PROPERTY(QQmlComponent *screen READ screen WRITE setScreen NOTIFY changed)
    Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY changed)
    Q_PROPERTY(QVariantMap properties READ properties WRITE setProperties NOTIFY changed)

public:
    using QObject::QObject;
    Destination::Kind destination() const { return m_destination; }
    void setDestination(Destination::Kind destination);
    // The component, made from `source` on first use when none was given.
    QQmlComponent *screen();
    void setScreen(QQmlComponent *screen);
    QUrl source() const { return m_source; }
    void setSource(const QUrl &source);
    // Whether the screen's component exists: given, or made from `source`.
    bool screenMade() const { return !m_screen.isNull(); }
    QVariantMap properties() const { return m_properties; }
    void setProperties(const QVariantMap &properties);

signals:
    void changed();

private:
    Destination::Kind m_destination = Destination::RecordDetail;
    QPointer<QQmlComponent> m_screen;
    QUrl m_source;
    QVariantMap m_properties;
};

// The routes of the application's navigation stacks, declared once in QML:
//
//   RouteTable {
//       Route { destination: Destination.AppSupport; screen: Component { DiagnosticsView {} } }
//   }
class RouteTable : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_CLASSINFO("DefaultProperty", "routes")

    Q_PROPERTY(QQmlListProperty<Route> routes READ routeList NOTIFY routesChanged)

public:
    using QObject::QObject;
    QQmlListProperty<Route> routeList();
    // The screen of the destination, null when it has none yet (the first
    // route of a destination wins).
    Q_INVOKABLE QQmlComponent *screenFor(int destination) const;
    // The properties a screen of the destination is made with: the route's,
    // and over them the request's.
    Q_INVOKABLE QVariantMap propertiesFor(int destination, const QVariantMap &request) const;

signals:
    void routesChanged();

private:
    QList<Route *> m_routes;
};
