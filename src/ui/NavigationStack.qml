pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Templates as T
import Pellard.Ui

// One navigation stack with its own Navigation: the root screen, the screens
// its navigation pushes (looked up in `routes`), and the sheets it presents:
// the record editor and any other sheet destination. Every screen and sheet it
// shows gets `navigation` set. A destination without a route is a fault of
// the application: the stack warns (which fails a screen test or a journey)
// and shows nothing for it. Changing `root`, or resetRoot(), replaces the whole stack
// with a fresh root.
//
// A sheet route's component is a Popup; the stack opens it, and its closing
// clears the navigation's sheet (or editor). The editor route's sheet also
// gets `destination` (an editorDestination); any other sheet gets the
// request's properties.
//
// Built on the controls' template with the slide of the controls' basic
// style, and it names no styled control, so the window's first screen (the
// sign-in) is shown without loading a controls style.
T.StackView {
    id: stack

    // Screens, sliding in or scrolled, draw and take input inside the stack
    // only, never over the bars around it.
    clip: true

    required property Component root
    property RouteTable routes
    property Navigation navigation: Navigation {}
    // The sheets shown now, if any.
    property T.Popup editorSheet: null
    property T.Popup sheet: null

    // A pushed screen slides in from the trailing edge and a popped one back
    // out to it, the screen beneath moving the other way.
    readonly property real slide: (mirrored ? -1 : 1) * width
    component Slide: Transition {
        id: move
        required property real start
        required property real end
        XAnimator { from: move.start; to: move.end; duration: 400; easing.type: Easing.OutCubic }
    }
    popEnter: Slide { start: -stack.slide; end: 0 }
    popExit: Slide { start: 0; end: stack.slide }
    pushEnter: Slide { start: stack.slide; end: 0 }
    pushExit: Slide { start: 0; end: -stack.slide }
    replaceEnter: Slide { start: stack.slide; end: 0 }
    replaceExit: Slide { start: 0; end: -stack.slide }

    Binding {
        target: stack.navigation
        property: "depth"
        value: stack.depth
    }

    // Sheets presented before the stack is in a window open once it is.
    readonly property bool inWindow: Window.window ? true : false
    // (Later, once the sheets themselves have followed the stack into it.)
    // (Qt 6.4's qmllint takes Qt.callLater for a value, not a method.)
    onInWindowChanged: if (inWindow) Qt.callLater(openWaitingSheets) // qmllint disable type

    function openWaitingSheets() {
        if (sheet && !sheet.opened)
            sheet.open()
        if (editorSheet && !editorSheet.opened)
            editorSheet.open()
    }

    // Whether the root screen is wanted yet: the stack of a tab not shown
    // yet builds its root when the tab is first chosen, or when a screen is
    // pushed on it, so the first screen loads only what it shows.
    property bool rootWanted: true

    Component.onCompleted: if (rootWanted) buildRoot()
    onRootWantedChanged: if (rootWanted) buildRoot()
    onRootChanged: resetRoot()

    function buildRoot() {
        if (depth === 0)
            push(root, { navigation: stack.navigation }, T.StackView.Immediate)
    }

    function resetRoot() {
        if (depth > 0)
            replace(null, root, { navigation: stack.navigation }, T.StackView.Immediate)
    }

    // Creates and opens a sheet; the returned sheet's closing calls `dismiss`
    // while it is still the one shown.
    function openSheet(component: Component, properties: var, dismiss: var): QtObject {
        properties.navigation = stack.navigation
        // Centred over the stack, and in its window as soon as the stack is.
        properties.parent = stack
        const shown = component.createObject(stack, properties)
        shown.closed.connect(() => {
            // A sheet open when the window goes closes after its stack.
            if (stack && (stack.sheet === shown || stack.editorSheet === shown))
                dismiss()
        })
        if (stack.inWindow)
            shown.open()
        return shown
    }

    Connections {
        target: stack.navigation

        function onPushRequested(request) {
            const screen = stack.routeFor(request.destination, request.title)
            if (!screen)
                return
            const properties = stack.routes.propertiesFor(request.destination, request.properties)
            properties.navigation = stack.navigation
            stack.buildRoot()
            stack.push(screen, properties)
        }
        function onPopRequested(toRoot) {
            if (toRoot)
                stack.pop(null)
            else if (stack.depth > 1)
                stack.pop()
        }
        function onEditorChanged() {
            const old = stack.editorSheet
            stack.editorSheet = null
            if (old)
                old.destroy()
            if (!stack.navigation.editorShown)
                return
            const screen = stack.routeFor(Destination.RecordEditor, "RecordEditor")
            if (screen)
                stack.editorSheet = stack.openSheet(screen, stack.routes.propertiesFor(Destination.RecordEditor, {
                                                        destination: stack.navigation.editor
                                                    }), stack.navigation.dismissEditor)
            else
                Qt.callLater(stack.navigation.dismissEditor) // qmllint disable type
        }
        function onSheetChanged() {
            const old = stack.sheet
            stack.sheet = null
            if (old)
                old.destroy()
            if (!stack.navigation.sheetShown)
                return
            const request = stack.navigation.sheet
            const screen = stack.routeFor(request.destination, request.title)
            if (screen)
                stack.sheet = stack.openSheet(screen, stack.routes.propertiesFor(request.destination,
                                                                                 request.properties),
                                              stack.navigation.dismissSheet)
            else
                Qt.callLater(stack.navigation.dismissSheet) // qmllint disable type
        }
    }

    // The component of a destination's route; null, with a warning naming
    // it, when the stack has none.
    function routeFor(destination: int, name: string): Component {
        const screen = stack.routes ? stack.routes.screenFor(destination) : null
        if (!screen)
            console.warn("No route for the destination", name)
        return screen
    }
}
