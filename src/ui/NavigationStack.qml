pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Pellard.Ui

// One navigation stack with its own Navigation: the root screen, the screens
// its navigation pushes (looked up in `routes`, a placeholder screen for a
// destination without one) and the record editor sheet it presents. Every
// screen it shows gets `navigation` set. Changing `root` replaces the whole
// stack with the new root.
//
// The record editor route's component is a sheet (a Popup) with the
// properties `destination` (an EditorDestination) and `navigation`; the stack
// opens it and it calls navigation.dismissEditor() when it closes.
StackView {
    id: stack

    required property Component root
    property RouteTable routes
    readonly property Navigation navigation: Navigation {
        depth: stack.depth
    }
    // The editor sheet shown now, if any.
    property QtObject editorSheet: null

    Component.onCompleted: push(root, { navigation: stack.navigation }, StackView.Immediate)
    onRootChanged: if (depth > 0) replace(null, root, { navigation: stack.navigation }, StackView.Immediate)

    Connections {
        target: stack.navigation

        function onPushRequested(request) {
            const screen = stack.routes ? stack.routes.screenFor(request.destination) : null
            const properties = screen ? request.properties : { title: request.title }
            properties.navigation = stack.navigation
            stack.push(screen ? screen : placeholder, properties)
        }
        function onPopRequested(toRoot) {
            if (toRoot)
                stack.pop(null)
            else if (stack.depth > 1)
                stack.pop()
        }
        function onEditorChanged() {
            if (stack.editorSheet)
                stack.editorSheet.destroy()
            stack.editorSheet = null
            if (!stack.navigation.editorShown)
                return
            const screen = stack.routes ? stack.routes.screenFor(Destination.RecordEditor) : null
            const properties = screen ? { destination: stack.navigation.editor }
                                      : { identity: stack.navigation.editor.identity }
            properties.navigation = stack.navigation
            stack.editorSheet = (screen ? screen : editorPlaceholder).createObject(stack, properties)
            stack.editorSheet.open()
        }
    }

    Component {
        id: placeholder
        PlaceholderScreen {}
    }

    // The record editor until it is built: a sheet naming what it was opened for.
    Component {
        id: editorPlaceholder
        TarvelSheet {
            id: sheet
            property Navigation navigation
            property string identity
            title: qsTr("Record editor")
            onClosed: navigation.dismissEditor()

            TarvelEmpty {
                objectName: "editorPlaceholder"
                title: qsTr("Record editor")
                message: sheet.identity
                symbol: "square.and.pencil"
            }
        }
    }
}
