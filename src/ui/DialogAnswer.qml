import QtQuick
import QtQuick.Layouts
import Pellard.Ui

// An answer of a dialog (TarvelDialog): a text button across the dialog, its
// text centred. The answers stay in sight below the question, so their text
// grows no more than the window's bars do (Theme.barTextScale): at the
// largest text sizes, answers a line or two high each would leave a small
// window's dialog no room to show the question.
TarvelTextButton {
    textScale: Theme.barTextScale
    horizontalAlignment: Text.AlignHCenter
    Layout.fillWidth: true
}
