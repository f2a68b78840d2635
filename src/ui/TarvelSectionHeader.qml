import QtQuick
import QtQuick.Layouts
import Pellard.Ui

// The heading of a list section: SemiBold 13 in the muted colour.
TarvelText {
    size: Theme.footnoteSize
    semiBold: true
    color: Theme.mutedColor
    topPadding: Theme.spacingSmall
    bottomPadding: Theme.spacingTight
    leftPadding: Theme.spacingLarge
    rightPadding: Theme.spacingLarge
    Layout.fillWidth: true
    Accessible.role: Accessible.Heading
}
