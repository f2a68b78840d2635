import QtQuick
import QtQuick.Controls
import Pellard.Ui

// The frame of every screen: the canvas colour behind the whole content and
// the theme's navigation bar (title, back button inside a StackView, bar
// buttons), shown when it has something to show or when `barVisible` says so.
// The screen's content goes inside as children. A NavigationStack sets
// `navigation` on every screen it shows: the screen's requests go there.
Page {
    id: screen

    property Navigation navigation

    property alias leadingItems: bar.leadingItems
    property alias trailingItems: bar.trailingItems
    readonly property bool canGoBack: StackView.view !== null && StackView.index > 0
    // False for a screen that closes only through its own bar buttons.
    property bool backAllowed: true
    property bool barVisible: title !== "" || canGoBack || leadingItems.length > 0 || trailingItems.length > 0

    // The content, scrolled or zoomed, stays under the navigation bar: it
    // draws and takes input inside its own area only.
    Binding {
        target: screen.contentItem
        property: "clip"
        value: true
    }

    background: Rectangle {
        color: Theme.canvasColor
    }

    header: TarvelBar {
        id: bar
        visible: screen.barVisible
        title: screen.title
        showsBack: screen.canGoBack && screen.backAllowed
        onBack: screen.navigation ? screen.navigation.pop() : screen.StackView.view.pop()
    }
}
