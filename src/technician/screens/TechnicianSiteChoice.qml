import QtQuick
import Pellard.Ui
import Pellard.TechnicianStore
import Pellard.TechnicianScreens

// The working-site picker: choosing a site makes it the working site.
TarvelChoiceMenu {
    id: choice

    required property TechnicianWorkspace workspace

    objectName: "technicianWorkingSite"
    title: qsTr("Working site")
    choices: controller.choices
    selection: controller.selection
    onChosen: site => controller.choose(site)

    TechnicianSiteChoiceController {
        id: controller
        workspace: choice.workspace
    }
}
