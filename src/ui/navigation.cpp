/*
 * Carries requests to show screens from the code that makes them to the stack that shows them, and
 * finds the component for each destination. A pushed request is only passed on as a signal, while
 * the editor and the other sheet are held as state until dismissed, so bindings can follow them.
 * For a destination, the route table takes the first matching route, which supplies the component
 * and default properties; the request's own properties go over those. A component given by URL is
 * compiled on first use.
 */
#include "ui/navigation.h"

#include <QQmlEngine>

QString Destination::title(Kind destination)
{
    // The switch has no default, so a compiler that checks enum switches can point out a
    // destination without a title. A value outside the enum gets an empty title.
    switch (destination) {
    case RecordDetail:
        return QStringLiteral("Record detail");
    case RecordEditor:
        return QStringLiteral("Record editor");
    case Register:
        return QStringLiteral("Register");
    case Report:
        return QStringLiteral("Reports");
    case SyncCentre:
        return QStringLiteral("Sync Centre");
    case AppSupport:
        return QStringLiteral("App & support");
    case AccountSettings:
        return QStringLiteral("Account & settings");
    case TechnicianLogin:
        return QStringLiteral("Technician access");
    case AccountFlow:
        return QStringLiteral("Account");
    case CrewCalendar:
        return QStringLiteral("Crew calendar");
    case SiteSafety:
        return QStringLiteral("Site attendance & safety");
    case FieldSafety:
        return QStringLiteral("SWMS and document library");
    case SiteMaps:
        return QStringLiteral("Site maps & handover");
    case SitePlan:
        return QStringLiteral("Site plan");
    case Analytics:
        return QStringLiteral("Performance & costs");
    case Commercial:
        return QStringLiteral("Quotes & invoices");
    case PeopleAccess:
        return QStringLiteral("People & access");
    case CompanyProfile:
        return QStringLiteral("Company profile");
    case PlantImport:
        return QStringLiteral("Import planting batches");
    case SubmissionReview:
        return QStringLiteral("Review work");
    case MapSubmissionCorrection:
        return QStringLiteral("Correct handover");
    case AreaEditor:
        return QStringLiteral("Work area");
    case TechnicianSites:
        return QStringLiteral("Sites");
    case TechnicianSiteOverview:
        return QStringLiteral("Site");
    case TechnicianVisit:
        return QStringLiteral("Visit");
    case TechnicianSitePlans:
        return QStringLiteral("Site maps");
    case TechnicianMapDetail:
        return QStringLiteral("Site plan");
    case TechnicianDiaryEditor:
        return QStringLiteral("Site diary");
    case TechnicianDiaryRead:
        return QStringLiteral("Diary");
    case TechnicianSite:
        return QStringLiteral("Site safety");
    case TechnicianPhotos:
        return QStringLiteral("Photos");
    case TechnicianIssues:
        return QStringLiteral("Report issue");
    case TechnicianDiaries:
        return QStringLiteral("Diaries");
    case TechnicianMore:
        return QStringLiteral("More");
    case TechnicianSavedWork:
        return QStringLiteral("Saved work");
    case TechnicianTimesheets:
        return QStringLiteral("Timesheets");
    case TechnicianCalendar:
        return QStringLiteral("Calendar");
    case CommercialDocument:
        return QStringLiteral("Document");
    case CommercialSettings:
        return QStringLiteral("Invoicing settings");
    case WorkerAccess:
        return QStringLiteral("Worker access");
    case SwmsEditor:
        return QStringLiteral("Complete SWMS");
    case FieldDocumentPublisher:
        return QStringLiteral("Publish document");
    }
    return {};
}

NavigationRequest NavigationRequest::record(const QString &module, const QString &id)
{
    NavigationRequest request;
    request.destination = Destination::RecordDetail;
    request.module = module;
    request.id = id;
    return request;
}

NavigationRequest NavigationRequest::reg(const QString &module)
{
    NavigationRequest request;
    request.destination = Destination::Register;
    // `arguments` stays empty here; a caller may add to it before pushing, as
    // openRegisterWithStatus() does with "status".
    request.module = module;
    return request;
}

NavigationRequest NavigationRequest::reportOf(const QString &report)
{
    NavigationRequest request;
    request.destination = Destination::Report;
    request.report = report;
    return request;
}

NavigationRequest NavigationRequest::screen(Destination::Kind destination, const QVariantMap &arguments)
{
    NavigationRequest request;
    request.destination = destination;
    request.arguments = arguments;
    return request;
}

QVariantMap NavigationRequest::properties() const
{
    switch (destination) {
    case Destination::RecordDetail:
        return {{QStringLiteral("entity"), module}, {QStringLiteral("recordId"), id}};
    case Destination::Register: {
        QVariantMap properties = arguments;
        // The module goes in last, so it wins over an "entity" among the arguments. With the
        // argument {"status": "open"} the screen gets both "status" and "entity".
        properties.insert(QStringLiteral("entity"), module);
        return properties;
    }
    case Destination::Report:
        return {{QStringLiteral("report"), report}};
    default:
        return arguments;
    }
}

