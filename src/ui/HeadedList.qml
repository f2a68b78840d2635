import QtQuick

// A list view whose header and footer are items made by its owner (`above`
// and `below`), so that they are built with the owner's document, can use
// its ids, and are made once. (A header or footer component written in a
// document whose components are bound is refused by this Qt version.)
// While the list shows its top, it keeps showing it when the header grows or
// shrinks (a progress line appearing, a larger text size).
ListView {
    id: list

    property Item above
    property Item below
    property bool showsTop: true

    // No current row: a row is opened by a click or by a key on the row
    // itself. A current row would take the keyboard focus from a field in the
    // header (a search) each time the rows change under what is typed.
    currentIndex: -1

    onMovementStarted: showsTop = false
    onMovementEnded: {
        showsTop = atYBeginning
        Qt.callLater(list.placeFooter) // qmllint disable type
    }
    onContentHeightChanged: Qt.callLater(list.placeFooter) // qmllint disable type

    // The list places its footer after the rows it has made and, while rows
    // below are not made yet, at its estimate of where they end. It never
    // moves the footer up to a smaller estimate (the rows re-estimated at a
    // narrower window or a smaller text), so the footer would lie past the
    // end the list scrolls to. Moved above that end, it is placed there again.
    function placeFooter() {
        if (list.footerItem && !list.moving
                && list.footerItem.y + list.footerItem.height > list.originY + list.contentHeight + 0.5)
            list.footerItem.y = list.originY
    }

    // Unbound on purpose (see above), so the lint cannot follow `list` here.
    // qmllint disable unqualified
    header: Item {
        width: list.width
        height: list.above ? list.above.height : 0
        children: list.above ? [list.above] : []
        onHeightChanged: if (list.showsTop) Qt.callLater(list.positionViewAtBeginning)
    }
    footer: Item {
        width: list.width
        height: list.below ? list.below.height : 0
        children: list.below ? [list.below] : []
        onHeightChanged: Qt.callLater(list.placeFooter)
    }
    // qmllint enable unqualified
}