Navigation::Navigation(QObject *parent) : QObject(parent) {}

void Navigation::setDepth(int depth)
{
    if (m_depth == depth)
        return;
    m_depth = depth;
    emit depthChanged();
}

void Navigation::push(const NavigationRequest &request)
{
    // Nothing is stored: the request lives only in the signal, and m_depth changes when setDepth()
    // is called.
    emit pushRequested(request);
}

void Navigation::presentEditor(const EditorDestination &destination)
{
    // Emitted without comparing, so presenting the same destination again still notifies. When one
    // editor replaces another, editorShown stays true throughout.
    m_editor = destination;
    emit editorChanged();
}

void Navigation::presentNewRecord(const QString &entity, const QVariant &project)
{
    std::optional<QString> preset;
    // Undefined and null both mean no preset. An empty string is neither, so it is passed on as a
    // preset of "".
    if (project.isValid() && !project.isNull())
        preset = project.toString();
    presentEditor(EditorDestination::newRecord(entity, preset));
}

void Navigation::presentRecordEditor(const QString &entity, const QJsonObject &row, int diaryActivity)
{
    EditorDestination destination = EditorDestination::edit(entity, row);
    // 0 is a real activity index; only a negative number leaves the destination as edit() made it.
    if (diaryActivity >= 0)
        destination.diaryActivity = diaryActivity;
    presentEditor(destination);
}

void Navigation::dismissEditor()
{
    // A second dismissal finds nothing held and emits nothing, so it does no harm if closing is
    // reported twice.
    if (!m_editor)
        return;
    m_editor.reset();
    emit editorChanged();
}

void Navigation::present(const NavigationRequest &request)
{
    // A sheet replaced this way is not announced by sheetDismissed; only dismissSheet() emits
    // that.
    m_sheet = request;
    emit sheetChanged();
}

void Navigation::dismissSheet()
{
    if (!m_sheet)
        return;
    // The request is copied out because the signal needs it after the reset. The reset must come
    // before the signals: a handler of sheetDismissed may then present the next sheet, which a
    // later reset would wipe out.
    const NavigationRequest dismissed = *m_sheet;
    m_sheet.reset();
    emit sheetChanged();
    emit sheetDismissed(dismissed);
}

void Route::setDestination(Destination::Kind destination)
{
    // The four properties share the one changed() signal, so each real change makes bindings to
    // all of them run again; comparing first avoids needless rounds.
    if (m_destination == destination)
        return;
    m_destination = destination;
    emit changed();
}

QQmlComponent *Route::screen()
{
    // A component already held is returned as it is, so one given through setScreen() goes before
    // the source. With neither a component nor a valid source the result is null.
    if (!m_screen && m_source.isValid()) {
        QQmlEngine *engine = qmlEngine(this);
        // A route that wasn't created by QML, or given an engine, has none to compile with.
        // Nothing is kept in that case, so a later call tries again.
        if (!engine)
            return nullptr;
        // The route is the component's parent and deletes it along with itself.
        m_screen = new QQmlComponent(engine, m_source, QQmlComponent::PreferSynchronous, this);
        // A component that failed to compile is still kept and returned. The warning therefore
        // appears once, and the caller can read the error from the component.
        if (m_screen->isError())
            qWarning("%s", qPrintable(m_screen->errorString()));
    }
    return m_screen;
}

void Route::setScreen(QQmlComponent *screen)
{
    if (m_screen == screen)
        return;
    // The pointer is guarded and takes no ownership: it turns null if the component is deleted
    // elsewhere. After null is set, the next screen() makes one from the source, if there is one.
    m_screen = screen;
    emit changed();
}

void Route::setSource(const QUrl &source)
{
    if (m_source == source)
        return;
    m_source = source;
    emit changed();
}

void Route::setProperties(const QVariantMap &properties)
{
    if (m_properties == properties)
        return;
    m_properties = properties;
    emit changed();
}

QQmlListProperty<Route> RouteTable::routeList()
{
    // QML works directly on m_routes through this property, so routes stand in the order of their
    // declaration, which decides which one routeOf() finds first.
    return QQmlListProperty<Route>(this, &m_routes);
}

namespace {

// The route of the destination: the first one listed.
Route *routeOf(const QList<Route *> &routes, int destination)
{
    for (Route *route : routes) {
        // The list may hold null entries, which are passed over.
        if (route && route->destination() == destination)
            return route;
    }
    return nullptr;
}

} // namespace

QQmlComponent *RouteTable::screenFor(int destination) const
{
    Route *route = routeOf(m_routes, destination);
    return route ? route->screen() : nullptr;
}

QVariantMap RouteTable::propertiesFor(int destination, const QVariantMap &request) const
{
    const Route *route = routeOf(m_routes, destination);
    QVariantMap properties = route ? route->properties() : QVariantMap();
    // Inserting a map overwrites equal keys: route {"a": 1, "b": 2} with request {"b": 3} gives
    // {"a": 1, "b": 3}. The route's own map is untouched, as `properties` is a copy. Without a
    // route the result is just the request's properties.
    properties.insert(request);
    return properties;
}
